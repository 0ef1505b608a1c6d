// The operator's changes to an order. One that the cloud refuses fails; one that gets no verdict is queued
// for the next sync run.
#pragma once

#include "base/record.h"
#include "db/app_state.h"

namespace pos::orders {

inline constexpr std::string_view kStatusEvent = "ONLINE_ORDER_STATUS";
inline constexpr std::string_view kItemEvent = "ONLINE_ORDER_ITEM_ADJUSTED";

struct UpdateOrderStatusInput {
  std::string order_id;
  std::string status;
  std::optional<std::string> expected_status;
  std::optional<std::string> current_status;
  std::optional<std::string> merchant_notes;

  static constexpr auto json() {
    using R = UpdateOrderStatusInput;
    return record("UpdateOrderStatusInput", field("orderId", &R::order_id), field("status", &R::status),
                  field("expectedStatus", &R::expected_status), field("currentStatus", &R::current_status),
                  field("merchantNotes", &R::merchant_notes));
  }
};

struct AdjustOrderItemInput {
  std::string order_id;
  std::string order_item_id;
  std::int64_t fulfilled_quantity = 0;
  std::string reason;

  static constexpr auto json() {
    using R = AdjustOrderItemInput;
    return record("AdjustOrderItemInput", field("orderId", &R::order_id),
                  field("orderItemId", &R::order_item_id), field("fulfilledQuantity", &R::fulfilled_quantity),
                  field("reason", &R::reason));
  }
};

// A step of fulfilment, from accepting to completing, is never queued: the cloud must confirm it at once.
Json update_online_order_status(const AppState& state, const UpdateOrderStatusInput& input);

Json adjust_online_order_item(const AppState& state, const AdjustOrderItemInput& input);

}  // namespace pos::orders
