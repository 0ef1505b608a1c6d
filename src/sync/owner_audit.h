// What the owner's actions on conflicts share: who may take them, and the audit row that each leaves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace pos::sync {

struct OwnerRefusals {
  std::string_view signed_out;
  std::string_view not_owner;
};

// The signed-in owner's user id.
std::string signed_in_owner_id(db::Connection& db, const OwnerRefusals& refusals);

void audit_conflict_action(db::Connection& db, const std::string& id, std::string_view action,
                           const std::optional<std::string>& previous_error);

// Whether the reason, trimmed, has 5 characters and, as given, at most 500.
bool is_valid_reason(const std::string& reason);

}  // namespace pos::sync
