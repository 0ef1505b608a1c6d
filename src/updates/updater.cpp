#include "updates/updater.h"

namespace pos::updates {
namespace {

UpdateStatus announce(const Updater& updater, UpdateStatus status) {
  updater.state.host.emit("pos-update-progress", to_json(status));
  return status;
}

// An installer that ran and left the staged release newer than the program did not install it. Only
// this error names a version.
UpdateStatus restore_update_status(Updater& updater) {
  const auto& channel = updater.channel;
  try {
    // What a download cut by the end of the program left goes, unless a check is already writing it again.
    if (const UpdateOperation operation(updater, std::nothrow); operation.taken())
      remove_partial_update_files();
    const auto staged = load_staged_update(channel);
    const auto report = take_installer_report();
    if (!staged) return {.phase = "idle"};
    if (!report) return ready_status(*staged);
    const auto cause = report->empty() ? "" : ": " + *report;
    return {.phase = "error",
            .version = staged->version,
            .message = "Update " + staged->version + " was not installed" + cause};
  } catch (const Error& error) {
    return {.phase = "error", .message = error.what()};
  }
}

}  // namespace

UpdateStatus ready_status(const Staged& staged) {
  const auto size = staged.artifact.size_bytes;
  return {"ready", staged.version, size, size, "Update downloaded and verified"};
}

UpdateStatus downloading_status(const Staged& release, std::uint64_t downloaded, std::string message) {
  return {"downloading", release.version, downloaded, release.artifact.size_bytes, std::move(message)};
}

UpdateStatus set_update_status(Updater& updater, UpdateStatus status) {
  std::unique_lock lock(updater.status_mutex);
  updater.update_status_slot = status;
  lock.unlock();
  return announce(updater, std::move(status));
}

UpdateStatus update_status(Updater& updater) {
  std::unique_lock lock(updater.status_mutex);
  if (updater.update_status_slot) return *updater.update_status_slot;
  lock.unlock();
  auto restored = restore_update_status(updater);

  lock.lock();
  if (updater.update_status_slot) return *updater.update_status_slot;  // a check began meanwhile
  updater.update_status_slot = restored;
  lock.unlock();
  return announce(updater, std::move(restored));
}

}  // namespace pos::updates
