/*
 * Holds the owner check, the reason check and the audit insert that the conflict and lost-counter
 * actions share.
 */
#include "sync/owner_audit.h"

#include "auth/session.h"
#include "base/text.h"
#include "base/uuid.h"

namespace pos::sync {

std::string signed_in_owner_id(db::Connection& db, const OwnerRefusals& refusals) {
  const auto session = auth::read_session(db);
  require(session && session->user_id && session->membership_kind, refusals.signed_out);
  require(session->is_owner(), refusals.not_owner);
  return *session->user_id;
}

void audit_conflict_action(db::Connection& db, const std::string& id, std::string_view action,
                           const std::optional<std::string>& previous_error) {
  db.run("INSERT INTO sync_conflict_audit(id,client_mutation_id,action,previous_error) VALUES(?1,?2,?3,?4)",
         new_uuid(), id, action, previous_error);
}

bool is_valid_reason(const std::string& reason) {
  // The lower limit ignores padding and the upper one counts it: "  ok  " fails with 2 characters,
  // and 499 letters with two spaces around them fail with 501.
  return char_count(trim(reason)) >= 5 && char_count(reason) <= 500;
}

}  // namespace pos::sync
