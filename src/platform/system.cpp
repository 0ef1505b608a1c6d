/*
 * Finds the user's folders from environment variables alone, without creating or checking them.
 * Data and settings use their XDG variable first, then a default below `HOME`, with the
 * application id added to either.
 */
#include "platform/system.h"

#include <cstdlib>

#include "base/error.h"
#include "base/settings.h"
#include "base/text.h"

namespace pos::platform {
namespace {

std::optional<std::filesystem::path> folder_named_by(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty or relative value counts as unset.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return value;
}

std::filesystem::path xdg_folder(const char* variable, const char* default_in_home) {
  if (const auto folder = folder_named_by(variable)) return *folder / settings::kApplicationId;
  // `HOME` is needed just here, so its absence does no harm while the XDG variable is set.
  const auto home =
      required(folder_named_by("HOME"), "The home folder is unknown. Set HOME and start again.");
  return home / default_in_home / settings::kApplicationId;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> user_profile_folder() {
  // A value such as `C:\Users` does not start with `/`, so `HOME` is used instead.
  const auto profile = folder_named_by("USERPROFILE");
  return profile ? profile : folder_named_by("HOME");
}

std::filesystem::path local_data_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path settings_folder() {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

}  // namespace pos::platform
