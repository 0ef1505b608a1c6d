// Support for unit tests.
#pragma once

#include <filesystem>
#include <ostream>

#include "base/json.h"
#include "base/uuid.h"

namespace pos {

inline void PrintTo(const Json& value, std::ostream* out) {
  *out << value.dump();
}

inline Json operator""_json(const char* text, std::size_t size) {
  return Json::parse({text, size});
}

// The text of the failure that `work` ends with; empty when it succeeds.
template <class Work>
std::string failure_of(Work work) {
  try {
    work();
  } catch (const Error& error) {
    return error.what();
  }
  return {};
}

// A new folder that is removed with all that it holds.
class TemporaryFolder {
 public:
  TemporaryFolder() { std::filesystem::create_directories(path_); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_ = std::filesystem::temp_directory_path() / ("brimvale-" + new_uuid());
};

}  // namespace pos
