// What the check, the download and the installation share.
#pragma once

#include <atomic>
#include <mutex>

#include "db/app_state.h"
#include "net/http_client.h"
#include "updates/staging.h"

namespace pos::updates {

struct UpdateStatus {
  std::string phase;  // idle, checking, current, downloading, ready, installing or error
  std::string version;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::string message;

  static constexpr auto json() {
    return record("UpdateStatus", field("phase", &UpdateStatus::phase),
                  field("version", &UpdateStatus::version), field("downloaded", &UpdateStatus::downloaded),
                  field("total", &UpdateStatus::total), field("message", &UpdateStatus::message));
  }
};

UpdateStatus ready_status(const Staged& staged);
UpdateStatus downloading_status(const Staged& release, std::uint64_t downloaded,
                                std::string message = "Downloading update");

// The program has one. A test makes its own, with another key, transport and clock.
struct Updater {
  const AppState& state;
  Channel channel;
  // A GET that follows no redirect.
  std::function<void(const net::HttpRequest&, const net::ResponseSink&)> fetch;
  std::function<void(std::chrono::milliseconds)> wait;

  std::mutex status_mutex;
  std::optional<UpdateStatus> update_status_slot;
  std::atomic<bool> update_operation_flag = false;
};

// Keeps the status, tells the page, and returns it.
UpdateStatus set_update_status(Updater& updater, UpdateStatus status);

// The last status. The first call after a start finds it out from the update folder.
UpdateStatus update_status(Updater& updater);

// While one exists, no other check or installation can begin.
class UpdateOperation {
 public:
  explicit UpdateOperation(Updater& updater) : UpdateOperation(updater, std::nothrow) {
    require(taken_, "An update operation is already running");
  }
  // Begins only when no other operation runs; `taken` tells.
  UpdateOperation(Updater& updater, std::nothrow_t)
      : flag_(updater.update_operation_flag), taken_(!flag_.exchange(true)) {}
  UpdateOperation(const UpdateOperation&) = delete;
  ~UpdateOperation() {
    if (taken_) flag_ = false;
  }

  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

}  // namespace pos::updates
