// The records that carry a sale. Their field order is part of the hashed text, so it never changes.
#pragma once

#include "base/record.h"
#include "pricing/refusal.h"

namespace pos::pricing {

// The share of a line that is taken from one batch.
struct Allocation {
  std::string batch_id;
  std::int64_t quantity = 0;

  static constexpr auto json() {
    return record("Allocation", field("batchId", &Allocation::batch_id),
                  field("quantity", &Allocation::quantity));
  }
};

// One cart line. The quantity is in whole base units; the price and the discount are rupees for one of them.
struct SaleItemInput {
  std::optional<std::int64_t> item_policy_pack_factor;
  std::optional<Json> item_policy_snapshot;
  std::optional<Json> item_policy_pricing;
  bool item_policy_auto_discount = false;
  std::optional<std::string> expected_unit_subtotal;
  std::optional<Json> packaging_selections;
  std::optional<Json> retail_packaging_snapshot;
  std::optional<Json> unit_selections;
  std::optional<Json> stock_unit_snapshot;
  std::string product_id;
  std::string name;
  std::string sku;
  std::int64_t quantity = 0;
  double unit_price = 0;
  double discount_amount = 0;
  std::optional<std::vector<Allocation>> batch_allocations;

  static constexpr auto json() {
    using Item = SaleItemInput;
    return record("SaleItemInput",
                  field("itemPolicyPackFactor", &Item::item_policy_pack_factor).omit_if_absent(),
                  field("itemPolicySnapshot", &Item::item_policy_snapshot).omit_if_absent(),
                  field("itemPolicyPricing", &Item::item_policy_pricing).omit_if_absent(),
                  field("itemPolicyAutoDiscount", &Item::item_policy_auto_discount)
                      .or_default()
                      .omit_if_absent(),
                  field("expectedUnitSubtotal", &Item::expected_unit_subtotal).omit_if_absent(),
                  field("packagingSelections", &Item::packaging_selections).omit_if_absent(),
                  field("retailPackagingSnapshot", &Item::retail_packaging_snapshot).omit_if_absent(),
                  field("unitSelections", &Item::unit_selections).omit_if_absent(),
                  field("stockUnitSnapshot", &Item::stock_unit_snapshot).omit_if_absent(),
                  field("productId", &Item::product_id), field("name", &Item::name), field("sku", &Item::sku),
                  field("quantity", &Item::quantity), field("unitPrice", &Item::unit_price),
                  field("discountAmount", &Item::discount_amount),
                  field("batchAllocations", &Item::batch_allocations))
        .allow_short_arrays();
  }
};

struct SaleTotalsInput {
  double subtotal = 0;
  double discount_total = 0;
  double tax_amount = 0;
  double grand_total = 0;

  static constexpr auto json() {
    using Totals = SaleTotalsInput;
    return record("SaleTotalsInput", field("subtotal", &Totals::subtotal),
                  field("discountTotal", &Totals::discount_total), field("taxAmount", &Totals::tax_amount),
                  field("grandTotal", &Totals::grand_total));
  }
};

// The sale as the page submits it.
struct CompleteSaleInput {
  std::optional<std::string> activity_session_id;
  std::optional<Json> fiscal_buyer;
  std::optional<std::string> expected_policy_quote;
  std::optional<std::string> policy_quote_json;
  std::optional<std::string> request_id;
  std::string payment_method;
  double cash_received = 0;
  double change = 0;
  std::vector<SaleItemInput> items;
  SaleTotalsInput totals;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> register_id;
  std::optional<std::string> session_id;
  std::optional<std::string> cashier;
  std::optional<std::string> counter;

  static constexpr auto json() {
    using Sale = CompleteSaleInput;
    return record("CompleteSaleInput",
                  field("activitySessionId", &Sale::activity_session_id).omit_if_absent(),
                  field("fiscalBuyer", &Sale::fiscal_buyer).omit_if_absent(),
                  field("expectedPolicyQuote", &Sale::expected_policy_quote).omit_if_absent(),
                  field("policyQuoteJson", &Sale::policy_quote_json).omit_if_absent(),
                  field("requestId", &Sale::request_id), field("paymentMethod", &Sale::payment_method),
                  field("cashReceived", &Sale::cash_received), field("change", &Sale::change),
                  field("items", &Sale::items), field("totals", &Sale::totals),
                  field("customerName", &Sale::customer_name), field("customerPhone", &Sale::customer_phone),
                  field("registerId", &Sale::register_id), field("sessionId", &Sale::session_id),
                  field("cashier", &Sale::cashier), field("counter", &Sale::counter))
        .allow_short_arrays();
  }
};

struct CompleteSaleResult {
  std::string sale_id;
  std::string receipt_no;
  std::string sync_state;
  bool uploaded = false;
  std::optional<Json> batch_allocations;  // one {productId, batchAllocations} for each line

  static constexpr auto json() {
    using Result = CompleteSaleResult;
    return record("CompleteSaleResult", field("saleId", &Result::sale_id),
                  field("receiptNo", &Result::receipt_no), field("syncState", &Result::sync_state),
                  field("uploaded", &Result::uploaded),
                  field("batchAllocations", &Result::batch_allocations));
  }
};

// A sale on its way to the coordinator.
struct SaleCall {
  std::string request_id;
  CompleteSaleInput input;

  static constexpr auto json() {
    return record("SaleCall", field("requestId", &SaleCall::request_id), field("input", &SaleCall::input));
  }
};

// The coordinator's answer.
struct SaleReply {
  std::string input_hash;
  CompleteSaleInput input;
  CompleteSaleResult result;

  static constexpr auto json() {
    return record("SaleReply", field("inputHash", &SaleReply::input_hash), field("input", &SaleReply::input),
                  field("result", &SaleReply::result));
  }
};

// The stored receipt JSON, and its SHA-256, by which a repeated request is told from a changed one.
std::string sale_input_text(const CompleteSaleInput& input);
std::string sale_input_hash(const CompleteSaleInput& input);

// A sale's answer lists each line's batches: one {productId, batchAllocations} for each line.
Json batch_allocations_of(const CompleteSaleInput& input);

// Strips from a sale's `items` the members that the cloud does not take.
void prune_items_for_cloud(Json& items);

// The first of the lines that has this product; null when none has.
const Json& line_of_product(const Json& lines, std::string_view product_id);

}  // namespace pos::pricing

// These are large and used widely, so they are compiled once.
namespace pos {
extern template pricing::CompleteSaleInput from_json(const Json&);
extern template Json to_json(const pricing::CompleteSaleInput&);
extern template void write_json(std::string&, const pricing::CompleteSaleInput&);
}  // namespace pos
