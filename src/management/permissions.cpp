/*
 * Maps an operation to the modules that cover it, looking also at path and method for relayed
 * requests, and tests the current session for one of them. An owner passes regardless of the
 * listed permissions.
 */
#include "management/permissions.h"

#include <algorithm>

#include "base/text.h"
#include "management/relay.h"

namespace pos::management {
namespace {

using Modules = std::vector<std::string_view>;

// Any one of them suffices.
Modules modules_covering(std::string_view operation, const Json& payload) {
  const auto& path = payload["path"].text();
  // Must precede the "catalog_" test below, which would otherwise claim order requests for the
  // products module. The same holds for the media origin.
  if (is_order_request(operation, payload)) return {"orders"};
  if (operation == "catalog_request" && path == kMediaOriginPath && payload["method"] == "GET") {
    return {"products", "inventory"};
  }
  // "categories" does not begin with "category", so reading that list falls through to the last
  // line, where either module suffices.
  if (operation.starts_with("catalog_") || operation.starts_with("category")) return {"products"};
  if (is_one_of(operation, {"adjust", "reconcile", "ack_adjust", "ack_reconcile", "pending_adjust",
                            "pending_reconcile", "inventory_list", "inventory_history"}) ||
      (operation == "management_request" && path.starts_with("/merchant/inventory/"))) {
    return {"inventory"};
  }
  return {"products", "inventory"};
}

bool user_has_any(db::Connection& db, const Modules& modules) {
  const auto session = db.row("SELECT membership_kind,permissions_json FROM auth_session WHERE id='current'");
  const Json permissions = Json::try_parse(session.text(1));
  if (session.optional_text(0) == "OWNER") return true;
  const auto is_wanted = [&](const Json& permission) {
    return std::ranges::count(modules, permission.text()) > 0;
  };
  // One entry that is not a string voids the whole list: ["products", 5] grants nothing. An empty
  // list passes all_of but fails any_of, so it grants nothing either.
  return std::ranges::all_of(permissions.items(), &Json::is_string) &&
         std::ranges::any_of(permissions.items(), is_wanted);
}

}  // namespace

bool is_order_request(std::string_view operation, const Json& payload) {
  return operation == "catalog_request" && payload["path"].text().starts_with("/merchant/orders/");
}

void require_module_permission(db::Connection& db, std::string_view operation, const Json& payload) {
  require(user_has_any(db, modules_covering(operation, payload)),
          "You do not have permission for this management module.");
}

void require_products_permission(db::Connection& db) {
  // Narrower than the general check: the inventory module alone does not suffice here.
  require(user_has_any(db, {"products"}), "You do not have permission to manage products.");
}

}  // namespace pos::management
