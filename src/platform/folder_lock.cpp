#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <thread>

#include "platform/descriptor.h"

namespace pos::platform {
namespace {

// A program that is ending, such as the one that an update replaces, lets go of its files one by one.
constexpr auto kWaitForAnEndingProgram = std::chrono::seconds(1);

// Not inherited by a program that this one starts, such as an installer, which would keep it taken.
Descriptor open_lock(const std::filesystem::path& file) {
  Descriptor lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.is_open()) return lock;
  return Descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));  // a read-only disk may still hold one
}

}  // namespace

bool take_folder_for_this_process(const std::filesystem::path& folder) {
  auto lock = open_lock(folder / "in-use.lock");
  if (!lock.is_open()) return true;
  const auto give_up = std::chrono::steady_clock::now() + kWaitForAnEndingProgram;
  while (TEMP_FAILURE_RETRY(::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0) {
    if (errno != EWOULDBLOCK) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  lock.release();  // stays open, and so taken, until the process ends
  return true;
}

}  // namespace pos::platform
