// Small copies of the product pictures, kept so that they show at once and without the cloud.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/app_state.h"

namespace pos::catalog {

// "data:" URLs by product id, for the products whose current picture is cached. With `refresh` it first
// fetches what it can, unless a newer refresh takes its products over. Only the reading of the cache can
// fail.
std::map<std::string, std::string> product_images(const AppState& state,
                                                  const std::vector<std::string>& product_ids, bool refresh);

}  // namespace pos::catalog
