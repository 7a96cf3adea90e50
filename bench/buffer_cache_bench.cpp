// The buffer cache against its references, in one run: a cache hit
// (GetBuffer + ReleaseBuffer of a cached buffer) beside a hash-table lookup,
// and a sequential read of a 100 MB file through the cache with read-ahead
// beside a plain pread loop over the same file in the same chunk size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/engine/buffers/test_buffered_file.h"

namespace tessil {
namespace {

constexpr uint32_t kBufferSize = 4096;
constexpr uint32_t kReadAhead = 32;
constexpr int32_t kCacheBuffers = 64;
// 100 << 20 is 104,857,600 bytes, so the next line gives 104,857,600 / 4096 = 25,600 buffers.
constexpr uint64_t kFileBytes = 100ull << 20;
constexpr uint32_t kBufferCount = kFileBytes / kBufferSize;

std::string FilePath() {
  return (std::filesystem::temp_directory_path() / "tessil-cache-bench.tst").string();
}

// Writes the 100 MB file once, through the cache itself.
void CreateFile() {
  TFakeTable table;
  TTestFile file(table, FilePath(), kCacheBuffers, false, kBufferSize, kReadAhead);
  file.CreateNew();
  // Buffers are numbered from 1. Each is filled with its number cut to a byte, so buffer 300 holds
  // 44.
  for (uint32_t number = 1; number <= kBufferCount; ++number) {
    TBuffer* buffer = file.GetBuffer(nullptr, 0, number);
    TTestFile::Fill(*buffer, static_cast<uint8_t>(number));
    file.ReleaseBuffer(buffer);
  }
  // Dirty buffers go to disk before the header is written, so the file is complete when the next
  // benchmark opens it.
  file.FlushBuffers(false);
  file.WriteHeader(true);
}

void CacheHit(benchmark::State& state) {
  TFakeTable table;
  TTestFile file(table, "bench-hit", kCacheBuffers, true, kBufferSize, kReadAhead);
  file.Create();
  // Exactly as many buffers as the cache holds are appended, so the loop below revisits only
  // buffers that can stay cached.
  file.AppendFilled(kCacheBuffers);
  uint32_t number = 1;
  for (auto _ : state) {
    TBuffer* buffer = file.GetBuffer(nullptr, 0, number);
    benchmark::DoNotOptimize(buffer->Data());
    file.ReleaseBuffer(buffer);
    // Cycles 1 to 64 and back: 64 % 64 + 1 = 1 and 63 % 64 + 1 = 64.
    number = number % kCacheBuffers + 1;
  }
  file.Close();
  file.Delete();
}

void HashLookup(benchmark::State& state) {
  std::unordered_map<uint32_t, std::unique_ptr<uint8_t[]>> buffers;
  for (uint32_t number = 1; number <= kCacheBuffers; ++number) {
    buffers[number] = std::make_unique<uint8_t[]>(kBufferSize);
  }
  uint32_t number = 1;
  for (auto _ : state) {
    // Every number from 1 to 64 is a key, so find never returns end() here.
    benchmark::DoNotOptimize(buffers.find(number)->second.get());
    number = number % kCacheBuffers + 1;
  }
}

void SequentialCached(benchmark::State& state) {
  TFakeTable table;
  TTestFile file(table, FilePath(), kCacheBuffers, false, kBufferSize, kReadAhead);
  file.OpenShared(true);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t number = 1; number <= kBufferCount; ++number) {
      // The forward direction tells the cache that reads run ahead, so it can load kReadAhead
      // buffers at a time.
      TBuffer* buffer = file.GetBuffer(nullptr, 0, number, true, TReadDirection::kForward);
      sum += buffer->Data()[0];
      file.ReleaseBuffer(buffer);
    }
    benchmark::DoNotOptimize(sum);
  }
  // Each iteration reads the whole file, so bytes equal iterations times 104,857,600.
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void SequentialPread(benchmark::State& state) {
  const int fd = open(FilePath().c_str(), O_RDONLY);
  std::vector<uint8_t> chunk(kReadAhead * kBufferSize);
  for (auto _ : state) {
    uint64_t sum = 0;
    // Data starts after the header, and steps are 32 * 4096 = 131,072 bytes, so one pass takes 800
    // reads.
    for (uint64_t offset = kFileHeaderSize; offset < kFileHeaderSize + kFileBytes;
         offset += chunk.size()) {
      const ssize_t read = pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
      // Only the first byte of each 4096-byte buffer is summed, matching the Data()[0] read on the
      // cached side.
      for (ssize_t at = 0; at < read; at += kBufferSize)
        sum += chunk[at];
    }
    benchmark::DoNotOptimize(sum);
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  // The file must exist before either sequential benchmark runs, and it is removed only after the
  // ratios are printed.
  CreateFile();
  benchmark::RegisterBenchmark("cache_hit/tessil", CacheHit);
  benchmark::RegisterBenchmark("cache_hit/hash_map", HashLookup);
  benchmark::RegisterBenchmark("sequential_100mb/tessil", SequentialCached)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("sequential_100mb/pread", SequentialPread)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("cache hit vs hash-table lookup", "cache_hit/tessil", "cache_hit/hash_map");
  reporter.PrintRatio("sequential 100 MB read vs pread loop", "sequential_100mb/tessil",
                      "sequential_100mb/pread", 1.5);
  std::filesystem::remove(FilePath());
  return 0;
}
