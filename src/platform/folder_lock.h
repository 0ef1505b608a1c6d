// Keeps a folder to one process at a time, whichever program and environment started it.
#pragma once

#include <filesystem>

namespace pos::platform {

// Takes `folder` itself for this process until it ends, however it ends. Nothing is written: the folder
// is locked, not a file in it, so no one can remove the lock from under the program and a full disk can
// still be locked. Its path is taken too, as named and as the system finds it, so that a folder, a link or
// a mount put in its place is not another process's to take meanwhile (within one network namespace, as the
// system keeps such names). False when another process still has either after a moment; taking a folder that
// this process already has is true. Fails, naming the folder and the system's reason, when it cannot be
// locked.
bool take_folder_for_this_process(const std::filesystem::path& folder);

// Fails, naming the folder, when this process took `folder` by this path and the path no longer names the
// folder it took: the folder was moved, removed or replaced while the program ran; or, naming the file, when
// a file kept in it is no longer the one first opened there. Any other path passes.
void require_folder_still_taken(const std::filesystem::path& folder);

// Keeps `file` as it is now, when this process took its folder by the path given: a file put in its place
// later (a backup unpacked over it) makes `require_folder_still_taken` fail. Once per file; nothing when the
// file or its folder is not there.
void keep_file_of_taken_folder(const std::filesystem::path& file);

// The folder as the system finds it: `..`, `.` and symbolic links resolved. As given when it cannot be.
std::filesystem::path resolved_folder(const std::filesystem::path& folder);

}  // namespace pos::platform
