// Keeps a data folder to one process at a time, whichever program and environment started it.
#pragma once

#include <filesystem>

namespace pos::platform {

// Takes `folder` for this process until it ends, however it ends. False when another process still has it
// after a moment. Fails with the system's text when the lock cannot be made at all.
bool take_folder_for_this_process(const std::filesystem::path& folder);

}  // namespace pos::platform
