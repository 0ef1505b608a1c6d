/*
 * Pins the exact text and hash of one sale: an irregularly written request is parsed, its text
 * compared byte for byte, and its hash checked again after a trip through JSON.
 */
#include "pricing/sale.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/testing.h"

namespace pos::pricing {
namespace {

// Stored sales and other counters hold hashes of this text, so not one byte of it may change.
TEST(Sale, HasOneHashedTextHoweverItWasSent) {
  // Money arrives as whole numbers and as 5e2, totals as a bare array and fiscalBuyer's keys in
  // another order, with one unknown key besides; none of these differences may reach the text.
  const auto sale = from_json_text<CompleteSaleInput>(R"({
    "totals": [5e2, 0, 0, 500], "change": 0, "cashReceived": 500, "paymentMethod": "CASH", "unknown": 1,
    "fiscalBuyer": {"phone": "1", "name": "Zoë"}, "activitySessionId": null,
    "items": [{"productId": "p", "name": "Tea", "sku": "T", "quantity": 2, "unitPrice": 250, "discountAmount": 0,
               "itemPolicyAutoDiscount": false, "unitSelections": [{"quantity": 2, "code": "PACK"}]}]})");
  // Money gains ".0" while quantities stay whole. An absent customerName is written as null, but
  // the null activitySessionId is left out.
  const std::string text =
      R"({"fiscalBuyer":{"name":"Zoë","phone":"1"},"requestId":null,"paymentMethod":"CASH","cashReceived":500.0,)"
      R"("change":0.0,"items":[{"unitSelections":[{"code":"PACK","quantity":2}],"productId":"p","name":"Tea",)"
      R"("sku":"T","quantity":2,"unitPrice":250.0,"discountAmount":0.0,"batchAllocations":null}],)"
      R"("totals":{"subtotal":500.0,"discountTotal":0.0,"taxAmount":0.0,"grandTotal":500.0},"customerName":null,)"
      R"("customerPhone":null,"registerId":null,"sessionId":null,"cashier":null,"counter":null})";
  EXPECT_EQ(sale_input_text(sale), text);
  EXPECT_EQ(sale_input_hash(from_json_text<CompleteSaleInput>(to_json(sale).dump())), sha256_hex(text));
}

}  // namespace
}  // namespace pos::pricing
