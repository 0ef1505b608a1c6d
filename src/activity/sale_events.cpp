/*
 * Stores the closing event of a cart's session when its sale completes, and a separate event for
 * each refund. A sale's event starts from the session's baseline, which supplies basket, register
 * and cashier, and takes its amounts from the completed sale. It uses the sale id as event id; a
 * later refund finds the original session through that id. Sales without an activity session pass
 * through untouched.
 */
#include "activity/sale_events.h"

#include <algorithm>

#include "activity/amounts.h"
#include "activity/event_log.h"
#include "pricing/line_totals.h"

namespace pos::activity {
namespace {

double line_discount(const pricing::SaleItemInput& item) {
  // The policy's discount already covers the whole line. The other kind is per unit, so 3 units at
  // 2.50 give 7.50.
  if (item.item_policy_pricing) return decimal_of((*item.item_policy_pricing)["itemDiscount"]).value_or(0);
  return static_cast<double>(item.quantity) * item.discount_amount;
}

// The audited basket with the sale's own amounts. Every sold line must have been audited at its quantity.
Json reconcile_basket(Json basket, const pricing::CompleteSaleInput& input) {
  // The edits are made on this list and reach the basket only when it is set again below.
  auto lines = basket["lines"].items();
  // Wider than the amounts themselves, so that the sum cannot overflow. It is brought back into
  // range once the difference is taken.
  Int128 line_discounts = 0;
  for (const auto& item : input.items) {
    const auto line =
        std::ranges::find_if(lines, [&](const Json& each) { return each["productId"] == item.product_id; });
    require(line != lines.end(), "Completed item has no original cart activity.");
    require((*line)["quantity"] == item.quantity, "Completed quantity differs from saved cart activity.");
    const auto discount = to_minor(line_discount(item));
    line->set("lineTotalMinor", to_minor(pricing::sale_line_total(item)));
    line->set("discountMinor", discount);
    line_discounts += discount;
  }
  // The sale's discount total includes the line discounts, and what is left belongs to the order:
  // 50.00 in total with 30.00 on the lines leaves 2000.
  const auto order_discount = saturate(to_minor(input.totals.discount_total) - line_discounts);
  basket.set("lines", std::move(lines));
  basket.set("taxMinor", to_minor(input.totals.tax_amount));
  // Each line is converted on its own, so the lines can add up to a little more than the total. A
  // remainder of -1 is stored as 0.
  basket.set("orderDiscountMinor", std::max<std::int64_t>(order_discount, 0));
  return basket;
}

// Keeps just the product, quantity and amount of each item, dropping whatever else it carries.
Json essentials_of(const Json& refund_items) {
  auto items = Json::array();
  for (const auto& item : refund_items.items()) {
    items.push_back(Json::object({{"productId", item["productId"]},
                                  {"returnQuantity", item["returnQuantity"]},
                                  {"refundAmount", item["refundAmount"]}}));
  }
  return items;
}

}  // namespace

void check_cart_owner(db::Connection& db, const pricing::CompleteSaleInput& input) {
  if (!input.activity_session_id) return;
  const auto cashier = current_cashier(db);
  // A session without a known owner is refused as well, since none equals no owner. So is a sale
  // that names no register.
  require(input.register_id &&
              find_session_owner(db, input.activity_session_id) == owner_for(cashier, *input.register_id),
          "This cart belongs to another cashier. Restore the original cashier before completing it.");
}

void record_sale_completion_activity(db::Connection& db, const pricing::CompleteSaleInput& input,
                                     const std::string& sale_id) {
  if (!input.activity_session_id) return;
  const auto& session = *input.activity_session_id;
  // Looked up before the baseline, so a repeat ends here. An event under this id of another kind,
  // sale or session is a conflict.
  if (const auto stored = find_event(db, sale_id, "Saved sale activity invalid.")) {
    require((*stored)["kind"] == "COMPLETE" && (*stored)["saleId"] == sale_id &&
                (*stored)["sessionId"] == session,
            "Saved sale activity identity conflicts.");
    return;
  }
  const auto baseline = find_baseline(db, session, "Original cashier activity invalid.");
  // Without a baseline there is nothing to reconcile, and the sale goes ahead without an event.
  if (!baseline) return;
  const auto register_id = required((*baseline)["registerId"].as_string(), "Original counter missing.");
  require(input.register_id == register_id, "Completed sale counter does not match original activity.");

  auto event = new_event("COMPLETE", sale_id, session);
  event.set("saleId", sale_id);
  event.set("basket", reconcile_basket((*baseline)["basket"], input));
  event.set("details", Json::object({{"paidMinor", to_minor(input.totals.grand_total)}}));
  // The actor comes from the baseline and not from whoever is signed in now.
  append_activity_event(db, std::move(event), register_id, kFinancialDelivery, actor_of(*baseline));
}

std::string refund_register(db::Connection& db, const std::string& sale_id, const Json& refund) {
  if (refund["registerId"].is_string()) return refund["registerId"].text();
  // Fails when the sale is unknown or has no register, because the event cannot be filed without
  // one.
  return required(db.find_non_null<std::string>("SELECT register_id FROM sales WHERE id=?1", sale_id),
                  "Original refund counter missing.");
}

void write_refund_activity(db::Connection& db, const std::string& refund_id, const std::string& sale_id,
                           const Json& refund, const Json& actor) {
  const auto register_id = refund_register(db, sale_id, refund);
  // Works because a COMPLETE event has the sale's id. A sale that left no such event does not stop
  // the refund from being logged.
  const auto sale_session = db.find<std::string>(
      "SELECT session_id FROM desktop_activity_events WHERE event_id=?1 "
      "AND json_extract(payload,'$.kind')='COMPLETE'",
      sale_id);
  auto event = new_event("REFUND", refund_id, refund_id);
  event.set("saleId", sale_id);
  event.set("details", Json::object({{"originalSessionId", sale_session},
                                     {"amountMinor", to_minor(refund["totalAmount"].as_double())},
                                     {"items", refund["items"]},
                                     {"reason", refund["reason"]}}));
  try {
    // The event is copied and not moved here, because the handler below needs it intact for a
    // second attempt.
    append_activity_event(db, event, register_id, kRefundDelivery, actor);
  } catch (const EventTooLarge&) {
    // The cloud may have paid this refund out already, so its size must not keep it from being stored.
    event.mutable_member("details").set("items", essentials_of(refund["items"]));
    // If even the shortened event is too large, the error goes on to the caller.
    append_activity_event(db, std::move(event), register_id, kRefundDelivery, actor);
  }
}

}  // namespace pos::activity
