// Replaces the coordinator's stock with the cloud's.
#pragma once

#include <stop_token>

#include "db/app_state.h"
#include "lan/records.h"

namespace pos::db {
class Connection;
}

namespace pos::lan {

// For hosting, which holds the operation lock.
void load_first_lan_stock(const AppState& app, db::Connection& db, const LanConfig& config);

// Sales go on during the download; when one was made, the refresh fails and changes nothing.
void refresh_lan_stock(const AppState& app, db::Connection& db, const LanConfig& config,
                       const std::stop_token& stop);

// While there are any, the cloud's stock cannot be trusted. A sale that the cloud refused is never sent
// again, and one that waits for another counter's cashier activity may wait long, so neither holds up a
// refresh: their units stay claimed instead.
bool has_sales_to_upload(db::Connection& db);

// Whether a sale was uploaded, or this PC's own stock tables have changed, since the last refresh.
bool stock_needs_refresh(db::Connection& db);
void mark_stock_dirty(db::Connection& db);

}  // namespace pos::lan
