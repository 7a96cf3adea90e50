#include "crypto/compression.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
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

using TOutput = std::optional<std::vector<uint8_t>>;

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

// Grows the output geometrically: a highly compressed value would otherwise
// cost a copy of the whole output per step. Never allocates more than one
// byte beyond `max_length`, so a forged stream cannot exhaust memory.
TOutput ZlibDecompress(std::span<const uint8_t> input, size_t max_length) {
  if (input.empty() || input.size() > kMaxZlibLength) return std::nullopt;
  const size_t limit = std::min(max_length, kMaxZlibLength - 1);
  std::vector<uint8_t> output(std::min(RoundUpToUnit(input.size()), kMaxZlibLength));
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  TStreamGuard<inflateEnd> guard(stream);
  SetBuffers(stream, input, output);
  int result = inflate(&stream, Z_NO_FLUSH);
  // A full output is the only reason to go on; anything else ends the stream.
  while (result == Z_OK && stream.avail_out == 0 && output.size() <= limit) {
    GrowOutput(stream, output, std::min(output.size() * 2, limit + 1));
    result = inflate(&stream, Z_NO_FLUSH);
  }
  if (result != Z_STREAM_END || stream.total_out > max_length) return std::nullopt;
  output.resize(stream.total_out);
  return output;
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

}  // namespace

std::vector<uint8_t> CompressBuffer(std::span<const uint8_t> input, uint8_t level) {
  return OrRaise(TESSIL_COMPRESS, [&]() -> TOutput {
    if (const auto& hook = TDataEngine::Instance().callbacks.compress) return hook(input, level);
    return ZlibCompress(input, level);
  });
}

std::vector<uint8_t> DecompressBuffer(std::span<const uint8_t> input, size_t max_length) {
  return OrRaise(TESSIL_UNCOMPRESS, [&]() -> TOutput {
    const auto& hook = TDataEngine::Instance().callbacks.decompress;
    TOutput output = hook ? TOutput(hook(input)) : ZlibDecompress(input, max_length);
    if (output && output->size() > max_length) return std::nullopt;
    return output;
  });
}

}  // namespace tessil
