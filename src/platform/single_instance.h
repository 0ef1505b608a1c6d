#pragma once

#include <filesystem>
#include <functional>

namespace pos::platform {

// False when this user already runs the program: that copy has then been asked to come forward, and this
// one must end. Otherwise `on_second_start` is called, from a thread of its own, whenever another copy tries.
// The guard is a lock on the program's own data folder, and lasts until the process ends, however it ends.
// Fails, saying why, when it cannot be made.
bool ensure_single_instance(std::function<void()> on_second_start);

// What stays locked for as long as the program runs: a folder, which `flock` can wait for as for a file.
std::filesystem::path instance_lock();

}  // namespace pos::platform
