#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pos::updates {

// A semantic version, such as 1.4.0-rc.1+build.7.
struct Version {
  std::array<std::uint64_t, 3> numbers{};
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Takes nothing but the version: no blank, no "v", no leading zero.
  static Version parse(std::string_view text);

  bool operator==(const Version&) const = default;
  // By precedence, with the build metadata as the last tie-break.
  std::strong_ordering operator<=>(const Version& other) const;
};

}  // namespace pos::updates
