// A sale that the shop's log confirmed at this counter, and that its database lost since (a power cut took
// the -wal file, or a copy was put back): the cloud lacks it, and only this counter uploads it.
#pragma once

#include <string>

#include "mesh/handle.h"

namespace pos::mesh {

// Stores the sale again from the log's copy of its reply, with its receipt, so that it is in the books and
// the drawer again and uploads as any other. Says whether it did: not for a sale whose cashier was told it
// failed (its id is still bound here), which stays the owner's to settle.
bool take_sale_back_from_log(MeshHandle& engine, const std::string& request_id);

}  // namespace pos::mesh
