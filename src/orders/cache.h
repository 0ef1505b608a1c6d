// The local copy of the store's online orders. Nothing from the cloud moves one back to an earlier stage.
#pragma once

#include <string>

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::orders {

// Trimmed and in upper case, with the cloud's other names for a stage replaced by ours.
std::string normalize_order_status(std::string_view status);

// The stage of the workflow; a status that is not known is the first.
int order_status_rank(std::string_view status);

// The text of a value that is one and is not blank.
std::optional<std::string> filled_text(const Json& value);

void upsert_online_order(db::Connection& db, Json order);

// Stores all of the orders, or none.
void store_online_orders(const AppState& state, const Json::Array& orders);

// Shows a status that the cloud has yet to confirm, whatever its stage. The order is named by id or number.
void write_pending_status(db::Connection& db, std::string_view order, std::string_view status);

// For an order that the cloud has deleted.
void mark_order_cancelled(db::Connection& db, std::string_view order_id,
                          const std::optional<std::string>& updated_at);

// The counter's store; fails until the counter has been synced.
std::string read_device_store_id(db::Connection& db);

std::int64_t count_new_online_orders(const AppState& state);

// The store's newest orders, newest first.
Json::Array list_local_online_orders(const AppState& state);

}  // namespace pos::orders
