/*
 * Writes an audit entry for the notice of missing sales and clears that notice in one transaction,
 * so that neither is kept without the other.
 */
#include "sync/books_notice.h"

#include "mesh/books_gap.h"
#include "sync/owner_audit.h"

namespace pos::sync {
namespace {

constexpr OwnerRefusals kRefusals{"Sign in as owner to mark the missing sales dealt with.",
                                  "Only the store owner can mark the missing sales dealt with."};

}  // namespace

void mark_books_gap_dealt_with(const AppState& state) {
  auto db = db::open_db(state.db_path);
  // Called for its check; the id it returns is not needed here.
  signed_in_owner_id(db, kRefusals);
  auto transaction = db.begin_immediate();
  const auto notice = mesh::books_gap_notice(db);
  // With no notice there is nothing to audit, so this returns without a commit.
  if (notice.empty()) return;
  audit_conflict_action(db, "books-gap", "BOOKS_GAP_DEALT_WITH", notice);
  mesh::forget_books_gap(db);
  transaction.commit();
}

}  // namespace pos::sync
