#pragma once

#include "db/connection.h"

namespace pos::management {

// Whether this is a relayed request about an online order.
bool is_order_request(std::string_view operation, const Json& payload);

// Refuses unless the signed-in user is the owner or has a module that covers the operation.
void require_module_permission(db::Connection& db, std::string_view operation, const Json& payload);

void require_products_permission(db::Connection& db);

}  // namespace pos::management
