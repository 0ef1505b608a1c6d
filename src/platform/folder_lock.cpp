#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "platform/descriptor.h"

namespace pos::platform {
namespace {

// A program that is ending, such as the one that an update replaces, lets go of its files one by one.
constexpr auto kWaitForAnEndingProgram = std::chrono::seconds(1);

using FolderIdentity = std::pair<dev_t, ino_t>;

// Two descriptors of one folder exclude each other even within a process, so each folder is locked once.
std::mutex held_mutex;
std::set<FolderIdentity> held;
std::map<std::filesystem::path, FolderIdentity> taken_by_path;

[[noreturn]] void fail_to_lock(const std::filesystem::path& folder) {
  throw Error(resolved_folder(folder).string() + " cannot be kept for this program alone (" +
              std::generic_category().message(errno) + "). Nothing in it was changed.");
}

// Not inherited by a program that this one starts, such as an installer, which would keep it taken.
Descriptor open_folder(const std::filesystem::path& folder) {
  Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.is_open()) fail_to_lock(folder);
  return opened;
}

}  // namespace

bool take_folder_for_this_process(const std::filesystem::path& folder) {
  auto lock = open_folder(folder);
  struct stat status {};
  if (::fstat(lock.get(), &status) != 0) fail_to_lock(folder);
  const FolderIdentity identity{status.st_dev, status.st_ino};
  const std::lock_guard guard(held_mutex);
  if (held.contains(identity)) {
    taken_by_path.try_emplace(folder, identity);
    return true;
  }
  const auto give_up = std::chrono::steady_clock::now() + kWaitForAnEndingProgram;
  while (TEMP_FAILURE_RETRY(::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0) {
    if (errno != EWOULDBLOCK) fail_to_lock(folder);
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  held.insert(identity);
  taken_by_path.insert_or_assign(folder, identity);
  lock.release();  // stays open, and so taken, until the process ends
  return true;
}

void require_folder_still_taken(const std::filesystem::path& folder) {
  FolderIdentity taken;
  {
    const std::lock_guard guard(held_mutex);
    const auto found = taken_by_path.find(folder);
    if (found == taken_by_path.end()) return;
    taken = found->second;
  }
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0 && FolderIdentity(status.st_dev, status.st_ino) == taken) return;
  throw Error(folder.string() +
              " is no longer the data folder that this Brimvale POS started with: it was moved, removed or "
              "replaced while the program ran, and nothing more is written there. Close Brimvale POS and "
              "start it again.");
}

std::filesystem::path resolved_folder(const std::filesystem::path& folder) {
  std::error_code failed;
  auto resolved = std::filesystem::canonical(folder, failed);
  return failed ? folder : resolved;
}

}  // namespace pos::platform
