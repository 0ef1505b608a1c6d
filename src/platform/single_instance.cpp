/*
 * Lets one copy of the program run per data folder. The lock on the folder decides who is first; a
 * datagram socket inside it carries a later copy's request to come forward. A failed send or bind
 * does not change the answer.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <thread>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/system.h"

namespace pos::platform {
namespace {

Descriptor open_guard_folder() {
  Descriptor folder(::open(local_data_folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  require_success(folder.is_open(), local_data_folder());
  return folder;
}

// Named through the open folder, because a socket's path may be only 107 bytes long.
sockaddr_un doorbell_in(const Descriptor& folder) {
  sockaddr_un address{.sun_family = AF_UNIX};
  // With descriptor 5 this is `/proc/self/fd/5/instance.socket`, so the descriptor must stay open
  // until the address has been used.
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/instance.socket", folder.get());
  return address;
}

void ring(const sockaddr_un& doorbell) {
  // The result is ignored and a full queue is not waited for, as this copy ends anyway.
  const Descriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ::sendto(socket.get(), "!", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&doorbell), sizeof doorbell);
}

void listen_at(const sockaddr_un& doorbell, std::function<void()> on_ring) {
  Descriptor socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ::unlink(doorbell.sun_path);  // left by a copy that has ended
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&doorbell), sizeof doorbell) != 0) return;
  std::thread([socket = std::move(socket), on_ring = std::move(on_ring)] {
    // Runs `on_ring` once per datagram on a detached thread, so whatever it captures must last as
    // long as the process.
    for (char byte; TEMP_FAILURE_RETRY(::recv(socket.get(), &byte, 1, 0)) >= 0;) on_ring();
  }).detach();
}

}  // namespace

bool ensure_single_instance(std::function<void()> on_second_start) {
  create_private_folder(local_data_folder());
  const auto taken = take_folder_for_this_process(local_data_folder());
  const auto folder = open_guard_folder();
  // The lock must be settled before `listen_at`, which would otherwise unlink the running copy's
  // socket.
  if (!taken) {
    ring(doorbell_in(folder));
    return false;
  }
  listen_at(doorbell_in(folder), std::move(on_second_start));
  return true;
}

std::filesystem::path instance_lock() {
  return local_data_folder();
}

}  // namespace pos::platform
