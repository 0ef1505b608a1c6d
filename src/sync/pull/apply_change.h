#pragma once

#include "db/connection.h"

namespace pos::sync {

// Writes one change of the feed into the local copy of its entity, inside the caller's transaction. What the
// cloud deletes is marked, never removed; a kind of entity that is not known is skipped.
void apply_cloud_change(db::Connection& db, const Json& change);

// A version, which the cloud writes as an integer or as its digits.
std::optional<std::int64_t> json_value_as_i64(const Json& value);

}  // namespace pos::sync
