#include "mesh/sale_request.h"

#include <gtest/gtest.h>

#include "coordinator/refusal.h"
#include "coordinator/testing.h"
#include "db/testing.h"
#include "mesh/offline_sale.h"

namespace pos::mesh {
namespace {

using namespace coordinator;

// The last unit of saffron is sold and booked, and the state forgets it while milk sells on. A copy of the
// sale that comes then, as after a power cut that lost its answer, is a repeat: it is answered as the log
// answers it, although no saffron is left to price it against.
class ForgottenSale : public testing::Test {
 protected:
  ForgottenSale() {
    shop.add_forgetting_voter(1);
    saffron = sell_and_book("saffron");
    EXPECT_FALSE(shop.apply(Refresh{shop.state.version, {{"saffron", "", 0}, {"milk", "", 100}}}).error);
    for (int count = 0; count < 2; ++count) sell_and_book("milk");
    EXPECT_TRUE(was_forgotten(shop.state, saffron.request.request_id));
    counter.db.execute(
        "INSERT INTO products(id,name,regular_price) VALUES('saffron','The saffron',10),('milk','The milk',10)");
  }

  Sale sell_and_book(const std::string& product) {
    const Sale sale = prepare_test_sale(shop.state, test_call(product, 1));
    EXPECT_FALSE(shop.apply_payload(command_to_value(sale), sale_proposal_id(sale.request.request_id)).error);
    EXPECT_EQ(shop.apply(Ack{sale.request.request_id, "cloud"}).value, true);
    return sale;
  }

  CounterSaleRequest request_of(const pricing::SaleCall& call) const { return {call, "1", "cashier", false}; }

  pricing::SaleCall copy() const {
    return {saffron.request.request_id,
            from_json<pricing::CompleteSaleInput>(saffron.canonical["reply"]["input"])};
  }

  // What the log answers a late copy of the sale with.
  Json answer_of_the_log() {
    return shop.apply_payload(command_to_value(saffron), sale_proposal_id(saffron.request.request_id)).value;
  }

  KeptSalesForTest kept{1};
  TestAuthority shop{{{"saffron", "", 1}, {"milk", "", 100}}};
  Sale saffron;
  db::TestCounter counter;
};

TEST_F(ForgottenSale, TheLeaderAnswersACopyAsTheLogDoes) {
  const auto outcome = check_submitted_sale(shop.state, counter.db, to_json(request_of(copy())));
  const auto* replay = std::get_if<Replay>(&outcome);
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(replay->reply, answer_of_the_log());
  EXPECT_EQ(shop.available("saffron"), 0);

  const auto unknown = to_json(request_of(test_call("saffron", 1)));
  EXPECT_THROW(check_submitted_sale(shop.state, counter.db, unknown), pricing::SaleRefusal);
}

TEST_F(ForgottenSale, ACounterWithoutTheLeaderAnswersACopyAsTheLogDoesAndJournalsNothing) {
  const Config config{.cluster_id = kTestScope.authority_id,
                      .merchant_id = kTestScope.merchant_id,
                      .store_id = kTestScope.store_id,
                      .node_id = "1",
                      .nodes = shop.state.members};
  EXPECT_EQ(handle_counter_sale(shop.state, counter.db, config, request_of(copy())), answer_of_the_log());
  EXPECT_EQ(counter.db.value<std::int64_t>("SELECT count(*) FROM mesh_offline_sales"), 0);
}

}  // namespace
}  // namespace pos::mesh
