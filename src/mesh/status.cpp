/*
 * Reads the sync figures from the counter's database. Both functions check the mesh config first
 * and return 0 or an empty list without it, before querying any sales or receipts.
 */
#include "mesh/status.h"

#include "mesh/config.h"

namespace pos::mesh {

std::int64_t count_pending_upload_sales(db::Connection& db) {
  if (!read_mesh_config(db)) return 0;
  // With 3 sales pending and 2 receipts that have a `server_id` but no acknowledgement, this gives
  // 5.
  return db.value<std::int64_t>("SELECT COUNT(*) FROM sales WHERE sync_state='PENDING_UPLOAD'") +
         db.value<std::int64_t>(
             "SELECT COUNT(*) FROM pos_activation_receipts WHERE server_id IS NOT NULL AND mesh_acked=0");
}

Json::Array list_mesh_receipt_conflicts(db::Connection& db) {
  Json::Array conflicts;
  if (!read_mesh_config(db)) return conflicts;
  // The join drops a conflict whose sale has since left the CONFLICT state.
  for (const auto& row :
       db.query("SELECT c.request_id,c.message FROM mesh_receipt_conflicts c JOIN sales s "
                "ON s.id=c.request_id WHERE s.sync_state='CONFLICT' ORDER BY s.completed_at LIMIT 25")) {
    conflicts.push_back(Json::object({{"id", row.text(0)},
                                      {"eventType", "COUNTER_SALE"},
                                      {"status", "CONFLICT"},
                                      {"lastError", row.text(1)}}));
  }
  return conflicts;
}

}  // namespace pos::mesh
