/*
 * Runs feed changes against a test database and compares the rows they leave. The steps within a
 * test build on each other, because they all write the same entity id, so their order is part of
 * what is tested. The last test needs no database and checks only how versions are read.
 */
#include "sync/pull/apply_change.h"

#include <gtest/gtest.h>

#include "db/testing.h"

namespace pos::sync {
namespace {

class CloudChange : public testing::Test, protected db::TestCounter {
 protected:
  // Sends the version as digits in a string, and the same one each time, so the tests also rely on
  // a change being written when its version equals the stored one.
  void apply(const char* type, const char* payload, const char* action = "UPDATED") {
    apply_cloud_change(db, Json::object({{"entityType", type},
                                         {"entityId", "e"},
                                         {"action", action},
                                         {"version", "7"},
                                         {"payload", Json::parse(payload)}}));
  }

  Json stored(const std::string& columns_and_table) {
    return db.row("SELECT " + columns_and_table).to_object();
  }
};

TEST_F(CloudChange, TheEffectivePriceFollowsTheOtherTwo) {
  // Each pair is a payload and the regular, sale and effective price after it, with "-" for no
  // sale price. The effective price of 7 outlasts the change that has only a name, but the last
  // step removes the sale price and so sets it to the regular 12.
  const std::pair<const char*, const char*> steps[] = {
      {R"({"regularPrice":"10.50"})", "10.5 - 10.5"}, {R"({"salePrice":8})", "10.5 8.0 8.0"},
      {R"({"regularPrice":12})", "12.0 8.0 8.0"},     {R"({"effectivePrice":7})", "12.0 8.0 7.0"},
      {R"({"name":"Tea"})", "12.0 8.0 7.0"},          {R"({"salePrice":null})", "12.0 - 12.0"}};
  for (const auto& [payload, prices] : steps) {
    apply("PRODUCT", payload);
    EXPECT_EQ(db.value<std::string>(
                  "SELECT regular_price||' '||COALESCE(sale_price,'-')||' '||effective_price FROM products"),
              prices);
  }
  // A negative number, a text that is no finite number and a boolean must all fail with the
  // message that names the member.
  for (const auto* payload : {R"({"salePrice":-1})", R"({"salePrice":"nan"})", R"({"salePrice":true})"}) {
    EXPECT_EQ(failure_of([&] { apply("PRODUCT", payload); }), "Invalid product salePrice");
  }
}

TEST_F(CloudChange, AProductChangeWithoutANameKeepsWhatItLeavesOut) {
  const auto* columns = "name,sku,barcode,status,available_to_customers AS offered,deleted FROM products";
  apply("PRODUCT", R"({"name":"Tea","sku":"T","barcode":"1","status":"HIDDEN","availableToCustomers":true})");
  // Null is a value that was sent, so the barcode goes while the members left out stay.
  apply("PRODUCT", R"({"barcode":null})");
  EXPECT_EQ(stored(columns),
            R"({"name":"Tea","sku":"T","barcode":null,"status":"HIDDEN","offered":1,"deleted":0})"_json);
  // The empty payload is a partial change, so the sku and the offer stay, but the deletion turns
  // HIDDEN into ARCHIVED.
  apply("PRODUCT", "{}", "DELETED");
  EXPECT_EQ(stored(columns),
            R"({"name":"Tea","sku":"T","barcode":null,"status":"ARCHIVED","offered":1,"deleted":1})"_json);
  // A name makes the change a whole product: the missing sku is cleared, the offer falls to 0 and
  // the product is active again.
  apply("PRODUCT", R"({"name":"Chai"})");
  EXPECT_EQ(stored(columns),
            R"({"name":"Chai","sku":null,"barcode":null,"status":"ACTIVE","offered":0,"deleted":0})"_json);
}

TEST_F(CloudChange, ReceiptSettingsKeepTheShopsNameAndStore) {
  db.run(R"(INSERT INTO store_settings(store_id,settings_json) VALUES('s','{"name":"Mart"}'))");
  // Neither the payload nor the envelope names a store, so the change must find the existing row
  // for "s" and leave its settings text alone.
  apply("RECEIPT_SETTINGS", R"({"footer":"Bye"})");
  EXPECT_EQ(db.values<std::string>("SELECT store_id||settings_json||receipt_json FROM store_settings"),
            std::vector<std::string>{R"(s{"name":"Mart"}{"footer":"Bye"})"});
}

TEST_F(CloudChange, DeletionsAreMarkedAndStockNeedsAStore) {
  apply("REGISTER", "{}", "DELETED");
  apply("CATEGORY", "{}", "ARCHIVED");
  // The type is in lower case and must be skipped, which the check for an empty products table
  // confirms.
  apply("product", "{}");
  EXPECT_EQ(stored("status,deleted,server_version FROM registers"),
            R"({"status":"DISABLED","deleted":1,"server_version":7})"_json);
  EXPECT_EQ(stored("status,deleted FROM categories"), R"({"status":"ARCHIVED","deleted":1})"_json);
  EXPECT_FALSE(db.has_row("SELECT 1 FROM products"));
  EXPECT_EQ(failure_of([&] { apply("INVENTORY", R"({"quantity":1})"); }),
            "Inventory change is missing store scope");
}

TEST(ChangeVersion, IsAWholeNumberOrItsDigits) {
  // Covers both ends of the rule: INT64_MAX as digits is still read, one more is not, and a sign
  // needs digits after it.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"7", 7},
      {R"("7")", 7},
      {R"("+7")", 7},
      {R"("-7")", -7},
      {R"("9223372036854775807")", INT64_MAX},
      {R"("9223372036854775808")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("7.0")", std::nullopt},
      {R"(" 7")", std::nullopt},
      {"7.5", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt}};
  for (const auto& [value, version] : cases)
    EXPECT_EQ(json_value_as_i64(Json::parse(value)), version) << value;
}

}  // namespace
}  // namespace pos::sync
