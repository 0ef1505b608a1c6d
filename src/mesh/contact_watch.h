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

// How often this counter watches the others.
inline constexpr std::chrono::seconds kWatchInterval{60};

// A watch pass that comes longer than this after the one before does not count: this counter was not watching
// in between (it was off, or stood still), so it saw nothing.
inline constexpr std::chrono::minutes kLongestWatchGap{5};

struct WatchPass {
  std::vector<std::string> others;      // the other counters of the roster
  std::set<std::string> heard;          // those heard since the last pass
  bool mesh_works = false;              // this counter reached the leader, so a silent peer is not its fault
  std::vector<std::string> open_sales;  // of the others, that only their own counters can upload
  std::int64_t now_ms = 0;
};

// Also notes when each open sale was first seen here, and forgets those no longer open.
void record_watch_pass(db::Connection& db, const WatchPass& pass);

// Asks every other counter that was not heard since the last pass whether it is there, then records the pass.
// Silence counts only when this counter leads or heard the leader in the pass: a counter that is cut off may
// still believe in the leader it last knew.
void watch_other_counters(MeshHandle& engine);

// Whether the counter that leads heard the given one within the last watch interval; the leader counts
// itself. It asks the leader at "/heard", which answers with `answer_heard_question`.
bool leader_heard_lately(MeshHandle& engine, const std::string& node_id);
Json answer_heard_question(const MeshHandle& engine, const Json& body);

}  // namespace pos::mesh
