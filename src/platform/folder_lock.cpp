#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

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
// The files that this process keeps in the folders it took, by the folder's path as taken.
std::map<std::filesystem::path, std::map<std::filesystem::path, FolderIdentity>> kept_in;

std::optional<FolderIdentity> identity_at(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FolderIdentity(status.st_dev, status.st_ino);
}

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

// A name in the system's abstract socket space, which belongs to a process until it ends and leaves nothing
// behind: one for each user and folder path.
sockaddr_un name_of(const std::string& path) {
  if (sodium_init() < 0)
    throw Error("The data folder cannot be kept: the cryptography library cannot start.");
  std::array<unsigned char, 16> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(path.data()),
                     path.size(), nullptr, 0);
  std::array<char, digest.size() * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  sockaddr_un address{.sun_family = AF_UNIX};
  std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "brimvale-pos-folder-%u-%s", ::getuid(),
                hex.data());
  return address;
}

// The paths by which the folder is taken: as it is named, and as the system finds it. A link, a mount or a
// copy put at the named path later leads elsewhere, and a folder put where the link led is another folder.
std::set<std::string> paths_of(const std::filesystem::path& folder) {
  auto named = std::filesystem::absolute(folder).lexically_normal();
  if (!named.has_filename()) named = named.parent_path();
  return {named.string(), std::filesystem::absolute(resolved_folder(folder)).string()};
}

// A folder put in the place of the one taken is another folder, whose lock nobody holds, so its paths are
// taken too: a second program is refused there for as long as the first runs, whatever was put in its place.
// Each name is kept by a socket that nothing connects to.
bool take_names(const std::filesystem::path& folder) {
  std::vector<Descriptor> sockets;
  for (const auto& path : paths_of(folder)) {
    Descriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.is_open()) fail_to_lock(folder);
    const auto address = name_of(path);
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
      if (errno == EADDRINUSE) return false;  // the names taken so far go with their sockets
      fail_to_lock(folder);
    }
    sockets.push_back(std::move(socket));
  }
  for (auto& socket : sockets) socket.release();  // stay bound until the process ends
  return true;
}

// Both the folder and its path, waiting a moment for a program that is ending.
bool take_folder_and_name(const Descriptor& lock, const std::filesystem::path& folder) {
  const auto give_up = std::chrono::steady_clock::now() + kWaitForAnEndingProgram;
  bool folder_taken = false;
  for (;;) {
    if (!folder_taken) {
      folder_taken = TEMP_FAILURE_RETRY(::flock(lock.get(), LOCK_EX | LOCK_NB)) == 0;
      if (!folder_taken && errno != EWOULDBLOCK) fail_to_lock(folder);
    }
    if (folder_taken && take_names(folder)) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  if (!take_folder_and_name(lock, folder)) return false;  // the folder's lock goes with the descriptor
  held.insert(identity);
  taken_by_path.insert_or_assign(folder, identity);
  lock.release();  // stays open, and so taken, until the process ends
  return true;
}

void require_folder_still_taken(const std::filesystem::path& folder) {
  FolderIdentity taken;
  std::map<std::filesystem::path, FolderIdentity> kept;
  {
    const std::lock_guard guard(held_mutex);
    const auto found = taken_by_path.find(folder);
    if (found == taken_by_path.end()) return;
    taken = found->second;
    if (const auto files = kept_in.find(folder); files != kept_in.end()) kept = files->second;
  }
  if (identity_at(folder) != taken) {
    throw Error(folder.string() +
                " is no longer the data folder that this Brimvale POS started with: it was moved, removed or "
                "replaced while the program ran, and nothing more is written there. Close Brimvale POS and "
                "start it again.");
  }
  for (const auto& [file, identity] : kept) {
    if (identity_at(file) == identity) continue;
    throw Error(file.string() +
                " is no longer the database that this Brimvale POS started with: it was removed or replaced "
                "while the program ran (a backup put back over it), and nothing more is written there. Close "
                "Brimvale POS and start it again.");
  }
}

void keep_file_of_taken_folder(const std::filesystem::path& file) {
  const auto identity = identity_at(file);
  if (!identity) return;
  const std::lock_guard guard(held_mutex);
  if (!taken_by_path.contains(file.parent_path())) return;
  kept_in[file.parent_path()].try_emplace(file, *identity);
}

std::filesystem::path resolved_folder(const std::filesystem::path& folder) {
  std::error_code failed;
  auto resolved = std::filesystem::canonical(folder, failed);
  return failed ? folder : resolved;
}

}  // namespace pos::platform
