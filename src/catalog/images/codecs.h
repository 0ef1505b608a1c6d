#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pos::catalog {

// Rows of red, green, blue and alpha bytes, without padding.
struct Image {
  static constexpr std::size_t kChannels = 4;

  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes a PNG, JPEG or WebP file, recognised by its content. A picture that is too large is refused from
// its header, before any memory is spent on it.
Image decode_image(std::string_view bytes);

std::string encode_png(const Image& image);

}  // namespace pos::catalog
