// The mesh's figures on the sync screens. A counter that is not enrolled has none.
#pragma once

#include <cstdint>

#include "base/json.h"
#include "db/connection.h"

namespace pos::mesh {

// Sales that the cloud has not booked yet, and those whose booking the shop's log has not heard of yet: until
// it has, a copy of this counter put back would lose the booking with its database, and the sale would count
// as lost.
std::int64_t count_pending_upload_sales(db::Connection& db);

// The 25 oldest sales in conflict, each as {id, eventType, status, lastError}.
Json::Array list_mesh_receipt_conflicts(db::Connection& db);

}  // namespace pos::mesh
