#pragma once

#include "db/connection.h"
#include "pricing/refusal.h"

namespace pos::pricing {

// The details that the catalogue holds for a product; null when it has none. A sale of a product that is
// not in the catalogue is refused.
inline Json read_product_details(db::Connection& db, std::string_view product_id) {
  const auto details =
      db.find<std::optional<Json>>("SELECT details_json FROM products WHERE id=?1", product_id);
  refuse_unless(details.has_value(), "Query returned no rows");
  return *details;
}

}  // namespace pos::pricing
