/*
 * Checks thumbnails from end to end: files in each format go through make_product_thumbnail, and
 * the result is decoded again to compare its size and colour. Damaged, oversized and foreign input
 * must fail.
 */
#include "catalog/images/thumbnail.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/testing.h"
#include "catalog/images/codecs.h"

namespace pos::catalog {
namespace {

// Both are 16 by 8 pixels of the colour (200, 40, 40).
constexpr std::string_view kJpeg =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQ"
    "ERMUFRUVDA8XGBYUGBIUFRT/2wBDAQMEBAUEBQkFBQkUDQsNFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU"
    "FBQUFBQUFBQUFBQUFBT/wAARCAAIABADAREAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAf/xAAUEAEAAAAAAAAAAAAA"
    "AAAAAAAA/8QAFgEBAQEAAAAAAAAAAAAAAAAAAAcI/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AiibtqgP/"
    "2Q==";
constexpr std::string_view kWebp = "UklGRh4AAABXRUJQVlA4TBEAAAAvD8ABAAdQlCIXpf+BiOh/AAA=";

// Made with encode_png, so the tests cover the encoder as well as the decoder.
std::string red_png(std::size_t width, std::size_t height) {
  Image image{width, height};
  for (std::size_t pixel = 0; pixel < width * height; ++pixel)
    image.pixels.insert(image.pixels.end(), {200, 40, 40, 255});
  return encode_png(image);
}

TEST(Thumbnail, FitsEachFormatIntoTheBox) {
  // Covers halving, a side that would otherwise round to 0, and the enlarging of the two 16 by 8
  // pictures tenfold.
  const std::tuple<std::string, std::size_t, std::size_t> cases[] = {{red_png(320, 80), 160, 40},
                                                                     {red_png(1, 900), 1, 160},
                                                                     {*base64_decode(kJpeg), 160, 80},
                                                                     {*base64_decode(kWebp), 160, 80}};
  for (const auto& [bytes, width, height] : cases) {
    const auto thumbnail = decode_image(make_product_thumbnail(bytes));
    EXPECT_EQ(std::pair(thumbnail.width, thumbnail.height), std::pair(width, height));
    // The tolerance is for JPEG, which does not keep colours exactly.
    EXPECT_NEAR(thumbnail.pixels[0], 200, 3);
    EXPECT_NEAR(thumbnail.pixels[2], 40, 3);
    EXPECT_EQ(thumbnail.pixels[3], 255);
  }
}

TEST(Thumbnail, RefusesWhatIsDamagedTooLargeOrOfAnotherFormat) {
  for (const auto& whole : {red_png(16, 8), *base64_decode(kJpeg), *base64_decode(kWebp)}) {
    // The first 24 bytes keep the signature, so the matching decoder is chosen and it, not the
    // format check, reports the failure.
    EXPECT_EQ(failure_of([&] { make_product_thumbnail(whole.substr(0, 24)); }), "The image is damaged");
  }
  // One pixel over the longest side allowed. The encoder has no such limit, so the refusal comes
  // from decoding.
  EXPECT_EQ(failure_of([] { make_product_thumbnail(red_png(8193, 1)); }), "The image is too large");
  EXPECT_NE(failure_of([] { make_product_thumbnail("GIF89a"); }), "");
}

}  // namespace
}  // namespace pos::catalog
