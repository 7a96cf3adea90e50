// The copy operations of TEngineFile: whole-file copies, compressed or not,
// into a new file or into a stream (a backup), and back.
#include <mutex>
#include <optional>
#include <vector>

#include "consts/error_codes.h"
#include "crypto/compressed_copy_format.h"
#include "crypto/compressed_copy_reader.h"
#include "crypto/compressed_copy_writer.h"
#include "engine/core/data_engine.h"
#include "engine/files/engine_file.h"

namespace tessil {
namespace {

// Reads an engine file from its position on, counting the bytes consumed.
class TFileSource : public TByteSource {
 public:
  explicit TFileSource(TEngineFile& file) : file_(file) {}
  // Short reads are allowed, so at the end of the file this returns 0 and does not raise. The
  // count feeds Consumed.
  size_t Read(std::span<uint8_t> buffer) override {
    const int32_t read = file_.ReadBytes(buffer.data(), static_cast<int32_t>(buffer.size()), true);
    consumed_ += static_cast<uint64_t>(read);
    return static_cast<size_t>(read);
  }
  // Steps the file back over bytes that were read but not used and takes them off the count, so
  // Consumed reports only the bytes the reader kept.
  void Rewind(size_t count) override {
    file_.Seek(TSeekOrigin::kCurrent, -static_cast<int64_t>(count));
    consumed_ -= count;
  }
  uint64_t Consumed() const { return consumed_; }

 private:
  TEngineFile& file_;
  uint64_t consumed_ = 0;
};

class TFileSink : public TByteSink {
 public:
  explicit TFileSink(TEngineFile& file) : file_(file) {}
  // WriteBytes raises on a short write, so the writer never goes on after a partial one.
  void Write(std::span<const uint8_t> data) override {
    file_.WriteBytes(data.data(), static_cast<int32_t>(data.size()));
  }

 private:
  TEngineFile& file_;
};

// A copy inside a stream that ends before its size was read back is cut
// short: 9217 naming the stream, so that a damaged backup never passes for
// a sound one.
void RequireWholeCopy(const TEngineFile& source, uint64_t done, uint64_t size) {
  if (done != size) {
    TDataEngine::Instance().RaiseError(TESSIL_READERR, {.table = source.FileName()});
  }
}

}  // namespace

void TEngineFile::WriteCopy(TEngineFile& target, uint8_t level, int progress_step,
                            const TProgressCallback& progress) {
  // std::scoped_lock takes both recursive guards without deadlock, so no other user of either file
  // can move its position between the Seeks below and the reads and writes.
  std::scoped_lock access(AccessGuard(), target.AccessGuard());
  TFileSink sink(target);
  TCompressedCopyWriter writer(sink, level);
  // Taken before rewinding. The whole file is copied, whatever this handle's position was.
  const auto total = static_cast<uint64_t>(Size());
  TProgressReporter reporter(progress, file_name_, progress_step);
  reporter.Start();
  Seek(TSeekOrigin::kBegin, 0);
  std::vector<uint8_t> chunk(kCopyChunkSize);
  uint64_t done = 0;
  for (;;) {
    const int32_t read = ReadBytes(chunk.data(), static_cast<int32_t>(chunk.size()), true);
    // Reads allow short counts, so 0 means nothing is left.
    if (read == 0) break;
    writer.Write(std::span(chunk.data(), static_cast<size_t>(read)));
    done += static_cast<uint64_t>(read);
    reporter.Advance(done, total);
  }
  reporter.Finish();
}

void TEngineFile::CopyToFile(const std::string& target_name, uint8_t level, int progress_step,
                             const TProgressCallback& progress) {
  TEngineFile target;
  target.SetFileName(target_name);
  // Uses the same registry as this file, so a memory file is copied into a memory file.
  target.SetInMemory(in_memory_);
  // With the default kEmpty, CreateNew empties a target of that name that already exists.
  target.CreateNew();
  WriteCopy(target, level, progress_step, progress);
  target.Close();
}

void TEngineFile::AppendToStream(TEngineFile& target, uint8_t level, int progress_step,
                                 const TProgressCallback& progress) {
  // The target is not rewound. The copy lands at its current position and leaves it just past the
  // copy.
  WriteCopy(target, level, progress_step, progress);
}

void TEngineFile::CopyFromFile(const std::string& source_name, int progress_step,
                               const TProgressCallback& progress) {
  TEngineFile source;
  source.SetFileName(source_name);
  source.SetInMemory(in_memory_);
  // Exclusive makes the registry refuse any other open of the source while the copy runs.
  source.Options().exclusive = true;
  source.Options().read_only = true;
  source.Open();
  // Declared after source, so the guards are released before source's destructor closes its
  // handle.
  std::scoped_lock access(AccessGuard(), source.AccessGuard());
  const auto size = static_cast<uint64_t>(source.Size());
  TFileSource reader_source(source);
  TCompressedCopyReader reader(reader_source);
  // A compressed copy counts its stored chunks against the bytes after the
  // marker and the level byte.
  const uint64_t header = reader.Compressed() ? kCopyMarkerSize + 1 : 0;
  // Example: with a header of h bytes, total is size minus h. A source no longer than the header
  // gives a total of 0.
  const uint64_t total = size > header ? size - header : 0;
  TProgressReporter reporter(progress, source_name, progress_step);
  reporter.Start();
  // This file is filled from its start. Its earlier position does not matter.
  Seek(TSeekOrigin::kBegin, 0);
  std::vector<uint8_t> chunk;
  while (reader.ReadChunk(chunk)) {
    WriteBytes(chunk.data(), static_cast<int32_t>(chunk.size()));
    // Consumed counts the stored bytes, header included, so the header is taken off to match
    // total.
    reporter.Advance(reader_source.Consumed() - header, total);
  }
  reporter.Finish();
}

void TEngineFile::ExtractFromStream(TEngineFile& source, uint64_t size, int progress_step,
                                    const TProgressCallback& progress) {
  std::scoped_lock access(AccessGuard(), source.AccessGuard());
  TFileSource reader_source(source);
  // The reader is bounded by size. The source is not rewound, so the copy is read from the
  // source's current position.
  TCompressedCopyReader reader(reader_source, size);
  TProgressReporter reporter(progress, file_name_, progress_step);
  reporter.Start();
  std::vector<uint8_t> chunk;
  uint64_t done = 0;
  while (reader.ReadChunk(chunk)) {
    WriteBytes(chunk.data(), static_cast<int32_t>(chunk.size()));
    done += chunk.size();
    reporter.Advance(done, size);
  }
  RequireWholeCopy(source, done, size);
  reporter.Finish();
}

void TEngineFile::SkipInStream(TEngineFile& source, uint64_t size) {
  // Only the source's guard is taken, because nothing is written.
  std::lock_guard access(source.AccessGuard());
  TFileSource reader_source(source);
  TCompressedCopyReader reader(reader_source, size);
  std::vector<uint8_t> chunk;
  uint64_t done = 0;
  // Chunks are read and dropped. Reading them is what moves the source past the copy.
  while (reader.ReadChunk(chunk))
    done += chunk.size();
  RequireWholeCopy(source, done, size);
}

}  // namespace tessil
