#include "coordinator/cloud_receipt.h"

#include <algorithm>

#include "coordinator/allocation.h"

namespace pos::coordinator {
namespace {

using Allocations = std::vector<std::pair<std::string, std::int64_t>>;

// Sorted; none when the line is missing or any of its allocations is malformed.
std::optional<Allocations> parse_batch_allocations(const Json* line) {
  if (line == nullptr || !(*line)["batchAllocations"].is_array()) return std::nullopt;
  Allocations allocations;
  for (const Json& allocation : (*line)["batchAllocations"].items()) {
    const auto quantity = allocation["quantity"].as_int();
    if (!allocation["batchId"].is_string() || !quantity) return std::nullopt;
    allocations.emplace_back(allocation["batchId"].text(), *quantity);
  }
  std::ranges::sort(allocations);
  return allocations;
}

}  // namespace

std::optional<std::string> cloud_sale_id(const Json& receipt) {
  return receipt[receipt.contains("saleId") ? "saleId" : "id"].as_string();
}

bool allocations_match(const Json& sold_items, const Json& booked_items) {
  return std::ranges::all_of(sold_items.items(), [&](const Json& line) {
    return line["batchAllocations"].is_null() ||
           parse_batch_allocations(&line) ==
               parse_batch_allocations(find_line_with_product(booked_items, line));
  });
}

}  // namespace pos::coordinator
