/*
 * Reads queued mutations into rows and writes their outcomes back. The push roads share the mark
 * functions, which return the outcome they record so that callers can pass it straight on to be
 * counted. FAILED rows are read again by a later batch, while CONFLICT and SYNCED rows are not.
 * Success also reaches the local table that holds the entity, when there is one in the fixed list.
 */
#include "sync/push/mutation_rows.h"

#include <fmt/core.h>

#include <algorithm>

#include "base/text.h"

namespace pos::sync {
namespace {

struct LocalRecord {
  std::string_view entity_type;
  std::string_view table;
  // The column that is matched against the mutation's entity id; for inventory it is the product's
  // id.
  std::string_view key;
  // Whether the table also has a sync_state column to set beside sync_status.
  bool has_sync_state = false;
};

constexpr LocalRecord kLocalRecords[] = {
    {"SALE", "sales", "id", true},
    {"REFUND", "returns_refunds", "id", true},
    {"PRODUCT", "products", "id"},
    {"INVENTORY", "inventory", "product_id"},
    {"INVENTORY_ADJUSTMENT", "inventory", "product_id"},
};

void apply_server_ids(db::Connection& db, const SyncMutationRow& row,
                      const std::optional<std::string>& server_id,
                      std::optional<std::int64_t> server_version) {
  // Table and column names cannot be bound as SQL parameters, so they are formatted in, and they
  // come only from the constants above. The ids and versions are bound. COALESCE keeps the stored
  // value when the cloud sent none.
  constexpr std::string_view kMarkSynced = R"(
      UPDATE {} SET sync_status='SYNCED', {} server_id=COALESCE(?2,server_id),
                    server_version=COALESCE(?3,server_version)
      WHERE {}=?1)";
  const auto* local = std::ranges::find(kLocalRecords, row.entity_type, &LocalRecord::entity_type);
  // Types outside the list, such as VENDOR or CUSTOMER, have only their queue row marked.
  if (local == std::end(kLocalRecords)) return;
  db.run(
      fmt::format(kMarkSynced, local->table, local->has_sync_state ? "sync_state='SYNCED'," : "", local->key),
      row.entity_id, server_id, server_version);
}

}  // namespace

std::vector<SyncMutationRow> read_push_batch(db::Connection& db) {
  // rowid settles ties between rows created in the same second. A failed row keeps its created_at
  // and so its place ahead of newer ones.
  constexpr std::string_view kBatch = R"(
      SELECT client_mutation_id, device_id, register_id, session_id, entity_type, entity_id, action,
             payload_json, base_version
      FROM sync_mutations WHERE sync_status IN ('PENDING','FAILED')
      ORDER BY datetime(created_at), rowid LIMIT 50)";
  std::vector<SyncMutationRow> batch;
  for (const auto& row : db.query(kBatch)) {
    batch.push_back({row.text(0), row.text(1), row.optional_text(2), row.optional_text(3), row.text(4),
                     row.optional_text(5), row.text(6), Json::try_parse(row.text(7)),
                     row.optional_integer(8)});
  }
  return batch;
}

// An entity id of null equals no event_id in SQL, so such a row gives the empty kind, as does an
// event whose payload has no kind.
std::string recorded_activity_kind(db::Connection& db, const SyncMutationRow& row) {
  return db
      .find_non_null<std::string>(
          "SELECT json_extract(payload,'$.kind') FROM desktop_activity_events WHERE event_id=?1",
          row.entity_id)
      .value_or("");
}

void mark_mutation_syncing(db::Connection& db, const SyncMutationRow& row) {
  try_write(db, R"(
      UPDATE sync_mutations SET sync_status='SYNCING', retry_count=retry_count+1, updated_at=CURRENT_TIMESTAMP
      WHERE client_mutation_id=?1)",
            row.client_mutation_id);
}

Outcome mark_mutation_synced(db::Connection& db, const SyncMutationRow& row,
                             const std::optional<std::string>& server_id,
                             std::optional<std::int64_t> server_version) {
  // The savepoint makes the queue row and the local record change together. It also works inside a
  // caller's open transaction, as when a financial commit is recorded. Old error and conflict
  // texts are cleared with the same update.
  auto step = db.savepoint();
  db.run(R"(
      UPDATE sync_mutations
      SET sync_status='SYNCED', last_error=NULL, conflict_json=NULL, server_id=COALESCE(?2,server_id),
          server_version=COALESCE(?3,server_version), updated_at=CURRENT_TIMESTAMP
      WHERE client_mutation_id=?1)",
         row.client_mutation_id, server_id, server_version);
  apply_server_ids(db, row, server_id, server_version);
  step.commit();
  return Outcome::kSynced;
}

Outcome mark_mutation_failed(db::Connection& db, const SyncMutationRow& row, std::string_view message) {
  try_write(db, R"(
      UPDATE sync_mutations SET sync_status='FAILED', last_error=?2, updated_at=CURRENT_TIMESTAMP
      WHERE client_mutation_id=?1)",
            row.client_mutation_id, message);
  return Outcome::kFailed;
}

Outcome mark_mutation_conflict(db::Connection& db, const SyncMutationRow& row, std::string_view message) {
  // Wrapped as {"message": ...} so that conflict_json holds JSON here as well.
  const auto detail = Json::object({{"message", message}});
  return mark_mutation_conflict(db, row, message, &detail);
}

Outcome mark_mutation_conflict(db::Connection& db, const SyncMutationRow& row, std::string_view message,
                               const Json* detail) {
  try_write(db, R"(
      UPDATE sync_mutations SET sync_status='CONFLICT', last_error=?2, conflict_json=?3, updated_at=CURRENT_TIMESTAMP
      WHERE client_mutation_id=?1)",
            row.client_mutation_id, message, detail ? std::optional(detail->dump()) : std::nullopt);
  return Outcome::kConflict;
}

bool is_conflict_error(std::string_view text) {
  // The text is lowercased first, so the phrases here must be lower case to match. "Product not
  // found" therefore counts as a conflict.
  return contains_any(unicode_lower(text), {"does not have enough stock", "inventory is not available",
                                            "product not found", "conflict"});
}

}  // namespace pos::sync
