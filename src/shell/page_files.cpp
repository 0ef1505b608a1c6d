/*
 * Finds an embedded file by its path and unpacks it with Brotli, and derives a content type from a
 * path's ending.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

#include <algorithm>

#include "base/bytes.h"

namespace pos::shell {

std::optional<std::string> read_page_file(std::string_view path) {
  const auto file = std::ranges::find(kEmbeddedFiles, path, &EmbeddedFile::path);
  if (file == kEmbeddedFiles.end()) return std::nullopt;
  std::string bytes(file->size, '\0');
  // Goes in as the room available and comes back as the number of bytes written.
  auto size = bytes.size();
  const auto result = BrotliDecoderDecompress(file->compressed.size(), unsigned_bytes(file->compressed),
                                              &size, writable_bytes(bytes));
  // An entry that cannot be unpacked, or that needs more room than its recorded size, gives the
  // same answer as an unknown path.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return bytes;
}

const char* content_type_of(std::string_view path) {
  static constexpr std::pair<std::string_view, const char*> kTypes[] = {{".html", "text/html"},
                                                                        {".js", "text/javascript"},
                                                                        {".css", "text/css"},
                                                                        {".svg", "image/svg+xml"},
                                                                        {".png", "image/png"},
                                                                        {".woff", "application/font-woff"},
                                                                        {".woff2", "application/font-woff"}};
  // The comparison respects case, so "/logo.PNG" gets the general type at the end. The order of
  // the table does not matter, because no ending in it is the tail of another.
  for (const auto& [ending, type] : kTypes) {
    if (path.ends_with(ending)) return type;
  }
  return "application/octet-stream";
}

}  // namespace pos::shell
