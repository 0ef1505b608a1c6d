#include "mesh/sale_request.h"

#include <gtest/gtest.h>

#include "coordinator/refusal.h"
#include "coordinator/testing.h"
#include "db/testing.h"

namespace pos::mesh {
namespace {

using namespace coordinator;

// The last unit of saffron is sold and booked, and the state forgets it while milk sells on. A copy of the
// sale that reaches the leader then, as after a power cut that lost its answer, is a repeat: the leader
// answers it as the log would, although no saffron is left to price it against.
TEST(SaleRequest, ACopyOfAForgottenSaleIsAnsweredAsTheLogAnswersIt) {
  const KeptSalesForTest kept(1);
  TestAuthority shop({{"saffron", "", 1}, {"milk", "", 100}});
  shop.add_forgetting_voter(1);
  const auto sell_and_book = [&](const std::string& product) {
    const Sale sale = prepare_test_sale(shop.state, test_call(product, 1));
    EXPECT_FALSE(shop.apply_payload(command_to_value(sale), sale_proposal_id(sale.request.request_id)).error);
    EXPECT_EQ(shop.apply(Ack{sale.request.request_id, "cloud"}).value, true);
    return sale;
  };
  const Sale saffron = sell_and_book("saffron");
  EXPECT_FALSE(shop.apply(Refresh{shop.state.version, {{"saffron", "", 0}, {"milk", "", 100}}}).error);
  for (int count = 0; count < 2; ++count) sell_and_book("milk");
  ASSERT_TRUE(was_forgotten(shop.state, saffron.request.request_id));

  const auto& call = saffron.canonical["reply"];
  const Json body = Json::object(
      {{"nodeId", "1"},
       {"originUserId", "cashier"},
       {"sale", Json::object({{"requestId", saffron.request.request_id}, {"input", call["input"]}})}});
  db::TestCounter leader;
  leader.db.execute(
      "INSERT INTO products(id,name,regular_price) VALUES('saffron','The saffron',10),"
      "('milk','The milk',10)");
  const auto outcome = check_submitted_sale(shop.state, leader.db, body);
  const auto* replay = std::get_if<Replay>(&outcome);
  ASSERT_NE(replay, nullptr);
  const auto late =
      shop.apply_payload(command_to_value(saffron), sale_proposal_id(saffron.request.request_id));
  EXPECT_EQ(replay->reply, late.value);
  EXPECT_EQ(shop.available("saffron"), 0);

  auto unknown = body;
  unknown.set("sale", to_json(test_call("saffron", 1)));
  EXPECT_THROW(check_submitted_sale(shop.state, leader.db, unknown), pricing::SaleRefusal);
}

}  // namespace
}  // namespace pos::mesh
