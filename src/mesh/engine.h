// The one mesh engine of this process: a replica, its threads, its server and its announcement.
#pragma once

#include <memory>
#include <string>

#include "mesh/handle.h"

namespace pos::mesh {

enum class Enrolment { kRefused, kAllowed };

// Makes sure that the engine runs for this register, enrolling the counter first if need be and allowed.
void ensure_mesh_engine(const AppState& app, db::Connection& db, const std::string& register_id,
                        Enrolment enrolment);

// Null when none was started.
std::shared_ptr<MeshHandle> running_mesh_engine();

// Returns once the engine's threads have ended and its file is closed.
void stop_mesh_engine();

// A worker's pass: keeps the engine running while a register is open or the counter is enrolled, and tells
// the page when it does.
void watch_mesh_readiness(const AppState& app);

}  // namespace pos::mesh
