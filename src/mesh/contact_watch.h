// Keeps, across restarts, how long each other counter of the mesh has been silent as seen from here.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "db/connection.h"
#include "mesh/handle.h"

namespace pos::mesh {

// A watch pass that comes longer than this after the one before does not count: this counter was not watching
// in between (it was off, or stood still), so it saw nothing.
inline constexpr std::chrono::minutes kLongestWatchGap{5};

struct WatchPass {
  std::vector<std::string> others;      // the other counters of the roster
  std::set<std::string> heard;          // those heard since the last pass
  bool mesh_works = false;              // this counter knows a leader, so a silent peer is not its own fault
  std::vector<std::string> open_sales;  // of the others, that only their own counters can upload
  std::int64_t now_ms = 0;
};

// Also notes when each open sale was first seen here, and forgets those no longer open.
void record_watch_pass(db::Connection& db, const WatchPass& pass);

// Asks every other counter that was not heard since the last pass whether it is there, then records the pass.
void watch_other_counters(MeshHandle& engine);

}  // namespace pos::mesh
