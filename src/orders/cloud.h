// The cloud's side of online orders. Each call renews an expired token once.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::orders {

struct PullOrdersInput {
  std::optional<std::string> status;
  std::optional<std::string> search;

  static constexpr auto json() {
    return record("PullOrdersInput", field("status", &PullOrdersInput::status),
                  field("search", &PullOrdersInput::search));
  }
};

// Fetches and caches the store's first page of orders, and returns them as the cloud sent them.
Json::Array pull_online_orders(const AppState& state, const std::optional<PullOrdersInput>& input);

// The cloud's id of an order that is named by that id or by its number.
std::string resolve_order_backend_id(const AppState& state, const std::string& order);

std::string order_path(std::string_view backend_id);

// Both return the changed order, which is the caller's to cache.
Json send_status_change(const AppState& state, std::string_view backend_id, const Json& body);
Json send_item_change(const AppState& state, std::string_view backend_id, std::string_view item_id,
                      std::int64_t fulfilled_quantity, std::string_view reason);

}  // namespace pos::orders
