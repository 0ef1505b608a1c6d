/*
 * Puts refused sync work back in line, or moves refused receipts into and out of an archived
 * state, by rewriting status columns in the local database. A retry looks for each id in three
 * places, the mutations, the activation receipts and the group's upload table, and passes over
 * those where it is not in conflict. An archive is strict instead: the first receipt that does not
 * qualify throws before the commit. Both write the audit row and the change in one transaction, so
 * neither is kept without the other.
 */
#include "sync/conflicts.h"

#include <algorithm>

#include "base/text.h"
#include "sync/owner_audit.h"

namespace pos::sync {
namespace {

constexpr std::size_t kMaxIds = 100;
// Put in front of the stored conflict text, and the only trace in that column that a receipt is
// archived. The retry query spells the same mark out in its LIKE pattern, so the two must change
// together.
constexpr std::string_view kArchivedMark = "[ARCHIVED] ";
constexpr OwnerRefusals kArchiveRefusals{"Sign in as owner to archive conflicts.",
                                         "Only the store owner can archive or restore a conflict."};

bool is_valid_selection(const std::vector<std::string>& ids) {
  return !ids.empty() && ids.size() <= kMaxIds;
}

std::int64_t retry_mutation(db::Connection& db, const std::string& id) {
  // The outer optional says whether the row is in conflict, the inner one whether it has an error
  // text. A conflict with a NULL last_error is therefore still retried, and audited with no
  // previous error.
  const auto last_error = db.find<std::optional<std::string>>(
      "SELECT last_error FROM sync_mutations WHERE client_mutation_id=?1 AND sync_status='CONFLICT'", id);
  if (!last_error) return 0;
  audit_conflict_action(db, id, "RETRY_ORIGINAL", *last_error);
  return db.run(
      "UPDATE sync_mutations SET sync_status='PENDING',updated_at=CURRENT_TIMESTAMP WHERE client_mutation_id=?1",
      id);
}

std::int64_t retry_receipt(db::Connection& db, const std::string& id) {
  // A receipt without a conflict drops out here too, since NULL NOT LIKE gives NULL and not true.
  // SQLite's LIKE takes square brackets literally, so the pattern matches only texts that begin
  // with the mark.
  const auto conflict = db.find<std::string>(R"(
      SELECT conflict FROM pos_activation_receipts
      WHERE request_id=?1 AND server_id IS NULL AND conflict NOT LIKE '[ARCHIVED]%')",
                                             id);
  if (!conflict) return 0;
  audit_conflict_action(db, id, "RETRY_ACTIVATION_RECEIPT", conflict);
  return db.run("UPDATE pos_activation_receipts SET conflict=NULL WHERE request_id=?1", id);
}

// A sale that a counter group's coordinator set aside goes to the cloud again in the coordinator's next pass.
std::int64_t retry_group_upload(db::Connection& db, const std::string& id) {
  // The table need not exist in this database, and naming a missing one in the next query would be
  // an error, so its absence counts as nothing to retry.
  if (!db.has_row("SELECT 1 FROM sqlite_master WHERE type='table' AND name='lan_cloud_state'")) return 0;
  const auto error = db.find<std::optional<std::string>>(
      "SELECT last_error FROM lan_cloud_state WHERE request_id=?1 AND state='CONFLICT'", id);
  if (!error) return 0;
  audit_conflict_action(db, id, "RETRY_GROUP_UPLOAD", error->value_or(""));
  return db.run("UPDATE lan_cloud_state SET state='FAILED' WHERE request_id=?1", id);
}

// Takes the audit entry by value, so the previousError set for one receipt does not reach the next
// one's row.
void move_receipt(db::Connection& db, const std::string& id, bool restore, Json audit_entry) {
  constexpr std::string_view kEligibleConflict = R"(
      SELECT r.conflict FROM pos_activation_receipts r JOIN sales s ON s.id=r.request_id
      WHERE r.request_id=?1 AND r.server_id IS NULL AND s.server_id IS NULL AND s.sync_state=?2)";
  const auto* state_before = restore ? "ARCHIVED_UNSYNCED" : "CONFLICT";
  const auto* state_after = restore ? "CONFLICT" : "ARCHIVED_UNSYNCED";
  const auto conflict =
      required(db.find_non_null<std::string>(kEligibleConflict, id, state_before),
               "Receipt is no longer an eligible rejected conflict. Refresh before continuing.");
  // The text and the sale's state must agree: archiving needs an unmarked text, restoring a marked
  // one. This keeps a second mark from being added and keeps substr from cutting into an unmarked
  // text.
  require(conflict.starts_with(kArchivedMark) == restore,
          "Conflict state changed. Refresh before continuing.");

  audit_entry.set("previousError", conflict);
  audit_conflict_action(db, id, restore ? "RESTORE_ARCHIVED_RECEIPT" : "ARCHIVE_UNSYNCED_RECEIPT",
                        audit_entry.dump());
  // Archiving "Bad total" stores "[ARCHIVED] Bad total"; restoring cuts the 11 characters of the
  // mark and gives "Bad total" back.
  db.run("UPDATE pos_activation_receipts SET conflict=?2 WHERE request_id=?1", id,
         restore ? conflict.substr(kArchivedMark.size()) : std::string(kArchivedMark) + conflict);
  db.run("UPDATE sales SET sync_state=?2,sync_status=?2 WHERE id=?1", id, state_after);
}

}  // namespace

std::int64_t retry_sync_conflicts(const AppState& state, const std::vector<std::string>& ids) {
  auto db = db::open_db(state.db_path);
  require(is_valid_selection(ids), "Select between 1 and 100 conflicts.");
  auto transaction = db.begin_immediate();
  std::int64_t retried = 0;
  for (const auto& id : ids) {
    // An id listed twice counts once, because the first pass has already taken its row out of the
    // conflict state that the second looks for.
    retried += retry_mutation(db, id);
    // One sale, whether its own receipt, the coordinator's copy, or both go again.
    const auto receipt = retry_receipt(db, id);
    // Each call returns 0 or 1, so the larger one counts the sale once: a receipt and a group copy
    // that both go again add 1, not 2.
    retried += std::max(receipt, retry_group_upload(db, id));
  }
  transaction.commit();
  return retried;
}

std::int64_t archive_receipt_conflicts(const AppState& state, const std::vector<std::string>& ids,
                                       const std::string& reason, bool restore, bool confirmed) {
  require(confirmed, "Owner confirmation is required. Archived receipts remain unsynced.");
  const auto guard = db::enter_maintenance_gate();
  auto db = db::open_db(state.db_path);
  require(is_valid_selection(ids) && is_valid_reason(reason),
          "Select receipts and enter a reason (5-500 characters).");
  auto transaction = db.begin_immediate();
  const auto audit_entry =
      Json::object({{"actorUserId", signed_in_owner_id(db, kArchiveRefusals)}, {"reason", trim(reason)}});
  // An id listed twice fails the whole request: after the first move the sale is no longer in the
  // state that the second expects.
  for (const auto& id : ids) move_receipt(db, id, restore, audit_entry);
  transaction.commit();
  return std::ssize(ids);
}

void resolve_sync_conflict(const ResolveConflictInput&) {
  throw Error(
      "A local resolve cannot settle a stock or financial conflict. Retry the original transaction after correcting the cause; its receipt will be retained.");
}

}  // namespace pos::sync
