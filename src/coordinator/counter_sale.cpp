/*
 * Turns a counter's call into either the reply it was given before or a sale ready to be claimed.
 * Identity is checked first, then the input is hashed and looked up, and only a new sale goes
 * through the line contracts, the totals and the choice of batches. A repeat is therefore answered
 * even when stock or prices have changed since. The two public validators share this path and
 * differ only in how they check the lines.
 */
#include "coordinator/counter_sale.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/bytes.h"
#include "base/text.h"
#include "base/uuid.h"
#include "coordinator/allocation.h"
#include "coordinator/claims.h"
#include "coordinator/refusal.h"
#include "pricing/line_contracts.h"
#include "pricing/line_totals.h"

namespace pos::coordinator {
namespace {

using pricing::CompleteSaleInput;
using pricing::SaleCall;

constexpr std::size_t kMaxItems = 200;
constexpr double kTolerance = 0.02;

void check_identity(const Principal& principal, const SaleCall& call) {
  require(is_uuid(call.request_id), "Sale request needs a durable UUID");
  require(call.input.register_id == principal.register_id, "Sale register does not match paired counter.");
  // The id inside the input must be present and equal to the call's own, so an input without one
  // fails too.
  require(call.input.request_id == call.request_id, "Sale request identity mismatch");
  require(!call.input.items.empty() && call.input.items.size() <= kMaxItems, "Invalid sale items");
}

// The cloud's acknowledgement strips the input from a stored reply; the repeated call supplies it again.
Json rebuild_input(const CompleteSaleInput& sent, const Json& allocations) {
  Json input = to_json(sent);
  for (Json& item : input.mutable_member("items").mutable_items()) {
    // Matched by product, not by position. An item with no stored allocation stays as it was sent.
    const Json& line = pricing::line_of_product(allocations, item["productId"].text());
    if (!line.is_null()) item.set("batchAllocations", line["batchAllocations"]);
  }
  return input;
}

std::optional<Replay> find_replay(db::Connection& store, const Principal& principal, const SaleCall& call,
                                  const std::string& input_hash) {
  auto reply = find_confirmed_reply(store, principal, call.request_id, input_hash);
  if (!reply) return std::nullopt;
  if ((*reply)["input"].is_null()) {
    reply->set("input", rebuild_input(call.input, (*reply)["result"]["batchAllocations"]));
  }
  return Replay{std::move(*reply)};
}

void check_totals(const CompleteSaleInput& input) {
  double lines = 0;
  bool to_the_paisa = false;
  for (const auto& item : input.items) {
    lines += pricing::unit_priced_subtotal(item);
    // A single item that carries an expected subtotal puts the whole sale under the stricter
    // comparison.
    to_the_paisa = to_the_paisa || item.expected_unit_subtotal;
  }
  const auto agree = [&](double a, double b) {
    // 100.00 and 100.01 agree within the tolerance, but under the strict rule they are 10000 and
    // 10001 and do not.
    return std::abs(a - b) <= kTolerance && (!to_the_paisa || std::round(a * 100) == std::round(b * 100));
  };
  const auto& totals = input.totals;
  const auto amounts = {totals.subtotal,    totals.discount_total, totals.tax_amount,
                        totals.grand_total, input.cash_received,   input.change};
  // The finite and non-negative test comes first, so no NaN reaches the sums. With a subtotal of
  // 100, a discount of 10 and tax of 5 the total must be about 95. Cash must cover the total with
  // no tolerance, and other payment methods skip that test.
  require(std::ranges::all_of(amounts, is_amount) && totals.discount_total <= totals.subtotal &&
              agree(lines, totals.subtotal) &&
              agree(totals.subtotal - totals.discount_total + totals.tax_amount, totals.grand_total) &&
              (input.payment_method != "CASH" || totals.grand_total <= input.cash_received),
          "Invalid sale totals or payment");
}

pricing::CompleteSaleResult describe_result(const std::string& request_id, const CompleteSaleInput& input) {
  return {request_id, coordinator_receipt_number(request_id), "PENDING_UPLOAD", false,
          pricing::batch_allocations_of(input)};
}

Sale prepare_sale(db::Connection& store, const Principal& principal, const SaleCall& call,
                  const std::string& input_hash, const std::string& day) {
  // The hash is that of the input as sent, before batches are written into it. A repeated call,
  // which lacks them, would otherwise not match its stored reply.
  pricing::SaleReply reply{input_hash, call.input};
  // Must run before the result is described, as it fills in the batches which the result lists.
  auto stock = allocate_stock(store, call.request_id, reply.input.items, day);
  reply.result = describe_result(call.request_id, reply.input);
  Json canonical = Json::object({{"reply", to_json(reply)}, {"stock", to_json(stock)}});
  // The fingerprint covers the reply and the stock together, so the record must not change after
  // this point, or its confirmation fails.
  SaleRequest request{call.request_id, sale_fingerprint(canonical), std::move(stock)};
  return {principal, std::move(request), std::move(canonical), day};
}

CounterSaleOutcome validate(db::Connection& store, const Principal& principal, const SaleCall& call,
                            const std::string& day, const std::function<void()>& check_line_contracts) {
  refusing_sale([&] { check_identity(principal, call); });
  const std::string input_hash = pricing::sale_input_hash(call.input);
  // Stays outside `refusing_sale`, so a conflict reaches the caller as `IdempotencyConflict`.
  if (auto replay = find_replay(store, principal, call, input_hash)) return std::move(*replay);
  return refusing_sale([&] {
    check_line_contracts();
    check_totals(call.input);
    return prepare_sale(store, principal, call, input_hash, day);
  });
}

}  // namespace

CounterSaleOutcome validate_counter_sale(db::Connection& store, db::Connection& catalog,
                                         const Principal& principal, const SaleCall& call,
                                         const std::string& day) {
  return validate(store, principal, call, day,
                  [&] { pricing::validate_sale_item_contracts(catalog, call.input); });
}

CounterSaleOutcome validate_replica_counter_sale(db::Connection& store, const Principal& principal,
                                                 const SaleCall& call, const std::string& day) {
  // Reads no catalogue, so the line check depends on the call alone.
  return validate(store, principal, call, day, [&] { pricing::validate_saved_unit_pricing(call.input); });
}

Replay replay_forgotten_sale(db::Connection& store, const Principal& principal, const SaleCall& call,
                             const std::string& day) {
  refusing_sale([&] { check_identity(principal, call); });
  pricing::SaleReply reply{pricing::sale_input_hash(call.input), call.input};
  try {
    allocate_stock(store, call.request_id, reply.input.items, day);
  } catch (const Error&) {
    // The allocation may have filled some lines before it threw, so the whole input goes back to
    // what was sent.
    reply.input = call.input;
  }
  reply.result = describe_result(call.request_id, reply.input);
  return {to_json(reply)};
}

std::string coordinator_receipt_number(std::string_view request_id) {
  // Keeps 16 hex digits, the first 8 bytes of the hash.
  return "POS-" + ascii_upper(sha256_hex(request_id).substr(0, 16));
}

}  // namespace pos::coordinator
