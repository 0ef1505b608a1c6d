/*
 * Exercises product search, pharmacy stock, expiry lists, store bootstrap, seeding, detail merging
 * and receipt branding against a test database. The fixture signs in merchant "m" and registers a
 * device; its helpers then write through the same store and upsert functions the tests examine.
 * Tests build up state step by step, so the order of statements within one matters: a later
 * expectation often depends on an earlier insert or version.
 */
#include <gtest/gtest.h>

#include "base/time.h"
#include "catalog/batches.h"
#include "catalog/bootstrap.h"
#include "catalog/branding.h"
#include "catalog/pull.h"
#include "catalog/search.h"
#include "catalog/store.h"
#include "db/device.h"
#include "db/testing.h"

namespace pos::catalog {
namespace {

using Names = std::vector<std::string>;

class Catalog : public testing::Test, protected db::TestCounter {
 protected:
  // The path in the base URL lets a test show that pictures resolve against the origin alone. The
  // slug mixes "-" and a double "_" to exercise the making of a shop name.
  Catalog() {
    state.api_base_url = "https://cloud.example:8443/api/v1";
    db::ensure_device_id(db);
    db.run("INSERT INTO auth_session(id,merchant_id,merchant_slug) VALUES('current','m','green-leaf__mart')");
  }

  void bootstrap(bool keeps_batches, const char* store_id = "s") {
    store_pos_bootstrap(db, Json::object({{"store", Json::object({{"id", store_id}})},
                                          {"pharmacy", Json::object({{"enabled", keeps_batches}})}}));
  }

  // The name doubles as the product id, so tests pass "Tea" or "Syrup" wherever an id is wanted.
  void add_product(const char* name, const char* code, Json details = Json::object(),
                   const char* status = "ACTIVE") {
    upsert_product(
        db, {{.id = name, .store_id = "s", .name = name, .barcode = code, .status = status}, details}, {});
  }

  // The batch belongs to product "Syrup" whatever the test, and its id is also its batch number.
  // Expiry is Json so that null can be given.
  void add_batch(const char* id, std::int64_t quantity, Json expiry, std::int64_t version = 1) {
    auto batch =
        R"({"merchantId":"m","storeId":"s","productId":"Syrup","receivedAt":"r","status":"ACTIVE"})"_json;
    batch.set("id", id);
    batch.set("batchNo", id);
    batch.set("availableQty", quantity);
    batch.set("expiryDate", expiry);
    upsert_inventory_batch(db, batch, version);
  }

  // Dates are counted from today, so that the expectations do not depend on when the tests run.
  static std::string in_days(int days) { return business_date(now() + std::chrono::days(days)); }

  Names search(const char* query, std::optional<std::uint64_t> limit = {}) {
    Names names;
    for (const auto& product : search_products(state, query, limit)) names.push_back(product.name);
    return names;
  }
};

// Barcode matches outrank names: "ab1" is the whole code of Éclair, so "Tea AB1", which has it
// only in its name, is left out. "20" is nobody's whole code, so the codes 200 and 2001 both match
// by their beginning, listed by name.
TEST_F(Catalog, SearchPrefersAnExactCodeAndListsOnlyActiveProducts) {
  add_product("Tea AB1", "200");
  add_product("Éclair", "AB1", R"({"imageUrl":"/media/e.png"})"_json);
  add_product("Biscuit", "2001");
  add_product("Old tea", "AB1", Json::object(), "ARCHIVED");

  EXPECT_EQ(search(" ab1 "), Names{"Éclair"});
  EXPECT_EQ(search("20"), (Names{"Biscuit", "Tea AB1"}));
  EXPECT_EQ(search("ÉCLAIR"), Names{"Éclair"});
  // A blank query lists products by name, and a limit of 0 still yields one.
  EXPECT_EQ(search(" ", 0), Names{"Biscuit"});
  EXPECT_EQ(search("%").size(), 3);
  // The /api/v1 path is dropped when the picture's URL is resolved, and the absent category
  // members come back as null.
  EXPECT_EQ(
      search_products(state, "clair", {})[0].details,
      R"({"categoryId":null,"categoryName":null,"imageUrl":"https://cloud.example:8443/media/e.png"})"_json);
}

// Drops has "Best" as its brand and under article, yet is not found: the maker counts where it
// stands under attributes. The query with a quote matches the decoded value, not the JSON text, in
// which a backslash precedes that quote.
TEST_F(Catalog, OnlyAPharmacySearchesGenericNamesAndMakers) {
  add_product("Syrup", "1", R"({"attributes":{"manufacturer":"The \"Best\" Labs"}})"_json);
  add_product("Drops", "2", R"({"brand":"Best","article":{"manufacturer":"Best"}})"_json);
  bootstrap(false);
  EXPECT_EQ(search("best"), Names{});
  bootstrap(true);
  EXPECT_EQ(search("best"), Names{"Syrup"});
  EXPECT_EQ(search("best\" lab"), Names{"Syrup"});
}

// Walks one product through the reasons in turn. Stock of 10 without batches is sellable; a first
// batch makes the answer wait until batches are seeded. Then 6 of the 10 are accounted for, so
// details are required. A further 4 complete the count, but "2999-6-3" is not accepted as a date
// that makes them sellable.
TEST_F(Catalog, AvailabilitySaysWhyNothingCanBeSold) {
  bootstrap(true);
  const auto availability = [&] { return pharmacy_availability(db, "s", "Syrup"); };
  EXPECT_EQ(availability()["availabilityReason"], "OUT_OF_STOCK");
  add_product("Syrup", "1");
  upsert_inventory(db, {"Syrup", "s", 10}, "", {});
  EXPECT_EQ(availability()["sellableQuantity"], 10);

  add_batch("old", 6, in_days(-1));
  EXPECT_EQ(availability()["availabilityReason"], "BATCH_SYNC_PENDING");
  db.run("UPDATE pharmacy_config SET seeded=1");
  EXPECT_EQ(availability()["availabilityReason"], "BATCH_DETAILS_REQUIRED");
  add_batch("undated", 4, "2999-6-3");
  EXPECT_EQ(availability()["availabilityReason"], "EXPIRED_STOCK");

  // Version 9 gives the 4 units a valid date. Version 7 arrives later but is older, so its zero
  // quantity is ignored and 4 remain. The time part is cut from the reported date.
  add_batch("undated", 4, in_days(2) + "T00:00:00Z", 9);
  add_batch("undated", 0, nullptr, 7);
  EXPECT_EQ(search_products(state, "syrup", {})[0].stock, 4);
  EXPECT_EQ(availability()["nearestExpiryDate"], in_days(2));
}

TEST_F(Catalog, ExpiryListsByHorizonAndPage) {
  bootstrap(true);
  add_product("Syrup", "1");
  for (const int days : {-2, 20, 80, 100}) add_batch(std::to_string(days).c_str(), 1, in_days(days));
  // Of the four batches, "30" counts those at -2 and 20 days, so expired stock is included; "all"
  // adds the one at 80 but not the one at 100. A page of -3 does not fail.
  for (const auto& [filter, total] : {std::pair{"expired", 1}, {"30", 2}, {"all", 3}}) {
    EXPECT_EQ(expiry_stock(state, filter, " syr ", -3)["total"], total) << filter;
  }
  // Rows run from the earliest expiry, so "20" follows "-2". The largest page number gives an
  // empty list rather than an overflow.
  EXPECT_EQ(expiry_stock(state, "all", "", 1)["data"][1]["batchNo"], "20");
  EXPECT_EQ(expiry_stock(state, "all", "", INT64_MAX)["data"], Json::array());
  EXPECT_EQ(failure_of([&] { expiry_stock(state, "7", "", 1); }), "Invalid expiry filter");
}

TEST_F(Catalog, ARefusedBootstrapChangesNothing) {
  EXPECT_NE(failure_of([&] { require_store_configuration(db); }), "");
  bootstrap(true);
  // The replies fail on a blank store id, on a merchant other than the signed-in "m", and on a
  // null pharmacy. Each also carries a register, which would show up below if part of a refused
  // reply were stored.
  for (auto reply : {R"({"store":{"id":" "}})"_json, R"({"store":{"id":"s","merchantId":"other"}})"_json,
                     R"({"store":{"id":"s"},"pharmacy":null})"_json}) {
    reply.set("registers", R"([{"id":"r1"}])"_json);
    EXPECT_TRUE(failure_of([&] { store_pos_bootstrap(db, reply); }).starts_with("Store "));
  }
  EXPECT_FALSE(db.has_row("SELECT 1 FROM registers"));
  EXPECT_EQ(read_pharmacy_store_id(db), "s");
}

// Both cursors are finished, so the first call returns without the cloud. After the change of
// store the same cursors no longer count, and the missing token shows that a fetch was attempted.
TEST_F(Catalog, FinishedCursorsCountAsSeededOnlyForTheFirstStore) {
  bootstrap(false);
  db.run("INSERT INTO sync_state(module,last_synced_at) VALUES('catalog','t'),('inventory','t')");
  ensure_catalog_seeded(state);
  bootstrap(false, "another");
  EXPECT_TRUE(
      failure_of([&] { ensure_catalog_seeded(state); }).starts_with("Live auth token is not available."));
}

// A null replaces the old brand, while the unmentioned colour survives. The thumbnail wins over
// imageUrl and takes its place, which the image cache relies on: it merges thumbnails and then
// reads imageUrl.
TEST_F(Catalog, DetailsAreMergedMemberByMember) {
  add_product("Tea", "1", R"({"brand":"X","color":"red"})"_json);
  merge_product_details(db, "Tea", R"({"brand":null,"size":"L","imageUrl":"u1","thumbnail":"u2"})"_json);
  EXPECT_EQ(cart_product_metadata(state, {"Tea"})[0]["details"],
            R"({"brand":null,"color":"red","imageUrl":"u2"})"_json);
}

// The business name, trimmed, beats both the settings' own name and the store's. A blank phone
// counts as missing, so the store's "1" is used.
TEST_F(Catalog, BrandingFallsBackFromReceiptSettingsToTheStoreToTheSlug) {
  EXPECT_EQ(read_receipt_branding(state).store_name, "Green Leaf Mart");
  EXPECT_EQ(read_receipt_branding(state).currency, "PKR");
  store_pos_bootstrap(db, R"({"store":{"id":"s","name":"Store","phone":"1"},"receiptSettings":
      {"name":"Other","business":{"businessName":" Mart "},"phone":" ","showNtn":"false","taxPercentage":17}})"_json);
  const auto branding = read_receipt_branding(state);
  EXPECT_EQ(branding.store_name, "Mart");
  EXPECT_EQ(branding.phone, "1");
  EXPECT_TRUE(branding.show_ntn);
  EXPECT_FALSE(branding.tax_percentage || branding.currency);
}

}  // namespace
}  // namespace pos::catalog
