/*
 * Compares a sale with the record that the cloud returned for its key, and derives a new key when
 * that one is taken. Units per product and the total decide whether both are the same sale, while
 * session ids and the cashier decide whether it came from another cart. In these comparisons a
 * total, quantity or session that cannot be read counts as no evidence of a difference. The
 * derived key is built from the same per-product sums, so it does not depend on how the lines are
 * ordered or split.
 */
#include "coordinator/cloud_receipt.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "activity/amounts.h"
#include "activity/event_log.h"
#include "base/bytes.h"
#include "base/checked.h"
#include "base/uuid.h"
#include "pricing/sale.h"

namespace pos::coordinator {
namespace {

struct Units {
  std::map<std::string, std::int64_t> by_product;
  // Past what any sale of this counter can hold.
  bool overflowed = false;
};

// Units of each product, where every line says how many.
std::optional<Units> units_by_product(const Json& lines) {
  Units units;
  for (const Json& line : lines.items()) {
    const auto quantity = line["quantity"].as_int();
    if (!quantity) return std::nullopt;
    // A product starts at 0 and its lines add up, so lines of 2 and 3 give 5.
    auto& sum = units.by_product[line["productId"].text()];
    const auto added = checked_add(sum, *quantity);
    // Kept apart from the empty result, which means an unreadable quantity: the caller treats an
    // overflow as a definite difference.
    if (!added) return Units{.overflowed = true};
    sum = *added;
  }
  return units;
}

// A cloud that answers a known key with the sale that it booked under it may answer with another sale.
bool books_the_same_sale(const Json& sale, const Json& reply) {
  if (reply["items"].is_array()) {
    const auto sold = units_by_product(sale["items"]);
    const auto booked = units_by_product(reply["items"]);
    if (booked && booked->overflowed) return false;
    if (sold && booked && sold->by_product != booked->by_product) return false;
  }
  const auto total = activity::decimal_of(reply["grandTotal"]);
  const auto sold_for = activity::decimal_of(sale["totals"]["grandTotal"]);
  // Compares whole hundredths: 10.004 and 10 both give 1000, while 10.01 gives 1001.
  return !total || !sold_for || std::round(*total * 100) == std::round(*sold_for * 100);
}

}  // namespace

// One malformed entry discards the whole list, since a partial list could match by accident. An
// empty array is a valid, empty list.
std::optional<Allocations> parse_batch_allocations(const Json& line) {
  if (!line["batchAllocations"].is_array()) return std::nullopt;
  Allocations allocations;
  for (const Json& allocation : line["batchAllocations"].items()) {
    const auto quantity = allocation["quantity"].as_int();
    if (!allocation["batchId"].is_string() || !quantity) return std::nullopt;
    allocations.emplace_back(allocation["batchId"].text(), *quantity);
  }
  std::ranges::sort(allocations);
  return allocations;
}

std::optional<std::string> cloud_sale_id(const Json& receipt) {
  // "saleId" wins whenever the key is present: if it holds no string, the result is none and "id"
  // is not tried.
  return receipt[receipt.contains("saleId") ? "saleId" : "id"].as_string();
}

bool allocations_match(const Json& sold_items, const Json& booked_items) {
  return std::ranges::all_of(sold_items.items(), [&](const Json& line) {
    return line["batchAllocations"].is_null() ||
           parse_batch_allocations(line) ==
               parse_batch_allocations(pricing::line_of_product(booked_items, line["productId"].text()));
  });
}

bool is_booking_of_another_sale(const Json& sale, const Json& booked) {
  return sale["items"].is_array() && !books_the_same_sale(sale, booked);
}

bool is_booking_in_another_session(const Json& sale, const Json& booked) {
  // Without a readable UUID on both sides the sessions do not count as different.
  const auto session = [](const Json& document) {
    const auto text = document["activitySessionId"].as_string();
    return text ? parse_uuid(*text) : std::nullopt;
  };
  const auto sold_in = session(sale);
  const auto booked_in = session(booked);
  return sold_in && booked_in && sold_in != booked_in;
}

bool is_booking_in_another_cart(db::Connection& db, const Json& sale, const Json& cashier_id,
                                const Json& booked) {
  if (!is_booking_in_another_session(sale, booked)) return false;
  return activity::find_session_owner(db, booked["activitySessionId"].as_string()) ||
         booked["cashierUserId"] != cashier_id;
}

std::string own_number_of(const Json& sale) {
  // Each counter must build this text byte for byte alike. A change to its parts or their order
  // would give the same sale a second key, under which it could be booked again.
  auto basis = fmt::format("{}\n", sale["idempotencyKey"].dump());
  if (const auto units = units_by_product(sale["items"].is_array() ? sale["items"] : Json::array({})))
    for (const auto& [product, quantity] : units->by_product)
      basis += fmt::format("{} {}\n", product, quantity);
  if (const auto total = activity::decimal_of(sale["totals"]["grandTotal"]))
    basis += fmt::format("{}", std::llround(*total * 100));
  // Shaped as a name-based UUID, as the cloud takes any UUID as a sale's key.
  auto digits = sha256_hex(basis).substr(0, 32);
  digits[12] = '5';
  // Forces the variant digit into 8, 9, a or b: a digit of e is 14, 14 % 4 is 2, and the result is
  // a. The digit set above is the version.
  digits[16] = "89ab"[std::stoi(digits.substr(16, 1), nullptr, 16) % 4];
  return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4), digits.substr(12, 4),
                     digits.substr(16, 4), digits.substr(20));
}

}  // namespace pos::coordinator
