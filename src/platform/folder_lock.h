// Keeps a data folder to one process at a time, whichever program and environment started it.
#pragma once

#include <filesystem>

namespace pos::platform {

// Takes `folder` for this process until it ends, however it ends. False when another process still has it
// after a moment. A folder that cannot hold the lock (a full or read-only disk) is taken to be free: it
// cannot hold a database that is written either, and opening that says why.
bool take_folder_for_this_process(const std::filesystem::path& folder);

}  // namespace pos::platform
