/*
 * Turns PNG, JPEG and WebP files into RGBA pixels, and pixels back into PNG. decode_image picks a
 * decoder by the leading bytes; each decoder reads the dimensions first, has blank_image check
 * them and allocate the buffer, and only then decodes into it. Failures of the three libraries,
 * reported by return value or by a jump, all leave the decoders as Error.
 */
#include "catalog/images/codecs.h"

#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

// This header needs <cstdio> before it.
#include <jpeglib.h>

#include "base/bytes.h"
#include "base/error.h"

namespace pos::catalog {
namespace {

constexpr std::size_t kMaxSide = 8192;
// Binds before the side limit does for large pictures: 8192 by 2048 pixels at four bytes each are
// exactly 64 MiB and pass, while 8192 by 2049 do not.
constexpr std::size_t kMaxDecodedBytes = std::size_t{64} << 20;
constexpr std::string_view kDamaged = "The image is damaged";

Image blank_image(std::size_t width, std::size_t height) {
  require(width > 0 && height > 0, kDamaged);
  // The sides are compared first, which keeps the product small enough not to overflow.
  require(width <= kMaxSide && height <= kMaxSide && width * height * Image::kChannels <= kMaxDecodedBytes,
          "The image is too large");
  return {width, height, std::vector<std::uint8_t>(width * height * Image::kChannels)};
}

Image decode_png(std::string_view bytes) {
  png_image png{.version = PNG_IMAGE_VERSION};
  // Frees the reader's state on every way out, including when blank_image throws between the two
  // library calls.
  const std::unique_ptr<png_image, decltype(&png_image_free)> release(&png, png_image_free);
  require(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) != 0, kDamaged);
  auto image = blank_image(png.width, png.height);
  // Must be set before the read is finished: it makes the library convert any PNG to the four
  // channels the buffer was sized for. The row stride of 0 below means rows without padding.
  png.format = PNG_FORMAT_RGBA;
  require(png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0, kDamaged);
  return image;
}

Image decode_webp(std::string_view bytes) {
  int width = 0;
  int height = 0;
  require(WebPGetInfo(unsigned_bytes(bytes), bytes.size(), &width, &height) != 0, kDamaged);
  auto image = blank_image(width, height);
  const auto stride = static_cast<int>(image.width * Image::kChannels);
  require(WebPDecodeRGBAInto(unsigned_bytes(bytes), bytes.size(), image.pixels.data(), image.pixels.size(),
                             stride) != nullptr,
          kDamaged);
  return image;
}

// An object rather than a function, so that the destructor releases the library's memory after a
// failure too. The library holds pointers to its members, hence no copying.
class JpegDecoder {
 public:
  JpegDecoder() {
    jpeg_.err = jpeg_std_error(&errors_);
    jpeg_.client_data = &failure_;
    // The library's default handler ends the process; this one jumps back into guarded().
    errors_.error_exit = [](j_common_ptr jpeg) {
      std::longjmp(*static_cast<std::jmp_buf*>(jpeg->client_data), 1);
    };
    errors_.output_message = [](j_common_ptr) {};
  }
  JpegDecoder(const JpegDecoder&) = delete;
  ~JpegDecoder() { jpeg_destroy_decompress(&jpeg_); }

  // Works in two guarded stages, with the buffer allocated between them, so that no jump passes
  // over the making of the vector.
  Image decode(std::string_view bytes) {
    guarded([&] {
      jpeg_create_decompress(&jpeg_);
      jpeg_.mem->max_memory_to_use = kMaxDecodedBytes;
      jpeg_mem_src(&jpeg_, unsigned_bytes(bytes), bytes.size());
      jpeg_read_header(&jpeg_, TRUE);
    });
    auto image = blank_image(jpeg_.image_width, jpeg_.image_height);
    guarded([&] {
      // Goes between reading the header, which sets a default, and starting to decompress.
      jpeg_.out_color_space = JCS_EXT_RGBA;
      jpeg_start_decompress(&jpeg_);
      // Each read advances output_scanline, which is what ends the loop.
      while (jpeg_.output_scanline < image.height) {
        auto* row = &image.pixels[jpeg_.output_scanline * image.width * Image::kChannels];
        jpeg_read_scanlines(&jpeg_, &row, 1);
      }
    });
    return image;
  }

 private:
  // The library reports a failure by jumping out, so `calls` must create nothing that needs destroying.
  void guarded(const std::function<void()>& calls) {
    // Set anew for each stage, because a jump target is valid only while the function that set it
    // is still running.
    if (setjmp(failure_) != 0) throw Error(kDamaged);
    calls();
  }

  jpeg_decompress_struct jpeg_{};
  jpeg_error_mgr errors_{};
  std::jmp_buf failure_{};
};

}  // namespace

Image decode_image(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return decode_png(bytes);
  if (bytes.starts_with("\xff\xd8\xff")) return JpegDecoder().decode(bytes);
  // Bytes 4 to 7 hold a length and are not compared. The size check comes first because substr
  // throws when it starts past the end.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return decode_webp(bytes);
  throw Error("The image is not a PNG, JPEG or WebP file");
}

std::string encode_png(const Image& image) {
  png_image png{.version = PNG_IMAGE_VERSION,
                .width = static_cast<png_uint_32>(image.width),
                .height = static_cast<png_uint_32>(image.height),
                .format = PNG_FORMAT_RGBA};
  // An upper bound for the file; the write replaces it with the true size, to which the string is
  // then cut.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  std::string bytes(size, '\0');
  if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr) == 0)
    throw Error(png.message);
  bytes.resize(size);
  return bytes;
}

}  // namespace pos::catalog
