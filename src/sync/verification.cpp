#include "sync/verification.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "activity/amounts.h"
#include "coordinator/cloud_receipt.h"
#include "pricing/line_totals.h"
#include "pricing/sale.h"

namespace pos::sync {
namespace {

using coordinator::parse_batch_allocations;

bool every_line_matches(const Json& sale, const Json& reply,
                        bool (*batches_match)(const Json& line, const Json& booked)) {
  return sale["items"].is_array() && std::ranges::all_of(sale["items"].items(), [&](const Json& line) {
           const auto& booked = pricing::line_of_product(reply["items"], line["productId"].text());
           return batches_match(line, booked) && pricing::unit_selections_match(line, booked);
         });
}

// Units of each product, where every line says how many.
std::optional<std::map<std::string, std::int64_t>> units_by_product(const Json& lines) {
  std::map<std::string, std::int64_t> units;
  for (const Json& line : lines.items()) {
    const auto quantity = line["quantity"].as_int();
    if (!quantity) return std::nullopt;
    units[line["productId"].text()] += *quantity;
  }
  return units;
}

// A cloud that answers a known key with the sale that it booked under it may answer with another sale.
bool books_the_same_sale(const Json& sale, const Json& reply) {
  if (reply["items"].is_array()) {
    const auto sold = units_by_product(sale["items"]);
    const auto booked = units_by_product(reply["items"]);
    if (sold && booked && sold != booked) return false;
  }
  const auto total = activity::decimal_of(reply["grandTotal"]);
  const auto sold_for = activity::decimal_of(sale["totals"]["grandTotal"]);
  return !total || !sold_for || std::round(*total * 100) == std::round(*sold_for * 100);
}

}  // namespace

bool receipt_matches_server_sale(const Json& sale, const Json& reply) {
  return every_line_matches(sale, reply, [](const Json& line, const Json& booked) {
    const auto named = parse_batch_allocations(line);
    return line["batchAllocations"].is_null() || (named && named == parse_batch_allocations(booked));
  });
}

bool is_booking_of_another_sale(const Json& sale, const Json& reply) {
  return sale["items"].is_array() && !books_the_same_sale(sale, reply);
}

bool commit_matches_server_sale(const Json& sale, const Json& reply) {
  return every_line_matches(sale, reply, [](const Json& line, const Json& booked) {
    return parse_batch_allocations(line) == parse_batch_allocations(booked);
  });
}

bool refund_amounts_agree(double local_amount, const Json& cloud_amount) {
  const auto amount = activity::decimal_of(cloud_amount);
  return amount && std::isfinite(*amount) && std::round(*amount * 100) == std::round(local_amount * 100);
}

std::optional<std::string> confirmed_id(const Json& reply, std::string_view key) {
  return reply[reply.contains(key) ? key : "id"].as_string();
}

}  // namespace pos::sync
