// Brings the cloud's stock into the mesh.
#pragma once

#include "mesh/handle.h"

namespace pos::mesh {

enum class StockSource { kNone, kCloud, kReplica };

// What this counter would bill from.
StockSource stock_source(const MeshHandle& engine, db::Connection& db);

// Downloads the stock into this counter's cache. One runs at a time; a second caller is refused.
void sync_cloud_stock_snapshot(MeshHandle& engine);

// The same, but only while the replicated stock is not seeded. Says whether it downloaded.
bool refresh_cloud_stock_if_needed(MeshHandle& engine);

// The leader's summary of the replicated state without its stock list, with the states of these receipts.
Json read_from_leader(MeshHandle& engine, const std::vector<std::string>& receipts = {});

// Seeds or refreshes the replicated stock. False when that must wait, because the cloud lacks some sale.
bool refresh_replicated_stock(MeshHandle& engine);

// Takes the cloud's stock into the replicated state while sales may still wait for the cloud, holding back
// what they claim. Made while the shop owes itself the cloud's figures (see stock_debt.h).
void recount_replicated_stock(MeshHandle& engine);

// Brings whichever stock this counter bills from up to date, after a change in the management screens.
// False when that was put off.
bool sync_mesh_stock(const AppState& app);

}  // namespace pos::mesh
