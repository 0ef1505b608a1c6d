/*
 * Decides from which batches each item of a sale is taken. allocate_stock checks an item and
 * passes it to allocate_line, which prefers batches already claimed by this request, then those
 * the item names, then the earliest to expire. The choice is returned as flat stock lines and also
 * written back into the item, so that both agree. The functions here issue no write to the
 * database, so claiming the stock is left to the caller.
 */
#include "coordinator/allocation.h"

#include <algorithm>
#include <set>

#include "base/checked.h"
#include "coordinator/stock.h"

namespace pos::coordinator {
namespace {

using pricing::SaleItemInput;
using Lines = std::vector<RequestedStock>;

// Lets a repeated request keep the batches it claimed the first time, even if the available stock
// has changed since.
Lines held_claims(db::Connection& store, std::string_view request_id, const std::string& product_id) {
  Lines lines;
  for (
      const auto& row : store.query(
          "SELECT batch_id,quantity FROM coordinator_claims WHERE request_id=?1 AND product_id=?2 ORDER BY batch_id",
          request_id, product_id)) {
    lines.push_back({product_id, row.text(0), row.integer(1)});
  }
  return lines;
}

// The item must have batch_allocations, as they are dereferenced unchecked; allocate_line tests
// for them first.
Lines named_batches(const SaleItemInput& item) {
  Lines lines;
  for (const auto& allocation : *item.batch_allocations) {
    lines.push_back({item.product_id, allocation.batch_id, allocation.quantity});
  }
  return lines;
}

// Takes rows in the order given, so the earliest expiry comes first only if the rows are sorted
// that way. For a quantity of 5 and rows of 3 (expired), 4 and 2, it takes 4 and then 1.
Lines earliest_to_expire(const SaleItemInput& item, const std::vector<StockRow>& rows, std::string_view day) {
  Lines lines;
  auto remaining = item.quantity;
  for (const auto& row : rows) {
    const auto taken = std::min(row.quantity, remaining);
    // Nothing is taken from an empty row, nor from any row once the quantity is covered.
    if (taken == 0 || row.is_expired_on(day)) continue;
    lines.push_back({item.product_id, row.batch_id, taken});
    remaining -= taken;
  }
  require(remaining == 0, "INSUFFICIENT_COORDINATOR_STOCK: " + item.name);
  return lines;
}

// Matters for claimed and named batches, whose sums come from elsewhere: batches of 2 and 2 for a
// quantity of 5 are refused.
void check_quantities_add_up(const Lines& lines, std::int64_t quantity) {
  std::int64_t total = 0;
  for (const auto& line : lines) total = required(checked_add(total, line.quantity), "Stock overflow");
  require(total == quantity, "Batch quantities must match sale quantity");
}

void set_line_batch_allocations(SaleItemInput& item, const Lines& lines) {
  item.batch_allocations.emplace();
  for (const auto& line : lines) item.batch_allocations->push_back({line.batch_id, line.quantity});
}

Lines allocate_line(db::Connection& store, std::string_view request_id, SaleItemInput& item,
                    std::string_view day) {
  const auto rows = list_available_product_stock(store, item.product_id);
  // One available row with a batch id makes the product batched. Otherwise batches named by the
  // item are ignored here and removed from it below.
  const bool batched = std::ranges::any_of(rows, [](const StockRow& row) { return !row.batch_id.empty(); });
  Lines lines = held_claims(store, request_id, item.product_id);
  if (lines.empty()) {
    lines = batched && item.batch_allocations ? named_batches(item) : earliest_to_expire(item, rows, day);
  }
  check_quantities_add_up(lines, item.quantity);
  batched ? set_line_batch_allocations(item, lines) : item.batch_allocations.reset();
  return lines;
}

}  // namespace

std::vector<RequestedStock> allocate_stock(db::Connection& store, std::string_view request_id,
                                           std::vector<SaleItemInput>& items, std::string_view day) {
  Lines stock;
  std::set<std::string> products;
  for (auto& item : items) {
    // A product may appear in one item only. Each item is allocated against the same available
    // rows, so two items of one product could both count on the same units. If a later item fails,
    // the earlier ones keep the allocations already written into them.
    require(item.quantity >= 1 && item.quantity <= kMaxStockQuantity &&
                products.insert(item.product_id).second && is_amount(item.unit_price) &&
                is_amount(item.discount_amount),
            "Invalid sale quantity or price");
    require(is_product_active(store, item.product_id), "Item archived or unavailable on coordinator.");
    std::ranges::move(allocate_line(store, request_id, item, day), std::back_inserter(stock));
  }
  return stock;
}

bool is_product_active(db::Connection& db, std::string_view product_id) {
  return db.has_row(
      "SELECT 1 FROM products WHERE id=?1 AND status='ACTIVE' AND archived_at IS NULL AND COALESCE(deleted,0)=0",
      product_id);
}

}  // namespace pos::coordinator
