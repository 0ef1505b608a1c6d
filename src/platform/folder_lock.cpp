#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/descriptor.h"

namespace pos::platform {

bool take_folder_for_this_process(const std::filesystem::path& folder) {
  const auto file = folder / "in-use.lock";
  // Not inherited by a program that this one starts, such as an installer, which would keep it taken.
  Descriptor lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  require_success(lock.is_open(), file);
  if (TEMP_FAILURE_RETRY(::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0) {
    require_success(errno == EWOULDBLOCK, file);
    return false;
  }
  lock.release();  // stays open, and so taken, until the process ends
  return true;
}

}  // namespace pos::platform
