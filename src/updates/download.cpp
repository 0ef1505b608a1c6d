/*
 * Reads the manifest and downloads the installer through the updater's fetch, whose sink takes the
 * response head and then the body in pieces. On both paths the head is judged before bytes are
 * kept, and the size is bounded while they arrive, so a wrong answer ends early by an exception.
 * The installer goes through a file and is verified from what was read back.
 */
#include "updates/download.h"

#include <fmt/core.h>

#include "base/debug_log.h"
#include "platform/files.h"

namespace pos::updates {
namespace {

using namespace std::chrono_literals;

constexpr auto kManifestTimeout = 90s;
constexpr auto kDownloadTimeout = 300s;
constexpr auto kProgressInterval = 200ms;
// 1,048,576 bytes, because the manifest is gathered in memory.
constexpr std::size_t kMaxManifestBytes = 1 << 20;

std::string status_text(const net::HttpResponse& head) {
  return fmt::format("The update server answered with status {}", head.status);
}

void require_success(const net::HttpResponse& head) {
  if (head.status >= 400 && head.status <= 599) throw Error(status_text(head));
  require(head.ok(), "Unexpected download redirect");
}

// Any other failure may pass, so it says nothing about the release.
void require_manifest(const net::HttpResponse& head) {
  // Must come before require_success, which would turn a 404 into a plain Error that callers
  // cannot tell from a passing failure.
  if (head.status == 404 || head.status == 410) throw ReleaseWithdrawn(status_text(head));
  require_success(head);
}

std::optional<OfferedRelease> fetch_offer(Updater& updater) {
  // Without a key no request is made, and the answer is the same as for nothing newer.
  if (updater.channel.public_key.empty()) return std::nullopt;
  std::string manifest;
  const auto keep = [&](std::string_view piece) {
    manifest += piece;
    require(manifest.size() <= kMaxManifestBytes, "The release manifest is too large");
  };
  updater.fetch({.url = updater.channel.manifest_url(), .timeout = kManifestTimeout},
                {require_manifest, keep});
  return read_manifest(updater.channel, manifest);
}

void log_check_result(bool success, const Json& available) {
  write_debug_entry("update.check.result", Json::object({{"success", success}, {"available", available}}));
}

// Writes the installer to its file as it arrives, never more than the manifest declared.
class Download {
 public:
  // Keeps references only, so all three arguments must outlive the object.
  Download(Updater& updater, const Staged& release, const std::optional<ApiTrace>& trace)
      : updater_(updater), release_(release), trace_(trace) {}

  void save_as(const std::filesystem::path& file) {
    // Opened only once the head has passed, so a refused answer writes no file.
    std::optional<platform::OutputFile> output;
    const auto on_head = [&](const net::HttpResponse& head) {
      check_head(head);
      output.emplace(file);
    };
    const auto on_body = [&](std::string_view piece) {
      received_ += piece.size();
      // Counted before writing: with 1000 bytes declared and 900 received, a piece of 200 is
      // refused whole.
      require(received_ <= release_.artifact.size_bytes, "Installer exceeds declared file size");
      output->write(piece);
      report_progress();
    };
    updater_.fetch({.url = release_.artifact.url, .timeout = kDownloadTimeout}, {on_head, on_body});
    // A body that ends early breaks no rule in on_body, so the shortfall shows only here.
    require(received_ == release_.artifact.size_bytes, "Incomplete installer download");
    output->flush();
  }

 private:
  void check_head(const net::HttpResponse& head) const {
    log_api_response(trace_, head.status, Json::object({{"contentLength", head.content_length}}));
    require_success(head);
    // A head without a length passes; the count of received bytes then decides alone.
    require(!head.content_length || head.content_length == release_.artifact.size_bytes,
            "Installer Content-Length does not match manifest");
  }

  void report_progress() {
    // The first piece reports at once because no stopwatch exists yet; later ones report only when
    // 200 ms have gone by, so the last piece may go unreported.
    if (since_report_ && since_report_->elapsed() < kProgressInterval) return;
    set_update_status(updater_, downloading_status(release_, received_));
    since_report_ = Stopwatch();
  }

  Updater& updater_;
  const Staged& release_;
  const std::optional<ApiTrace>& trace_;
  std::uint64_t received_ = 0;
  std::optional<Stopwatch> since_report_;
};

}  // namespace

std::optional<OfferedRelease> check_for_update(Updater& updater) {
  write_debug_entry("update.check.request", Json::object({{"endpoint", updater.channel.manifest_url()}}));
  try {
    auto release = fetch_offer(updater);
    log_check_result(true, release ? Json(release->version) : Json());
    return release;
  } catch (const Error&) {
    log_check_result(false, nullptr);
    // Rethrown as it is, so that callers can still catch ReleaseWithdrawn by its type.
    throw;
  }
}

std::string download_update(Updater& updater, const Staged& release) {
  const auto trace = log_api_request("DOWNLOAD", release.artifact.url, nullptr);
  const auto file = update_dir() / kPartialInstaller;
  try {
    Download(updater, release, trace).save_as(file);
    // Verifies the bytes as the disk returned them, which also covers a fault in writing.
    auto bytes = platform::read_existing_file(file);
    verify_update(updater.channel, bytes, release.artifact, release.version);
    return bytes;
  } catch (const Error&) {
    log_api_error(trace, "download-or-validation");
    std::error_code ignored;
    // The error code keeps a failed removal from replacing the error that is being rethrown.
    std::filesystem::remove(file, ignored);
    throw;
  }
}

}  // namespace pos::updates
