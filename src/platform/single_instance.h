#pragma once

#include <filesystem>
#include <functional>

namespace pos::platform {

// False when this user already runs the program: that copy has then been asked to come forward, and this
// one must end. Otherwise `on_second_start` is called, from a thread of its own, whenever another copy tries.
// The guard lasts until the process ends, however it ends. If it cannot be made, the start goes on without.
bool ensure_single_instance(std::function<void()> on_second_start);

// The file that stays locked for as long as the program runs.
std::filesystem::path instance_lock_file();

}  // namespace pos::platform
