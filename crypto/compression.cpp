#include "crypto/compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <optional>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
constexpr size_t kAllocationUnit = 256;
// Output estimate for deflate: n + n div 10 + 12, which zlib never exceeds.
constexpr size_t kCompressSlackDivisor = 10;
constexpr size_t kCompressSlack = 12;

// Output is inflated through a window of this many bytes on the stack.
constexpr size_t kInflateWindow = 16 * 1024;

using TOutput = std::optional<std::vector<uint8_t>>;

// What a decompression came to: the output, or none for a damaged stream,
// or none and `too_long` for output beyond the limit.
struct TDecompressed {
  TOutput output;
  bool too_long = false;
};

// zlib counts its buffers in `uInt`.
constexpr size_t kMaxZlibLength = std::numeric_limits<uInt>::max();

// Ends a zlib stream on every path out of its user.
template <int (*End)(z_streamp)>
class TStreamGuard {
 public:
  explicit TStreamGuard(z_stream& stream) : stream_(stream) {}
  ~TStreamGuard() { End(&stream_); }
  TStreamGuard(const TStreamGuard&) = delete;
  TStreamGuard& operator=(const TStreamGuard&) = delete;

 private:
  z_stream& stream_;
};

size_t RoundUpToUnit(size_t length) {
  return (length + kAllocationUnit - 1) / kAllocationUnit * kAllocationUnit;
}

void SetBuffers(z_stream& stream, std::span<const uint8_t> input, std::vector<uint8_t>& output) {
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
}

// Makes room for more output after the bytes produced so far and points the
// stream at it. Requires new_size <= kMaxZlibLength.
void GrowOutput(z_stream& stream, std::vector<uint8_t>& output, size_t new_size) {
  const size_t produced = output.size() - stream.avail_out;
  output.resize(new_size);
  stream.next_out = output.data() + produced;
  stream.avail_out = static_cast<uInt>(output.size() - produced);
}

TOutput ZlibCompress(std::span<const uint8_t> input, uint8_t level) {
  const size_t n = input.size();
  if (n > kMaxZlibLength / 2) return std::nullopt;
  std::vector<uint8_t> output(RoundUpToUnit(n + n / kCompressSlackDivisor + kCompressSlack));
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  TStreamGuard<deflateEnd> guard(stream);
  SetBuffers(stream, input, output);
  int result = deflate(&stream, Z_FINISH);
  while (result == Z_OK) {  // Z_OK with Z_FINISH: out of room
    GrowOutput(stream, output, output.size() + kAllocationUnit);
    result = deflate(&stream, Z_FINISH);
  }
  if (result != Z_STREAM_END) return std::nullopt;
  output.resize(stream.total_out);
  return output;
}

// Inflates `input` through a window of fixed size and hands every piece of
// output to `sink`, which returns false to stop. Returns whether the stream
// ended well and the sink took all of it; nothing grows with the output.
template <typename Sink>
bool Inflate(std::span<const uint8_t> input, Sink sink) {
  if (input.empty() || input.size() > kMaxZlibLength) return false;
  std::array<uint8_t, kInflateWindow> window;  // written by inflate before it is read
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  TStreamGuard<inflateEnd> guard(stream);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = window.data();
    stream.avail_out = static_cast<uInt>(window.size());
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = window.size() - stream.avail_out;
    if (result != Z_OK && result != Z_STREAM_END) return false;
    if (!sink(std::span<const uint8_t>(window.data(), produced))) return false;
    // Z_OK with room left and no input: the stream is cut short.
    if (result == Z_OK && stream.avail_out != 0 && stream.avail_in == 0) return false;
  }
  return true;
}

// Measures the output first, so that it is allocated once at its size and
// never beyond `max_length`: a forged stream cannot make the engine hold
// more than the value it decodes to, nor copies of it.
TDecompressed ZlibDecompress(std::span<const uint8_t> input, size_t max_length) {
  size_t length = 0;
  bool too_long = false;
  const bool whole = Inflate(input, [&](std::span<const uint8_t> piece) {
    length += piece.size();
    too_long = length > max_length;
    return !too_long;
  });
  if (too_long) return {.output = std::nullopt, .too_long = true};
  if (!whole) return {};
  std::vector<uint8_t> output(length);
  size_t at = 0;
  Inflate(input, [&](std::span<const uint8_t> piece) {
    std::copy(piece.begin(), piece.end(), output.begin() + ptrdiff_t(at));
    at += piece.size();
    return true;
  });
  return {.output = std::move(output)};
}

// Runs `work` and turns a refusal or any exception into `error_code`.
template <typename Work>
std::vector<uint8_t> OrRaise(uint16_t error_code, Work work) {
  TOutput output;
  try {
    output = work();
  } catch (const std::exception&) {
    output.reset();
  }
  if (!output) TDataEngine::Instance().RaiseError(error_code);
  return std::move(*output);
}

// The whole output of `input`, through the engine's hook when it is set;
// an exception of the hook becomes a damaged stream.
TDecompressed Decompress(std::span<const uint8_t> input, size_t max_length) {
  const auto& hook = TDataEngine::Instance().callbacks.decompress;
  if (!hook) return ZlibDecompress(input, max_length);
  try {
    std::vector<uint8_t> output = hook(input);
    if (output.size() > max_length) return {.output = std::nullopt, .too_long = true};
    return {.output = std::move(output)};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::vector<uint8_t> CompressBuffer(std::span<const uint8_t> input, uint8_t level) {
  return OrRaise(TESSIL_COMPRESS, [&]() -> TOutput {
    if (const auto& hook = TDataEngine::Instance().callbacks.compress) return hook(input, level);
    return ZlibCompress(input, level);
  });
}

std::vector<uint8_t> DecompressBuffer(std::span<const uint8_t> input, size_t max_length,
                                      uint16_t too_long_code) {
  TDecompressed result;
  try {
    result = Decompress(input, max_length);
  } catch (const std::bad_alloc&) {
    result = {};
  }
  if (result.too_long) TDataEngine::Instance().RaiseError(too_long_code);
  if (!result.output) TDataEngine::Instance().RaiseError(TESSIL_UNCOMPRESS);
  return std::move(*result.output);
}

TValueStart DecompressStart(std::span<const uint8_t> input, size_t length) {
  TValueStart start;
  if (TDataEngine::Instance().callbacks.decompress) {
    std::vector<uint8_t> whole = DecompressBuffer(input);
    start.size = whole.size();
    whole.resize(std::min(length, whole.size()));
    start.first_bytes = std::move(whole);
    return start;
  }
  const bool whole = Inflate(input, [&](std::span<const uint8_t> piece) {
    const size_t kept = std::min(piece.size(), length - start.first_bytes.size());
    start.first_bytes.insert(start.first_bytes.end(), piece.begin(),
                             piece.begin() + ptrdiff_t(kept));
    start.size += piece.size();
    return true;
  });
  if (!whole) TDataEngine::Instance().RaiseError(TESSIL_UNCOMPRESS);
  return start;
}

}  // namespace tessil
