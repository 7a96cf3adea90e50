// Blowfish CBC and MD5 of the engine side by side with OpenSSL's, on the same
// buffers in the same run. Every record of an encrypted table passes through
// the cipher and every record hash through MD5, so both should stay within
// kTargetRatio of the reference. Prints one ratio line per pair at the end.
#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <openssl/md5.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "crypto/engine_cipher.h"
#include "crypto/md5.h"

namespace tessil {
namespace {

constexpr size_t kBufferSize = 4096;  // a typical index page or several records
constexpr size_t kSmallSize = 64;     // a short record hashed on its own
constexpr double kTargetRatio = 1.25;
constexpr const char* kPassword = "plumbo";

std::vector<uint8_t> TestBuffer(size_t size) {
  std::vector<uint8_t> buffer(size);
  for (size_t i = 0; i < size; ++i)
    buffer[i] = static_cast<uint8_t>(i * 31 + 7);
  return buffer;
}

BF_KEY ReferenceKey() {
  const TMD5Digest digest = MD5(kPassword);
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(digest.size()), digest.data());
  return key;
}

// Each buffer is its own run from the zero vector, as the engine runs them.
void ReferenceCbc(const BF_KEY& key, uint8_t* buffer, size_t length, int direction) {
  unsigned char iv[kBlowfishBlockSize] = {};
  BF_cbc_encrypt(buffer, buffer, static_cast<long>(length), &key, iv, direction);
}

void BlowfishTessil(benchmark::State& state, bool encrypt) {
  auto context = CryptoInit(MD5(kPassword));
  std::vector<uint8_t> buffer = TestBuffer(kBufferSize);
  for (auto _ : state) {
    if (encrypt) {
      EncryptBuffer(*context, buffer.data(), buffer.size());
    } else {
      DecryptBuffer(*context, buffer.data(), buffer.size());
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferSize));
}

void BlowfishOpenSSL(benchmark::State& state, bool encrypt) {
  const BF_KEY key = ReferenceKey();
  std::vector<uint8_t> buffer = TestBuffer(kBufferSize);
  for (auto _ : state) {
    ReferenceCbc(key, buffer.data(), buffer.size(), encrypt ? BF_ENCRYPT : BF_DECRYPT);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferSize));
}

void MD5Tessil(benchmark::State& state, size_t size) {
  const std::vector<uint8_t> buffer = TestBuffer(size);
  for (auto _ : state)
    benchmark::DoNotOptimize(MD5(buffer.data(), buffer.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void MD5OpenSSL(benchmark::State& state, size_t size) {
  const std::vector<uint8_t> buffer = TestBuffer(size);
  unsigned char digest[MD5_DIGEST_LENGTH];
  for (auto _ : state) {
    ::MD5(buffer.data(), buffer.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Both sides must compute the same bytes, or the comparison means nothing.
bool SameResults() {
  const BF_KEY key = ReferenceKey();
  auto context = CryptoInit(MD5(kPassword));
  std::vector<uint8_t> ours = TestBuffer(kBufferSize);
  std::vector<uint8_t> theirs = ours;
  EncryptBuffer(*context, ours.data(), ours.size());
  ReferenceCbc(key, theirs.data(), theirs.size(), BF_ENCRYPT);
  const std::vector<uint8_t> data = TestBuffer(kBufferSize);
  unsigned char digest[MD5_DIGEST_LENGTH];
  ::MD5(data.data(), data.size(), digest);
  const TMD5Digest our_digest = MD5(data.data(), data.size());
  return ours == theirs && std::memcmp(digest, our_digest.data(), sizeof(digest)) == 0;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  if (!SameResults()) {
    std::fprintf(stderr, "Our Blowfish CBC or MD5 differs from OpenSSL's; not measuring.\n");
    return 1;
  }
  benchmark::RegisterBenchmark("blowfish_cbc_encrypt/tessil", BlowfishTessil, true);
  benchmark::RegisterBenchmark("blowfish_cbc_encrypt/openssl", BlowfishOpenSSL, true);
  benchmark::RegisterBenchmark("blowfish_cbc_decrypt/tessil", BlowfishTessil, false);
  benchmark::RegisterBenchmark("blowfish_cbc_decrypt/openssl", BlowfishOpenSSL, false);
  benchmark::RegisterBenchmark("md5_4k/tessil", MD5Tessil, kBufferSize);
  benchmark::RegisterBenchmark("md5_4k/openssl", MD5OpenSSL, kBufferSize);
  benchmark::RegisterBenchmark("md5_64/tessil", MD5Tessil, kSmallSize);
  benchmark::RegisterBenchmark("md5_64/openssl", MD5OpenSSL, kSmallSize);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("Blowfish CBC encrypt, 4 KB vs OpenSSL", "blowfish_cbc_encrypt/tessil",
                      "blowfish_cbc_encrypt/openssl", kTargetRatio);
  reporter.PrintRatio("Blowfish CBC decrypt, 4 KB vs OpenSSL", "blowfish_cbc_decrypt/tessil",
                      "blowfish_cbc_decrypt/openssl", kTargetRatio);
  reporter.PrintRatio("MD5, 4 KB vs OpenSSL", "md5_4k/tessil", "md5_4k/openssl", kTargetRatio);
  reporter.PrintRatio("MD5, 64 bytes vs OpenSSL", "md5_64/tessil", "md5_64/openssl", kTargetRatio);
  benchmark::Shutdown();
  return 0;
}
