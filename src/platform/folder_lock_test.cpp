/*
 * Tries the folder lock on real temporary folders. A separate `flock` process shows whether the
 * lock is seen from outside, and renames show whether a path still leads to the folder taken
 * through it. A taken folder stays locked until the test process ends, so each test works in a
 * temporary folder of its own.
 */
#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing.h"

namespace pos::platform {
namespace {

// The shell reads the path between single quotes, so it must contain none. `flock` gives up at
// once when the lock is held.
bool another_process_can_lock(const std::filesystem::path& folder) {
  return std::system(("flock --nonblock '" + folder.string() + "' true").c_str()) == 0;
}

TEST(FolderLock, TheFolderItselfIsTakenOncePerProcessAndNothingIsWrittenInIt) {
  const TemporaryFolder folder;
  ASSERT_TRUE(another_process_can_lock(folder.path()));
  EXPECT_TRUE(take_folder_for_this_process(folder.path()));
  EXPECT_TRUE(take_folder_for_this_process(folder.path() / "." / ".." / folder.path().filename()));
  EXPECT_FALSE(another_process_can_lock(folder.path()));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(FolderLock, AFolderThatCannotBeLockedIsNamedWithTheReason) {
  const TemporaryFolder folder;
  // `gone` does not exist, so the system cannot walk through it, although the path reads like the
  // existing folder.
  const auto missing = folder.path() / "gone" / "..";
  try {
    take_folder_for_this_process(missing);
    FAIL() << "a missing folder was taken";
  } catch (const Error& failure) {
    EXPECT_EQ(failure.text(), missing.string() +
                                  " cannot be kept for this program alone (No such file or "
                                  "directory). Nothing in it was changed.");
  }
}

TEST(FolderLock, APathThatNoLongerNamesTheTakenFolderIsRefusedUntilItIsPutBack) {
  const TemporaryFolder home;
  const auto folder = home.path() / "data";
  std::filesystem::create_directory(folder);
  ASSERT_TRUE(take_folder_for_this_process(folder));
  require_folder_still_taken(folder);
  require_folder_still_taken(home.path());  // never taken

  std::filesystem::rename(folder, home.path() / "moved");
  EXPECT_THROW(require_folder_still_taken(folder), Error);
  std::filesystem::create_directory(folder);
  // A new folder under the old name is still not the one that was taken.
  EXPECT_THROW(require_folder_still_taken(folder), Error);
  // The lock went along with the moved folder.
  EXPECT_TRUE(another_process_can_lock(folder));

  std::filesystem::remove(folder);
  std::filesystem::rename(home.path() / "moved", folder);
  require_folder_still_taken(folder);
}

}  // namespace
}  // namespace pos::platform
