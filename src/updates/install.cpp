#include "updates/install.h"

#include "journal/runtime_record.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/single_instance.h"
#include "updates/download.h"

namespace pos::updates {
namespace {

void require_still_offered(Updater& updater, const Staged& staged) {
  const auto offered =
      required(check_for_update(updater), "Release is no longer available. Check for updates again.");
  require(offered.version == staged.version && offered.signature == staged.artifact.signature &&
              offered.download_url == staged.artifact.url,
          "Release changed; download and approve the new update");
}

void settle_database(const std::filesystem::path& file) {
  auto db = db::open_connection(file);
  const auto record = journal::read_runtime_state_entry(db, journal::kCurrentRecord).value_or(Json());
  require(!journal::has_lines(record["currentSale"]),
          "Complete or hold the current sale before installing an update.");
  db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// What runs is a fresh copy of the bytes that were verified, whatever has become of the staged file since.
// It waits for this program's lock before it starts the new one.
void start_installer(std::string_view bytes) {
  const auto folder = update_dir();
  const auto installer = folder / "installer.run";
  platform::remove_file(installer);
  write_update_file(installer, bytes);
  platform::start_program(installer, {"--restart-after", platform::instance_lock_file().string()},
                          folder / "installer.log");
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
  const auto staged = required(load_staged_update(updater.channel), "No verified update is ready");
  require_still_offered(updater, staged);
  install_verified_update(updater, read_staged_installer(updater.channel, staged), staged);
  updater.state.host.request_exit();
}

}  // namespace pos::updates
