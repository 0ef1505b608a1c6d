/*
 * Picks the folder of the database file and creates it if needed. A file in the profile folder
 * comes first, then one in the local data folder; with neither, the profile folder is used.
 */
#include "db/location.h"

#include "platform/files.h"
#include "platform/system.h"

namespace pos::db {
namespace {

constexpr const char* kFileName = "brimvale-pos.local.sqlite3";

std::filesystem::path data_folder() {
  const auto local = platform::local_data_folder();
  const auto profile = platform::user_profile_folder();
  if (!profile) return local;
  const auto preferred = *profile / ".brimvale" / "pos-desktop";
  std::error_code ignored;
  // With an error code these checks do not throw: a folder that cannot be examined counts as
  // having no file.
  if (std::filesystem::is_regular_file(preferred / kFileName, ignored)) return preferred;
  return std::filesystem::exists(local / kFileName, ignored) ? local : preferred;
}

}  // namespace

std::filesystem::path database_path() {
  const auto folder = data_folder();
  platform::create_private_folder(folder);
  return folder / kFileName;
}

}  // namespace pos::db
