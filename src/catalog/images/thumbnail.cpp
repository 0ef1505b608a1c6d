/*
 * Shrinks or enlarges a picture to a small PNG by averaging. The file is decoded, the target sides
 * are worked out from the longer one, and each target pixel becomes the mean of the block of
 * source pixels it covers.
 */
#include "catalog/images/thumbnail.h"

#include <algorithm>
#include <array>

#include "catalog/images/codecs.h"

namespace pos::catalog {
namespace {

constexpr std::size_t kLongerSide = 160;
constexpr std::size_t kAlpha = 3;

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The source pixels, at least one, that a pixel of the scaled side covers.
Span covered_by(std::size_t position, std::size_t scaled_side, std::size_t source_side) {
  // From 320 to 160, position 5 covers 10 and 11. From 16 to 160, it would cover nothing (0 to 0),
  // so the end is raised to 1 and source pixels are repeated.
  const auto begin = position * source_side / scaled_side;
  return {begin, std::max(begin + 1, (position + 1) * source_side / scaled_side)};
}

// Colours are weighted by their opacity, so that what is invisible does not tint the edges.
std::array<std::uint8_t, Image::kChannels> average(const Image& image, Span columns, Span rows) {
  std::array<std::uint64_t, Image::kChannels> sums{};
  for (auto y = rows.begin; y < rows.end; ++y) {
    for (auto x = columns.begin; x < columns.end; ++x) {
      const auto* pixel = &image.pixels[(y * image.width + x) * Image::kChannels];
      for (std::size_t colour = 0; colour < kAlpha; ++colour) sums[colour] += pixel[colour] * pixel[kAlpha];
      sums[kAlpha] += pixel[kAlpha];
    }
  }
  std::array<std::uint8_t, Image::kChannels> result{};
  // A wholly transparent block has no weight to divide by and stays transparent black.
  if (sums[kAlpha] == 0) return result;
  // One opaque pixel of 200 beside an invisible one gives colour 200 and alpha 127.
  for (std::size_t colour = 0; colour < kAlpha; ++colour) result[colour] = sums[colour] / sums[kAlpha];
  result[kAlpha] = sums[kAlpha] / ((rows.end - rows.begin) * (columns.end - columns.begin));
  return result;
}

}  // namespace

std::string make_product_thumbnail(std::string_view bytes) {
  const auto source = decode_image(bytes);
  const auto longer = std::max(source.width, source.height);
  const auto scaled = [&](std::size_t side) {
    // Rounds to nearest: 320 by 80 gives 160 by 40. For 1 by 900 the width would be 0, so it is
    // held at 1.
    return std::max<std::size_t>(1, (side * kLongerSide + longer / 2) / longer);
  };

  Image thumbnail{scaled(source.width), scaled(source.height)};
  for (std::size_t y = 0; y < thumbnail.height; ++y) {
    for (std::size_t x = 0; x < thumbnail.width; ++x) {
      const auto pixel = average(source, covered_by(x, thumbnail.width, source.width),
                                 covered_by(y, thumbnail.height, source.height));
      thumbnail.pixels.insert(thumbnail.pixels.end(), pixel.begin(), pixel.end());
    }
  }
  return encode_png(thumbnail);
}

}  // namespace pos::catalog
