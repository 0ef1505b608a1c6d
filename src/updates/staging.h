// The update folder. A record that lies in it always describes the installer beside it.
#pragma once

#include <filesystem>

#include "updates/release.h"

namespace pos::updates {

inline constexpr const char* kPartialInstaller = "installer.part";
inline constexpr const char* kStagedInstaller = "installer.bin";
inline constexpr const char* kStartedInstaller = "installer.run";  // until the program starts again
inline constexpr const char* kInstallerLog = "installer.log";

struct Staged {
  std::string version;
  Artifact artifact;

  static constexpr auto json() {
    return record("Staged", field("version", &Staged::version), field("artifact", &Staged::artifact));
  }
};

// The folder, created if it is missing.
std::filesystem::path update_dir();

// Returns once the bytes are on the disk.
void write_update_file(const std::filesystem::path& file, std::string_view bytes);

// Verifies the installer and puts it in the place of whatever was staged.
void stage_update(const Channel& channel, std::string_view bytes, const Staged& staged);

// Replaces the record alone, in one step.
void write_staged_record(const Staged& staged);

// Forgets the staged release, its record first, and whatever a cut download or staging left.
void drop_staged_update();

// Removes what a download or a staging left when the program ended in its midst.
void remove_partial_update_files();

// The last line that the installer wrote, once after it was started; nothing when none was started since.
std::optional<std::string> take_installer_report();

// The staged release, verified afresh; none unless it is newer than the running program. A release that the
// program has outgrown is removed.
std::optional<Staged> load_staged_update(const Channel& channel);

// The staged installer's bytes, verified.
std::string read_staged_installer(const Channel& channel, const Staged& staged);

}  // namespace pos::updates
