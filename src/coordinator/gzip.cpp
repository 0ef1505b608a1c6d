/*
 * Compresses and expands gzip data through zlib, in pieces of 64 KiB. The writer gathers text and
 * feeds it to one deflate stream, whose output piles up until finish() ends the stream and moves
 * the result out, so finish() comes last and once. Reading inflates the same bytes twice: once to
 * count, once to build the text.
 */
#include "coordinator/gzip.h"

#define ZLIB_CONST
#include <zlib.h>

#include <functional>

#include "base/bytes.h"
#include "base/error.h"

namespace pos::coordinator {
namespace {

// Adding 16 to the window bits makes zlib use a gzip header and trailer instead of its own; both
// directions must agree on it.
constexpr int kGzipWindow = MAX_WBITS + 16;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kPieceBytes = 64 * 1024;

void set_input(z_stream& stream, std::string_view bytes) {
  stream.next_in = unsigned_bytes(bytes);
  stream.avail_in = static_cast<uInt>(bytes.size());
}

void set_output(z_stream& stream, std::string& piece) {
  stream.next_out = writable_bytes(piece);
  stream.avail_out = static_cast<uInt>(piece.size());
}

// Hands the text to `take` piece by piece, for as long as that returns true.
void inflate_pieces(std::string_view bytes, const std::function<bool(std::string_view)>& take) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindow) != Z_OK) throw std::bad_alloc();
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> cleanup(&stream, inflateEnd);
  set_input(stream, bytes);
  std::string piece(kPieceBytes, '\0');
  for (int status = Z_OK; status != Z_STREAM_END;) {
    set_output(stream, piece);
    // Input that is empty or cut short ends in Z_BUF_ERROR with no message from zlib, hence the
    // fallback text below.
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END)
      throw Error(stream.msg ? stream.msg : "unexpected end of file");
    if (!take({piece.data(), piece.size() - stream.avail_out})) return;
  }
}

}  // namespace

GzipWriter::GzipWriter() : stream_(std::make_unique<z_stream>()) {
  if (deflateInit2(stream_.get(), Z_BEST_SPEED, Z_DEFLATED, kGzipWindow, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
}

GzipWriter::~GzipWriter() {
  deflateEnd(stream_.get());
}

void GzipWriter::write(std::string_view text) {
  waiting_ += text;
  if (waiting_.size() >= kPieceBytes) compress(Z_NO_FLUSH);
}

std::string GzipWriter::finish() {
  compress(Z_FINISH);
  return std::move(compressed_);
}

void GzipWriter::compress(int flush) {
  set_input(*stream_, waiting_);
  std::string piece(kPieceBytes, '\0');
  // A full piece may mean that more output is pending, so the loop ends only when zlib leaves
  // room. By then it has consumed waiting_, which next_in points into and which must stay
  // unchanged until here.
  do {
    set_output(*stream_, piece);
    deflate(stream_.get(), flush);
    compressed_.append(piece, 0, piece.size() - stream_->avail_out);
  } while (stream_->avail_out == 0);
  waiting_.clear();
}

std::optional<std::string> gunzip(std::string_view bytes, std::size_t max_size) {
  std::size_t size = 0;
  // With a limit of 100000, the first full piece gives 65536 and goes on; a second gives 131072
  // and stops the pass.
  inflate_pieces(bytes, [&](std::string_view piece) { return (size += piece.size()) <= max_size; });
  if (size > max_size) return std::nullopt;

  std::string text;
  text.reserve(size);
  inflate_pieces(bytes, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace pos::coordinator
