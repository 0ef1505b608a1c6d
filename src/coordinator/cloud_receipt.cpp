#include "coordinator/cloud_receipt.h"

#include <algorithm>

#include "pricing/sale.h"

namespace pos::coordinator {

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
  return receipt[receipt.contains("saleId") ? "saleId" : "id"].as_string();
}

bool allocations_match(const Json& sold_items, const Json& booked_items) {
  return std::ranges::all_of(sold_items.items(), [&](const Json& line) {
    return line["batchAllocations"].is_null() ||
           parse_batch_allocations(line) ==
               parse_batch_allocations(pricing::line_of_product(booked_items, line["productId"].text()));
  });
}

}  // namespace pos::coordinator
