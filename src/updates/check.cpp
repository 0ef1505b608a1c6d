#include "updates/check.h"

#include <fmt/core.h>

#include "updates/download.h"

namespace pos::updates {
namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::seconds kRetryStep{5};

std::optional<Staged> usable_staged_update(const Channel& channel) {
  try {
    return load_staged_update(channel);
  } catch (const Error&) {
    return std::nullopt;  // a damaged copy is downloaded again
  }
}

bool is_same_installer(const Staged& a, const Staged& b) {
  return a.version == b.version && a.artifact.signature == b.artifact.signature &&
         a.artifact.sha256 == b.artifact.sha256 && a.artifact.size_bytes == b.artifact.size_bytes;
}

void download_and_stage(Updater& updater, const Staged& release) {
  std::string last_error;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) {
      const auto notice = fmt::format("Download interrupted; retry {} of 3", attempt);
      set_update_status(updater, downloading_status(release, 0, notice));
      updater.wait(kRetryStep * (attempt - 1));
    }
    set_update_status(updater, downloading_status(release, 0));
    try {
      return stage_update(updater.channel, download_update(updater, release), release);
    } catch (const Error& error) {
      last_error = error.what();
    }
  }
  throw Error(fmt::format("Download failed after 3 attempts: {}. You can retry later.", last_error));
}

struct Answer {
  std::optional<OfferedRelease> offered;
  bool withdrawn = false;
};

// A release that the manifest no longer offers is never offered at a later start either. A build without a
// key reads no manifest, and leaves alone what another build staged. A withdrawn release is an answer of the
// host, not a failure: the next check comes at the usual time.
Answer offered_or_drop_staged(Updater& updater) {
  try {
    auto offered = check_for_update(updater);
    if (!offered && !updater.channel.public_key.empty()) drop_staged_update();
    return {std::move(offered)};
  } catch (const ReleaseWithdrawn&) {
    drop_staged_update();
    return {.withdrawn = true};
  }
}

UpdateStatus stage_newest_release(Updater& updater) {
  const auto [offered, withdrawn] = offered_or_drop_staged(updater);
  if (withdrawn)
    return {.phase = "current", .message = "The release is no longer offered. POS is up to date."};
  if (!offered) return {.phase = "current", .message = "POS is up to date"};
  const Staged release{offered->version, artifact_of(updater.channel, *offered)};
  update_dir();  // without the folder, trying three times is of no use

  const auto staged = usable_staged_update(updater.channel);
  if (!staged || !is_same_installer(*staged, release)) {
    download_and_stage(updater, release);
  } else if (staged->artifact.url != release.artifact.url) {
    write_staged_record(release);  // installing compares the address with the manifest's
  }
  return ready_status(release);
}

}  // namespace

UpdateStatus check_update(Updater& updater) {
  const UpdateOperation operation(updater);
  set_update_status(updater, {.phase = "checking", .message = "Checking for updates"});
  try {
    return set_update_status(updater, stage_newest_release(updater));
  } catch (const std::exception& failure) {
    set_update_status(updater, {.phase = "error", .message = failure.what()});
    throw;
  }
}

}  // namespace pos::updates
