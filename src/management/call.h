#pragma once

#include "api/url.h"
#include "base/uuid.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::management {

// One run of a management operation.
struct Call {
  const AppState& state;
  db::Connection& db;
  const std::string& operation;
  const std::optional<std::string>& product_id;  // the vendor's id for "vendor_update"
  const Json& payload;
};

// The product's id as a segment of a path.
inline std::string product_segment(const std::optional<std::string>& product_id) {
  require(is_uuid(required(product_id, "Select a product")), "Invalid product UUID");
  return api::percent_encode_bytes(*product_id);
}

}  // namespace pos::management
