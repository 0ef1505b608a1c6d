#include "platform/folder_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing.h"

namespace pos::platform {
namespace {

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

}  // namespace
}  // namespace pos::platform
