#include "mesh/stock_view.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>

#include "coordinator/stock.h"
#include "coordinator/store.h"
#include "pricing/sale.h"

namespace pos::mesh {
namespace {

using coordinator::CoordinatorState;
using coordinator::StockRow;

CloudStockSnapshot read_cloud_stock(const CoordinatorState& state, db::Connection& db) {
  const auto stored = required(db.find<std::string>("SELECT payload_json FROM mesh_cloud_stock WHERE id=1"),
                               "Shop stock must synchronize once before offline billing");
  auto snapshot = from_json_text<CloudStockSnapshot>(stored, Json::RepeatedKeys::kRefuse);
  require(snapshot.scope == state.scope, "Cloud stock scope mismatch");
  return snapshot;
}

using Sold = std::map<std::pair<std::string, std::string>, std::int64_t>;

// What a stored sale took: its lines' batches, or the line's whole quantity where its product has none.
void add_stock_of(const std::string& stored_input, Sold& sold) {
  pricing::CompleteSaleInput input;
  try {
    input = from_json_text<pricing::CompleteSaleInput>(stored_input);
  } catch (const Error&) {
    return;  // the log's take-back sets it aside for the owner
  }
  for (const auto& item : input.items) {
    if (!item.batch_allocations) {
      sold[{item.product_id, ""}] += item.quantity;
      continue;
    }
    for (const auto& allocation : *item.batch_allocations)
      sold[{item.product_id, allocation.batch_id}] += allocation.quantity;
  }
}

// Whether the figures are the log's own stock, which its claims already take the log's sales from; the
// cloud's figures lack every sale that the cloud has not booked.
enum class Source { kLog, kCloud };

// This counter's sales that the cloud lacks and that the log confirmed, which the log's copy here no longer
// holds: its -wal went in a power cut. They count as sold until the log takes them back. Against the cloud's
// figures they count until the cloud has them.
void add_sales_the_log_lost(CoordinatorState& state, db::Connection& db, Source source, Sold& sold) {
  for (const auto& id : db.values<std::string>(
           "SELECT s.id FROM sales s JOIN pos_activation_intents i ON i.request_id=s.id WHERE "
           "s.sync_state='PENDING_UPLOAD' AND NOT EXISTS(SELECT 1 FROM mesh_offline_sales o WHERE "
           "o.request_id=s.id)")) {
    if (source == Source::kLog && coordinator::outbox_holds(state.store, id)) continue;
    add_stock_of(db.value<std::string>("SELECT receipt_json FROM sales WHERE id=?1", id), sold);
  }
}

// What the offline sales took, by product and batch, as far as the stock's source does not know of them. A
// sale that the log refused stops counting once the cloud has it or the owner has archived it.
auto sold_offline(CoordinatorState& state, db::Connection& db, Source source,
                  const std::vector<std::string>& included_receipts) {
  const std::set<std::string_view> included(included_receipts.begin(), included_receipts.end());
  Sold sold;
  std::vector<std::string> replicated;
  for (
      const auto& row : db.query(
          "SELECT request_id,imported,json_extract(command_json,'$.request.stock'),EXISTS(SELECT 1 FROM "
          "pos_activation_receipts WHERE request_id=j.request_id AND mesh_acked=1) FROM mesh_offline_sales j "
          "WHERE imported<2 AND json_valid(command_json) AND (conflict IS NULL OR NOT EXISTS(SELECT 1 FROM sales "
          "WHERE id=j.request_id AND sync_state IN ('SYNCED','ARCHIVED_UNSYNCED')))")) {
    const std::string id = row.text(0);
    if (included.contains(id)) continue;
    // Once the log has its acknowledgement, the state may have forgotten it, and the cloud's stock includes
    // it.
    if (source == Source::kLog && (coordinator::outbox_holds(state.store, id) || row.boolean(3))) {
      if (row.integer(1) == 1) replicated.push_back(id);
      continue;
    }
    for (const auto& line : from_json<std::vector<coordinator::RequestedStock>>(row.parsed_json(2))) {
      sold[{line.product_id, line.batch_id}] += line.quantity;
    }
  }
  if (!replicated.empty()) {
    db.run("UPDATE mesh_offline_sales SET imported=2 WHERE request_id IN (SELECT value FROM json_each(?1))",
           Json(replicated).dump());
  }
  add_sales_the_log_lost(state, db, source, sold);
  return sold;
}

std::vector<StockRow> less_offline_sales(CoordinatorState& state, db::Connection& db, Source source,
                                         std::vector<StockRow> rows,
                                         const std::vector<std::string>& included_receipts = {}) {
  const auto sold = sold_offline(state, db, source, included_receipts);
  for (auto& row : rows) {
    const auto taken = sold.find({row.product_id, row.batch_id});
    if (taken != sold.end()) row.quantity = std::max<std::int64_t>(row.quantity - taken->second, 0);
  }
  return rows;
}

}  // namespace

std::vector<StockRow> view_stock(CoordinatorState& state, db::Connection& db, StockFigures figures) {
  if (figures == StockFigures::kOwn && coordinator::is_initialized(state.store)) {
    return less_offline_sales(state, db, Source::kLog,
                              coordinator::list_available_coordinator_stock(state.store));
  }
  auto snapshot = read_cloud_stock(state, db);
  return less_offline_sales(state, db, Source::kCloud, std::move(snapshot.rows), snapshot.included_receipts);
}

std::vector<StockRow> view_stock_of(CoordinatorState& state, db::Connection& db,
                                    const std::set<std::string>& product_ids, StockFigures figures) {
  std::vector<StockRow> rows;
  if (figures == StockFigures::kCloud || !coordinator::is_initialized(state.store)) {
    rows = view_stock(state, db, figures);
    std::erase_if(rows, [&](const StockRow& row) { return !product_ids.contains(row.product_id); });
    return rows;
  }
  for (const auto& id : product_ids) {
    std::ranges::move(coordinator::list_available_product_stock(state.store, id), std::back_inserter(rows));
  }
  return less_offline_sales(state, db, Source::kLog, std::move(rows));
}

std::optional<std::string> view_revision(CoordinatorState& state, db::Connection& db, StockFigures figures) {
  if (figures == StockFigures::kCloud || !coordinator::is_initialized(state.store)) return std::nullopt;
  auto revision = std::to_string(state.version);
  for (const auto& [row, quantity] : sold_offline(state, db, Source::kLog, {})) {
    revision += fmt::format(" {}/{}-{}", row.first, row.second, quantity);
  }
  return revision;
}

}  // namespace pos::mesh
