// Support for unit tests.
#pragma once

#include "activity/cart_audit.h"
#include "db/device.h"
#include "db/testing.h"
#include "journal/runtime_record.h"

namespace pos::activity {

// Product ids with their quantities; every unit costs 10 rupees.
using TestLines = std::vector<std::pair<std::string, std::int64_t>>;

// Key and product id are the same, and 1000 matches the price of 10 that TestShop gives its
// products. The template keeps "lines" an empty array when no lines are given.
inline Json basket_of(const TestLines& lines) {
  auto basket = R"({"lines":[],"orderDiscountMinor":0,"taxMinor":0})"_json;
  for (const auto& [product, quantity] : lines) {
    basket.mutable_member("lines").push_back(Json::object({{"key", product},
                                                           {"productId", product},
                                                           {"quantity", quantity},
                                                           {"unitPriceMinor", 1000},
                                                           {"discountMinor", 0}}));
  }
  return basket;
}

// A configured retail shop with the products "a", "b" and "c", and a cashier signed in at an empty cart.
struct TestShop : db::TestCounter {
  // Uses the ids declared at the end of the struct: their initialisers have run by the time this
  // body starts. The shop must exist before a cashier signs in and the cart is saved.
  TestShop() {
    db.run("INSERT INTO store_settings(store_id,merchant_id,settings_json) VALUES(?1,?2,'{}')", store,
           merchant);
    db.run(
        R"(INSERT INTO pharmacy_config(store_id,merchant_id,payload_json) VALUES(?1,?2,'{"enabled":false}'))",
        store, merchant);
    db.run("INSERT INTO registers(id,store_id,name) VALUES(?1,?2,'Front')", till, store);
    // Ties this device to the store made above. Asking for the device id through ensure_device_id
    // means the update has an id to match.
    db.run("UPDATE device_sync_state SET store_id=?1 WHERE device_id=?2", store, db::ensure_device_id(db));
    db.execute("INSERT INTO products(id,name,regular_price) VALUES('a','A',10),('b','B',10),('c','C',10)");
    // Selects from the products, so it must follow their insertion. Each starts with 100 in stock.
    db.run("INSERT INTO inventory(product_id,store_id,quantity) SELECT id,?1,100 FROM products", store);
    sign_in(cashier);
    // Puts the register session at this till and starts a sale without items, so cart() and
    // revision() have a record to read from the first test step on.
    save(
        Json::object({{"registerSession", Json::object({{"registerId", till}})},
                      {"currentSale", Json::object({{"attemptId", new_uuid()}, {"items", Json::array()}})}}));
  }

  // The row is always 'current', so signing in replaces the user before. Any id other than the
  // owner's, the colleague's included, becomes STAFF.
  void sign_in(const std::string& user) {
    db.run(
        "REPLACE INTO auth_session(id,user_id,merchant_id,display_name,membership_kind) "
        "VALUES('current',?1,?2,'Name',?3)",
        user, merchant, user == owner ? "OWNER" : "STAFF");
  }

  // Reads the stored record afresh and expects one to exist, which the constructor sees to.
  Json record() { return *journal::read_runtime_state_entry(db, journal::kCurrentRecord); }
  void save(const Json& record) { journal::write_runtime_state_entry(db, journal::kCurrentRecord, record); }
  Json cart() { return record()["currentSale"]; }
  std::uint64_t revision() { return journal::revision_of(record()); }

  // Edits the cart as the page does, and returns its activity session.
  std::string scan(const TestLines& lines, const std::optional<Json>& previous_basket = std::nullopt) {
    auto next = cart();
    // The lines replace the cart's items and do not add to them: scanning "a" once and then {"a",
    // 2} leaves 2, not 3.
    next.set("items", basket_of(lines)["lines"]);
    // The revision is read right before the call, so that the edit is based on the record as
    // stored. Each scan has a request id of its own.
    audit_cart(state, next, basket_of(lines), revision(), new_uuid(), previous_basket);
    // Read again from the stored record, because the local copy does not receive the session id.
    return cart()["activitySessionId"].text();
  }

  // The kinds of the session's events, or of all, in stored order and separated by blanks.
  std::string kinds(const std::string& session = "") {
    // The inner query fixes the order before the kinds are joined. group_concat over no rows is
    // NULL, which ifnull turns into an empty text.
    return db.value<std::string>(
        "SELECT ifnull(group_concat(kind,' '),'') FROM (SELECT json_extract(payload,'$.kind') AS kind "
        "FROM desktop_activity_events WHERE ?1 IN ('',session_id) ORDER BY rowid)",
        session);
  }

  Json projection(const std::string& session) {
    return db.value<Json>("SELECT state FROM cashier_activity_projection WHERE session_id=?1", session);
  }

  // The text is put right after FROM, so it can be a table name alone or one followed by a WHERE
  // clause.
  std::int64_t count(const std::string& rows) {
    return db.value<std::int64_t>("SELECT count(*) FROM " + rows);
  }

  // New ids for every instance, so no test can lean on a fixed value.
  const std::string merchant = new_uuid(), store = new_uuid(), till = new_uuid();
  const std::string cashier = new_uuid(), colleague = new_uuid(), owner = new_uuid();
};

}  // namespace pos::activity
