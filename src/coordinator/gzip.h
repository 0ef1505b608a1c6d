#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct z_stream_s;

namespace pos::coordinator {

// Compresses text that arrives in pieces, for speed before size.
class GzipWriter {
 public:
  GzipWriter();
  ~GzipWriter();

  void write(std::string_view text);
  std::string finish();

 private:
  void compress(int flush);

  std::unique_ptr<z_stream_s> stream_;
  std::string waiting_;
  std::string compressed_;
};

// The text, or none when it is longer than the limit; finding that out takes no memory. Throws for bytes
// that are cut short or damaged.
std::optional<std::string> gunzip(std::string_view bytes, std::size_t max_size);

}  // namespace pos::coordinator
