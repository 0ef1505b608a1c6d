/*
 * Tests that a recovery snapshot is refused when it is damaged, foreign, misshapen or too large,
 * and that an earlier snapshot still loads. Most cases export a real state, unpack it to JSON,
 * change one thing and pack it again, so the import fails on that change alone and its message can
 * be compared.
 */
#include "coordinator/recovery.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "coordinator/earlier_snapshot.h"
#include "coordinator/gzip.h"
#include "coordinator/testing.h"

namespace pos::coordinator {
namespace {

class RecoveryTest : public testing::Test {
 protected:
  // Gives the message of the failed import, or an empty text when the import succeeds.
  static std::string refusal_of(const std::string& bytes, const Scope& scope = kTestScope) {
    return failure_of([&] { import_recovery_snapshot(scope, bytes); });
  }

  // Replaces the rows of the products table, or leaves the table out altogether when there are
  // none to set.
  std::string with_products_table(const std::optional<Json>& rows) const {
    Json document = Json::parse(gunzip(snapshot, SIZE_MAX).value());
    document.mutable_member("tables").erase("products");
    if (rows) document.mutable_member("tables").set("products", *rows);
    GzipWriter out;
    out.write(document.dump());
    return out.finish();
  }

  TestAuthority shop{{{"milk", "", 5}}};
  // Built from shop, so it must be declared after it.
  std::string snapshot = export_recovery_snapshot(shop.state);
};

TEST_F(RecoveryTest, RefusesACutCorruptOrForeignSnapshot) {
  // Starts at 1 because zero bytes are valid input and give an empty state.
  for (std::size_t size = 1; size < snapshot.size(); size += 13)
    EXPECT_NE(refusal_of(snapshot.substr(0, size)), "");
  std::string corrupt = snapshot;
  // One flipped bit is enough: either the compressed stream no longer decodes, or the checksum in
  // the gzip trailer no longer matches.
  corrupt[corrupt.size() / 2] ^= 1;
  EXPECT_NE(refusal_of(corrupt), "");
  EXPECT_EQ(refusal_of(snapshot, {"merchant", "other", "authority"}),
            "Recovery snapshot belongs to another shop");
}

TEST_F(RecoveryTest, RefusesTablesOfTheWrongShape) {
  // The accepted row shows that the table is otherwise sound: three text columns, which may be
  // null, and an integer. Each later case breaks one of these rules.
  EXPECT_EQ(refusal_of(with_products_table(R"([["p","ACTIVE",null,0]])"_json)), "");
  EXPECT_EQ(refusal_of(with_products_table(std::nullopt)), "Missing recovery table");
  EXPECT_EQ(refusal_of(with_products_table(R"([["p"]])"_json)), "Invalid recovery row");
  // 1.5 is a number but no integer, so it fails in another branch than true and "x", which are no
  // numbers at all.
  EXPECT_EQ(refusal_of(with_products_table(R"([["p","ACTIVE",null,1.5]])"_json)), "Invalid recovery number");
  EXPECT_EQ(refusal_of(with_products_table(R"([["p","ACTIVE",null,true]])"_json)), "Invalid recovery value");
  EXPECT_EQ(refusal_of(with_products_table(R"([["p","ACTIVE",null,"x"]])"_json)), "Invalid recovery value");
}

// The version before bounded no quantity, so its snapshots may hold rows that no later sale could add to.
TEST_F(RecoveryTest, RefusesAStockOrClaimQuantityBeyondWhatAShopCanHold) {
  // The sale gives the claims table a row to change.
  shop.apply(prepare_test_sale(shop.state, test_call("milk", 1)));
  Json document = Json::parse(gunzip(export_recovery_snapshot(shop.state), SIZE_MAX).value());
  // The numbers are the positions of the quantity columns, counted from 0.
  for (const auto& [table, column] :
       {std::pair("coordinator_stock", 2), std::pair("coordinator_claims", 3)}) {
    // Each pass changes a fresh copy; otherwise the stock row spoiled first would also cause the
    // refusal meant for the claim.
    Json changed = document;
    changed.mutable_member("tables").mutable_member(table).mutable_items()[0].mutable_items()[column] =
        kMaxStockQuantity + 1;
    GzipWriter out;
    out.write(changed.dump());
    EXPECT_EQ(refusal_of(out.finish()), "Recovery snapshot holds an impossible stock quantity") << table;
  }
}

// Otherwise the first command that reads into the sale fails, and so does every one after it.
TEST_F(RecoveryTest, RefusesAnOutboxSaleThatIsNoRecord) {
  shop.apply(prepare_test_sale(shop.state, test_call("milk", 1)));
  const Json document = Json::parse(gunzip(export_recovery_snapshot(shop.state), SIZE_MAX).value());
  // In turn: a text that does not parse, a text that parses to an array, a number and a null. Only
  // a text holding a JSON object passes.
  for (const Json& sale : {Json("{\"reply\":"), Json("[]"), Json(1), Json()}) {
    Json changed = document;
    changed.mutable_member("tables")
        .mutable_member("coordinator_outbox")
        .mutable_items()[0]
        .mutable_items()[1] = sale;
    GzipWriter out;
    out.write(changed.dump());
    EXPECT_EQ(refusal_of(out.finish()), "Invalid recovery value") << sale.dump();
  }
}

TEST_F(RecoveryTest, RefusesASnapshotThatInflatesBeyondTheLimit) {
  GzipWriter bomb;
  const std::string mebibyte(1 << 20, ' ');
  // The loop runs 257 times, so the text is 257 MiB against a limit of 256. It need not be JSON,
  // since the size is checked before parsing.
  for (int count = 0; count <= 256; ++count) bomb.write(mebibyte);
  EXPECT_EQ(refusal_of(bomb.finish()), "Recovery snapshot is too large");
}

TEST(EarlierSnapshot, LoadsAndForgetsWhatItsAcknowledgedSalesNoLongerNeed) {
  const KeptSalesForTest kept(2);
  TestAuthority shop;
  shop.state = import_recovery_snapshot(kTestScope, base64_decode(kEarlierSnapshotBase64).value());
  const auto outbox = [&] {
    return shop.state.store.value<std::int64_t>("SELECT COUNT(*) FROM coordinator_outbox");
  };
  // The later counts rest on this one, so a mismatch ends the test here.
  ASSERT_EQ(outbox(), 12);
  // Set because the snapshot's tables lack coordinator_forgotten.
  EXPECT_TRUE(shop.state.from_the_version_before);
  // Taken before anything is forgotten, to show below that dropping 8 of the 12 outbox rows leaves
  // the available stock as it was.
  const auto available = shop.available("milk");
  EXPECT_TRUE(is_forgetting_on(shop.state, {2}));
  EXPECT_FALSE(is_forgetting_on(shop.state, {1, 2}));

  shop.index = shop.state.version;
  shop.voters = {2};
  shop.add_forgetting_voter(1);
  shop.apply(Read{});
  EXPECT_EQ(outbox(), 4);  // the two newest acknowledged, which still claim, the refused and the open one
  EXPECT_EQ(shop.available("milk"), available);
  EXPECT_EQ(summarize_coordinator_state(shop.state)["outbox"].items().size(), 1);

  // The results lie beside the tables in the document, so they are compared on their own after a
  // second round trip.
  const auto reloaded = import_recovery_snapshot(kTestScope, export_recovery_snapshot(shop.state));
  EXPECT_EQ(reloaded.results, shop.state.results);
}

}  // namespace
}  // namespace pos::coordinator
