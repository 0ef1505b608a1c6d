// The operating system's name, settings and well-known folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pos::platform {

// For texts that name the platform.
inline constexpr std::string_view kPlatformName = "Linux";
// This build's entry in the release manifest.
inline constexpr std::string_view kUpdateTarget = "linux-x86_64";

// None when the variable is unset or not valid Unicode.
std::optional<std::string> environment_variable(const char* name);

// The user's own folder, if there is one.
std::optional<std::filesystem::path> user_profile_folder();

// This program's folders for data and for settings. They may not exist yet.
std::filesystem::path local_data_folder();
std::filesystem::path settings_folder();

}  // namespace pos::platform
