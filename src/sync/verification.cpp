/*
 * Compares a local sale or refund with what the cloud answered, so that callers can tell whether
 * it booked the same thing.
 */
#include "sync/verification.h"

#include <algorithm>
#include <cmath>

#include "activity/amounts.h"
#include "coordinator/cloud_receipt.h"
#include "pricing/line_totals.h"
#include "pricing/sale.h"

namespace pos::sync {
namespace {

using coordinator::parse_batch_allocations;

// Pairs lines by product, not by position. A sale whose items are not an array matches nothing.
bool every_line_matches(const Json& sale, const Json& reply,
                        bool (*batches_match)(const Json& line, const Json& booked)) {
  return sale["items"].is_array() && std::ranges::all_of(sale["items"].items(), [&](const Json& line) {
           const auto& booked = pricing::line_of_product(reply["items"], line["productId"].text());
           return batches_match(line, booked) && pricing::unit_selections_match(line, booked);
         });
}

}  // namespace

// A line that names no batches accepts whichever the cloud took. One that names them must parse
// and equal the booked ones.
bool receipt_matches_server_sale(const Json& sale, const Json& reply) {
  return every_line_matches(sale, reply, [](const Json& line, const Json& booked) {
    const auto named = parse_batch_allocations(line);
    return line["batchAllocations"].is_null() || (named && named == parse_batch_allocations(booked));
  });
}

// Stricter than the receipt check: a line without batches gets no exemption, and both sides must
// parse to the same result.
bool commit_matches_server_sale(const Json& sale, const Json& reply) {
  return every_line_matches(sale, reply, [](const Json& line, const Json& booked) {
    return parse_batch_allocations(line) == parse_batch_allocations(booked);
  });
}

// Compares whole cents: 10.004 and 10.00 both round to 1000 and agree. A missing or non-finite
// cloud amount never agrees.
bool refund_amounts_agree(double local_amount, const Json& cloud_amount) {
  const auto amount = activity::decimal_of(cloud_amount);
  return amount && std::isfinite(*amount) && std::round(*amount * 100) == std::round(local_amount * 100);
}

// Falls back to "id" only when the key is absent; a key that is present but holds no string does
// not.
std::optional<std::string> confirmed_id(const Json& reply, std::string_view key) {
  return reply[reply.contains(key) ? key : "id"].as_string();
}

}  // namespace pos::sync
