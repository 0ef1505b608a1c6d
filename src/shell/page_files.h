// The page's files, which are part of the program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pos::shell {

struct EmbeddedFile {
  std::string_view path;
  std::size_t size;
  std::string_view compressed;
};

extern const std::span<const EmbeddedFile> kEmbeddedFiles;

// The file at exactly this path, such as "/index.html".
std::optional<std::string> read_page_file(std::string_view path);

const char* content_type_of(std::string_view path);

}  // namespace pos::shell
