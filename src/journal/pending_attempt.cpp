#include "journal/pending_attempt.h"

#include <algorithm>

#include "journal/runtime_record.h"
#include "journal/sale_ledger.h"

namespace pos::journal {
namespace {

// The submitted line, over what only the page's own line holds (such as its picture and stock).
Json rebuild_line(const Json& submitted, const Json::Array& saved_lines) {
  require(submitted.is_object(), "Invalid recovery item");
  const auto saved = std::ranges::find_if(saved_lines, [&](const Json& line) {
    return line.is_object() && line["productId"] == submitted["productId"];
  });
  auto line = saved == saved_lines.end() ? Json::object() : *saved;
  for (const auto& [key, value] : submitted.members()) {
    if (value.is_null()) {
      line.erase(key);
    } else {
      line.set(key, value);
    }
  }
  line.set("pricingBasis", "UNIT");
  return line;
}

Json recovery_discount(const Json& input) {
  const double total = input["totals"]["discountTotal"].as_double().value_or(0);
  return total > 0 ? Json::object({{"type", "FIXED"}, {"value", total}, {"reason", "Sale recovery"}})
                   : Json();
}

Json rebuild_cart(Json cart, const std::string& request_id, const Json& input) {
  require(input["items"].is_array(), "Missing recovery items");
  auto lines = Json::array();
  for (const auto& line : input["items"].items()) lines.push_back(rebuild_line(line, cart["items"].items()));

  cart.set("attemptId", request_id);
  cart.set("items", std::move(lines));
  cart.set("paymentMethod", input["paymentMethod"]);
  cart.set("cashReceived", input["cashReceived"]);
  cart.set("discount", recovery_discount(input));
  cart.set("recoveryPending", true);
  cart.erase("fiscalBuyer");
  for (const auto* key : {"activitySessionId", "fiscalBuyer"}) {
    if (input.contains(key)) cart.set(key, input[key]);
  }
  if (input["paymentMethod"] == "CREDIT") {
    cart.set("recoveryCredit",
             Json::object({{"name", input["customerName"]}, {"phone", input["customerPhone"]}}));
  }
  return cart;
}

}  // namespace

std::optional<PendingSaleAttempt> read_mesh_attempt(db::Connection& db) {
  auto row = db.query("SELECT request_id,payload_json FROM mesh_attempt WHERE id='current'");
  if (!row.next()) return std::nullopt;
  return PendingSaleAttempt{row.text(0), row.parsed_json(1)};
}

std::string store_mesh_attempt(db::Connection& db, const std::string& request_id,
                               const pricing::CompleteSaleInput& input, const std::string& user_id) {
  const auto sale = to_json(input);
  auto transaction = db.begin_immediate();
  if (const auto pending = read_mesh_attempt(db)) {
    require(
        pending->request_id == request_id && pending->payload["input"] == sale,
        "[SALE_PENDING] Retry the original sale before changing, holding or clearing it. Reopen POS to restore that sale.");
    return required(pending->payload["origin"].as_string(), "Missing original cashier");
  }

  // A changed cart may have taken the id over since this input was authorised; then this one is stale.
  require(read_sale_intent_hash(db, request_id) == pricing::sale_input_hash(input),
          "IDEMPOTENCY_KEY_CONFLICT");
  const auto runtime = read_runtime_state_entry(db, kCurrentRecord).value_or(Json());
  require(runtime["currentSale"]["attemptId"] == request_id, "Save the current sale before completing it");
  const auto payload = Json::object({{"runtime", runtime}, {"input", sale}, {"origin", user_id}});
  db.run("INSERT INTO mesh_attempt VALUES('current',?1,?2)", request_id, payload.dump());
  transaction.commit();
  return user_id;
}

void remove_mesh_attempt(db::Connection& db, std::string_view request_id) {
  db.run("DELETE FROM mesh_attempt WHERE request_id=?1", request_id);
}

void give_up_taken_id(db::Connection& db, std::string_view request_id) {
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  remove_mesh_attempt(db, request_id);
  withdraw_sale_intent(db, request_id);
  transaction.commit();
}

std::optional<Json> build_sale_recovery(db::Connection& db) {
  const auto attempt = read_mesh_attempt(db);
  if (!attempt) return std::nullopt;

  const auto& input = attempt->payload["input"];
  auto record = attempt->payload["runtime"];
  record.set("currentSale", rebuild_cart(record["currentSale"], attempt->request_id, input));
  record.set("activeScreen", "counter");
  if (record["registerSession"].is_object()) {
    auto& session = record.mutable_member("registerSession");
    session.set("id", input["sessionId"]);
    session.set("registerId", input["registerId"]);
    session.set("cashier", input["cashier"]);
    session.set("registerName", input["counter"]);
  }
  return record;
}

}  // namespace pos::journal
