#include "journal/runtime_record.h"

namespace pos::journal {
namespace {

std::string confirmed_refund_key(const std::string& refund_id) {
  return "confirmed-refund:" + refund_id;
}

}  // namespace

std::optional<Json> read_runtime_state_entry(db::Connection& db, std::string_view key) {
  return db.find<Json>("SELECT payload_json FROM runtime_state WHERE key=?1", key);
}

void write_runtime_state_entry(db::Connection& db, std::string_view key, const Json& value) {
  db.run(
      "INSERT INTO runtime_state(key,payload_json,updated_at) VALUES(?1,?2,CURRENT_TIMESTAMP) "
      "ON CONFLICT(key) DO UPDATE SET payload_json=excluded.payload_json,updated_at=CURRENT_TIMESTAMP",
      key, value.dump());
}

Json read_confirmed_refund(db::Connection& db, const std::string& refund_id) {
  try {
    return read_runtime_state_entry(db, confirmed_refund_key(refund_id)).value_or(Json());
  } catch (const JsonError&) {
    return {};
  }
}

void write_confirmed_refund(db::Connection& db, const std::string& refund_id, const Json& reply) {
  write_runtime_state_entry(db, confirmed_refund_key(refund_id), reply);
}

std::uint64_t revision_of(const Json& record) {
  return record["recoveryRevision"].as_uint().value_or(0);
}

bool has_lines(const Json& cart) {
  return !cart["items"].items().empty();
}

bool was_sold(db::Connection& db, const Json& cart) {
  return db.has_row("SELECT 1 FROM sales WHERE id=?1", cart["attemptId"].as_string());
}

bool has_unsold_lines(db::Connection& db, const Json& cart) {
  return has_lines(cart) && !was_sold(db, cart);
}

void check_cart_shape(const Json& cart) {
  require(cart.is_object() || cart.is_null(), "The cart is not valid. Nothing was saved.");
}

void check_record_shape(const Json& record) {
  require(record.is_object() || record.is_null(), "The counter state is not valid. Nothing was saved.");
  check_cart_shape(record["currentSale"]);
}

}  // namespace pos::journal
