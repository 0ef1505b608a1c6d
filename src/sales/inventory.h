// The counter's own stock figure of one product in one store.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::sales {

struct InventoryUpdateInput {
  std::string product_id;
  std::string store_id;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> low_stock_threshold;

  static constexpr auto json() {
    using T = InventoryUpdateInput;
    return record("InventoryUpdateInput", field("productId", &T::product_id), field("storeId", &T::store_id),
                  field("quantity", &T::quantity), field("lowStockThreshold", &T::low_stock_threshold))
        .allow_short_arrays();
  }
};

struct InventoryLevel {
  std::string product_id;
  std::string store_id;
  std::int64_t quantity = 0;
  std::int64_t low_stock_threshold = 0;
  std::optional<std::string> updated_at;

  static constexpr auto json() {
    using T = InventoryLevel;
    return record("InventoryLevel", field("productId", &T::product_id), field("storeId", &T::store_id),
                  field("quantity", &T::quantity), field("lowStockThreshold", &T::low_stock_threshold),
                  field("updatedAt", &T::updated_at));
  }
};

std::optional<InventoryLevel> get_inventory(const AppState& state, const std::string& product_id,
                                            const std::string& store_id);

// Sets the figure and queues the change for the cloud. Refuses stock that only the cloud can verify: batches,
// stock units and retail packaging.
InventoryLevel update_local_inventory(const AppState& state, const InventoryUpdateInput& input);

}  // namespace pos::sales
