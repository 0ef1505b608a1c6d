#include "updates/install.h"

#include "api/request.h"
#include "auth/session.h"
#include "journal/runtime_record.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/single_instance.h"
#include "updates/download.h"

namespace pos::updates {
namespace {

// A staged release that no longer verifies, or that the manifest no longer offers, can never be installed.
// Dropping it lets the operator check again at once, as the refusal asks.
[[noreturn]] void refuse_staged_update(Updater& updater, const std::string& refusal) {
  drop_staged_update();
  set_update_status(updater, {.phase = "error", .message = refusal});
  throw Error(refusal);
}

template <class Step>
auto or_refuse_staged_update(Updater& updater, Step step) {
  try {
    return step();
  } catch (const Error& error) {
    refuse_staged_update(updater, error.what());
  }
}

// A check that fails in another way leaves the staged release as it is: the host may answer again.
std::optional<OfferedRelease> offered_release(Updater& updater) {
  try {
    return check_for_update(updater);
  } catch (const ReleaseWithdrawn&) {
    return std::nullopt;
  }
}

void require_still_offered(Updater& updater, const Staged& staged) {
  const auto offered = offered_release(updater);
  if (!offered) refuse_staged_update(updater, "Release is no longer available. Check for updates again.");
  if (offered->version != staged.version || offered->signature != staged.artifact.signature ||
      offered->download_url != staged.artifact.url) {
    refuse_staged_update(updater, "Release changed; download and approve the new update");
  }
}

// The new program starts at the sign-in. Without the cloud only a remembered device can be signed in to (or
// the demonstration, or a counter on which nobody has signed in yet), so an update that would leave a counter
// unable to sell waits for the cloud, and the old program goes on selling meanwhile.
void require_sign_in_after_restart(const AppState& state) {
  const auto session = [&] {
    auto db = db::open_db(state.db_path);
    return auth::read_session(db);
  }();
  if (!session || session->merchant_id == auth::kDemoMerchantId) return;
  if (session->has_offline_verifier && !session->live_rejected_at) return;
  require(
      api::cloud_answers(state),
      "POS cannot reach the cloud, and after the update the cashier could sign in again only online. Keep "
      "selling, and install the update once the cloud is back.");
}

void settle_database(const std::filesystem::path& file) {
  auto db = db::open_connection(file);
  const auto record = journal::read_runtime_state_entry(db, journal::kCurrentRecord).value_or(Json());
  require(!journal::has_unsold_lines(db, record["currentSale"]),
          "Complete or hold the current sale before installing an update.");
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// What runs is a fresh copy of the bytes that were verified, whatever has become of the staged file since.
// It waits for this program's lock before it starts the new one.
void start_installer(std::string_view bytes) {
  const auto folder = update_dir();
  const auto installer = folder / kStartedInstaller;
  platform::remove_file(installer);
  write_update_file(installer, bytes);
  platform::start_program(installer, {"--restart-after", platform::instance_lock().string()},
                          folder / kInstallerLog);
}

void install_verified_update(Updater& updater, std::string_view bytes, const Staged& staged) {
  auto hold = required(db::ExclusiveHold::try_take(),
                       "A database/sync operation is active. Wait and try installing again.");
  settle_database(updater.state.db_path);
  set_update_status(updater, {"installing", staged.version, bytes.size(), bytes.size(), "Installing update"});
  try {
    start_installer(bytes);
  } catch (const Error&) {
    set_update_status(updater, ready_status(staged));
    throw;
  }
  hold.keep_closed();
}

}  // namespace

void install_update(Updater& updater, bool approved) {
  require(approved, "Installation requires permission");
  const UpdateOperation operation(updater);
  const auto staged = or_refuse_staged_update(updater, [&] { return load_staged_update(updater.channel); });
  require_still_offered(updater, required(staged, "No verified update is ready"));
  require_sign_in_after_restart(updater.state);
  const auto bytes =
      or_refuse_staged_update(updater, [&] { return read_staged_installer(updater.channel, *staged); });
  install_verified_update(updater, bytes, *staged);
  updater.state.host.request_exit();
}

}  // namespace pos::updates
