/*
 * Keeps one downloaded installer and the JSON record that describes it in the update folder.
 * Staging verifies the bytes, writes them under a partial name, removes the old record, moves the
 * installer into place and writes the new record last, so a cut at any step leaves no record
 * beside a foreign installer. Loading starts from the record and hands a release out only after
 * its version, size and signature pass.
 */
#include "updates/staging.h"

#include "base/text.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pos::updates {
namespace {

constexpr const char* kPartialRecord = "ready.part";
constexpr const char* kStagedRecord = "ready.json";

}  // namespace

std::filesystem::path update_dir() {
  auto folder = platform::local_data_folder() / "updates";
  platform::create_private_folder(folder);
  return folder;
}

void write_update_file(const std::filesystem::path& file, std::string_view bytes) {
  // Reassigned before each step, so the single handler below can name the step that failed.
  std::string failed_step = "Cannot create update file: ";
  try {
    platform::OutputFile output(file);
    failed_step = "Cannot write update file: ";
    output.write(bytes);
    failed_step = "Cannot flush update file: ";
    output.flush();
  } catch (const Error& error) {
    throw Error(failed_step + error.what());
  }
}

void stage_update(const Channel& channel, std::string_view bytes, const Staged& staged) {
  verify_update(channel, bytes, staged.artifact, staged.version);
  const auto folder = update_dir();
  write_update_file(folder / kPartialInstaller, bytes);
  // Were the old record still here after the installer is replaced, a stop between the two steps
  // would leave it describing the wrong file.
  platform::remove_file(folder / kStagedRecord);
  platform::replace_file(folder / kPartialInstaller, folder / kStagedInstaller);
  write_staged_record(staged);
}

void write_staged_record(const Staged& staged) {
  const auto folder = update_dir();
  platform::write_file(folder / kPartialRecord, to_json_text(staged));
  platform::replace_file(folder / kPartialRecord, folder / kStagedRecord);
}

void remove_partial_update_files() {
  const auto folder = update_dir();
  platform::remove_file(folder / kPartialInstaller);
  platform::remove_file(folder / kPartialRecord);
}

void drop_staged_update() {
  const auto folder = update_dir();
  platform::remove_file(folder / kStagedRecord);
  platform::remove_file(folder / kStagedInstaller);
  remove_partial_update_files();
}

std::optional<std::string> take_installer_report() {
  const auto folder = update_dir();
  if (!std::filesystem::exists(folder / kStartedInstaller)) return std::nullopt;
  // Removed before the log is read, so a report is given once even when reading fails.
  platform::remove_file(folder / kStartedInstaller);
  std::string report;
  for (const auto& line : split(platform::read_file(folder / kInstallerLog, 1 << 20).value_or(""), '\n')) {
    // Later lines overwrite earlier ones: "a\nb\n\n" gives "b", and an empty log gives an empty
    // report.
    if (!is_blank(line)) report = trim(line);
  }
  return report;
}

std::optional<Staged> load_staged_update(const Channel& channel) {
  const auto folder = update_dir();
  const auto text = platform::read_file(folder / kStagedRecord);
  if (!text) return std::nullopt;
  auto staged = from_json<Staged>(Json::parse(*text, Json::RepeatedKeys::kRefuse));
  if (channel.has_outgrown(staged.version)) {
    drop_staged_update();  // installed, or overtaken by a later version
    return std::nullopt;
  }
  // Unlike an outgrown release, one that is merely not wanted keeps its files.
  if (!channel.wants(staged.version)) return std::nullopt;
  require(platform::file_size(folder / kStagedInstaller) == staged.artifact.size_bytes,
          "Cached update is incomplete; check for updates to download again");
  // Called only for its verification, which reads the whole file again; the bytes are dropped.
  read_staged_installer(channel, staged);
  return staged;
}

std::string read_staged_installer(const Channel& channel, const Staged& staged) {
  auto bytes = platform::read_existing_file(update_dir() / kStagedInstaller);
  verify_update(channel, bytes, staged.artifact, staged.version);
  return bytes;
}

}  // namespace pos::updates
