/*
 * Gives each printout request for a stored sale a number and answers with the watermark to print.
 * One immediate transaction covers the check for a repeated request, the numbering, the activity
 * event and the stored request row, so that they stand or fall together. The row holds what is
 * needed to build the same answer again, which is how a retry avoids using up another number.
 */
#include "activity/prints.h"

#include <fmt/core.h>

#include "activity/amounts.h"
#include "activity/event_log.h"
#include "base/uuid.h"

namespace pos::activity {
namespace {

Json build_print_reply(std::int64_t number, std::string_view status) {
  const bool refunded = status == "REFUNDED";
  // A first print has no watermark unless the sale is refunded. Number 3 gives "REPRINT #3", or
  // "REPRINT #3 · REFUNDED" after a full refund.
  const auto watermark = number < 2 ? std::string(refunded ? "REFUNDED" : "")
                                    : fmt::format("REPRINT #{}{}", number, refunded ? " · REFUNDED" : "");
  return Json::object(
      {{"printNumber", number}, {"receiptStatus", status}, {"watermark", watermark}, {"requestOnly", true}});
}

std::optional<Json> earlier_reply(db::Connection& db, std::string_view request_id, std::string_view sale_id,
                                  std::string_view cashier_id) {
  auto row = db.query("SELECT sale_id,actor_id,number,status FROM desktop_print_requests WHERE request_id=?1",
                      request_id);
  if (!row.next()) return std::nullopt;
  require(row.text(0) == sale_id && row.text(1) == cashier_id,
          "Print request already used with different details.");
  // The stored status is used, not today's, so a refund made since then does not alter the answer
  // to a retry.
  return build_print_reply(row.integer(2), row.text(3));
}

std::string register_of_receipt(db::Connection& db, std::string_view sale_id, std::string_view merchant_id) {
  auto register_id =
      required(db.find_non_null<std::string>("SELECT register_id FROM sales WHERE id=?1", sale_id),
               "Committed original receipt not found.");
  require(db.has_row("SELECT 1 FROM registers r JOIN store_settings s USING(store_id) "
                     "WHERE r.id=?1 AND s.merchant_id=?2",
                     register_id, merchant_id),
          "Receipt belongs to another shop.");
  return register_id;
}

std::string_view receipt_status(db::Connection& db, std::string_view sale_id) {
  const auto total = db.value<double>("SELECT grand_total FROM sales WHERE id=?1", sale_id);
  const auto refunded =
      db.value<double>("SELECT total(total_amount) FROM returns_refunds WHERE sale_id=?1", sale_id);
  // Just a full refund counts: with a total of 10.00, refunds of 4.00 leave it COMPLETED and 10.00
  // makes it REFUNDED. A sale with a total of zero stays COMPLETED. SQL total() yields 0.0 when
  // there are no refunds, where sum() would yield NULL.
  return total > 0 && to_minor(refunded) >= to_minor(total) ? "REFUNDED" : "COMPLETED";
}

}  // namespace

Json activity_print(const AppState& state, const std::string& sale_id, const std::string& request_id) {
  auto db = db::open_db(state.db_path);
  require(is_uuid(request_id), "Invalid print request.");
  auto transaction = db.begin_immediate();
  const auto cashier = current_cashier(db);
  const auto& cashier_id = cashier["id"].text();
  // Nothing has been written at this point, so there is nothing to commit.
  if (auto reply = earlier_reply(db, request_id, sale_id, cashier_id)) return *reply;

  const auto register_id = register_of_receipt(db, sale_id, cashier["merchantId"].text());
  const auto status = receipt_status(db, sale_id);
  // Numbers run per sale, across cashiers and registers, starting at 1. The immediate transaction
  // keeps two requests from reading the same maximum.
  const auto number = db.value<std::int64_t>(
      "SELECT coalesce(max(number),0)+1 FROM desktop_print_requests WHERE sale_id=?1", sale_id);
  // Further prints of the sale by the same cashier at the same register join one session, so their
  // reprints add up in one summary. Another cashier or register gets a new session, since a
  // session belongs to one actor and counter.
  const auto earlier_session = db.find<std::string>(
      "SELECT session_id FROM desktop_print_requests WHERE sale_id=?1 AND actor_id=?2 AND register_id=?3",
      sale_id, cashier_id, register_id);
  const auto session = earlier_session.value_or(new_uuid());

  auto event = new_event(number == 1 ? "PRINT" : "REPRINT", request_id, session);
  event.set("saleId", sale_id);
  event.set("printNumber", number);
  event.set("receiptStatus", status);
  event.set("details", Json::object({{"requestOnly", true}, {"numberScope", "LOCAL_DEVICE"}}));
  append_activity_event(db, std::move(event), register_id, kNormalDelivery, cashier);
  db.run("INSERT INTO desktop_print_requests VALUES(?1,?2,?3,?4,?5,?6,?7)", request_id, sale_id, cashier_id,
         register_id, number, status, session);
  transaction.commit();
  return build_print_reply(number, status);
}

}  // namespace pos::activity
