// TBufferedFile: a table file made of a 512-byte header followed by numbered
// fixed-size buffers, with a cache of those buffers. The data, index and BLOB
// files derive from it and say what their buffers and headers are.
//
// What it owns: every cached TBuffer (in `cached_`, by number) and the
// header bytes. Each cached buffer is also on the recency list, from the most
// recently used (head) to the least (tail).
//
// Buffer states: clean, dirty (changed in memory), pinned (held by a caller
// between GetBuffer and ReleaseBuffer). Transitions:
//   miss  -> a free object, or the least recently used clean unpinned buffer
//            (flushing dirty ones first when there is none, outside a
//            transaction), or, failing that, a new object past the capacity,
//            which then grows by the kind's growth step; dirty buffers the
//            walk for a victim passes over move to the head, and inside a
//            transaction a walk that has passed a few of them gives up;
//   flush -> every dirty unpinned buffer is written, runs of consecutive
//            numbers in one system call each (per 4 MiB of a longer run),
//            and becomes clean.
//
// Invariants:
//  1. `cached_` holds each cached buffer under its number; every cached
//     buffer is on the recency list exactly once; no cached number is above
//     `highest_cached_`.
//  2. A buffer whose disk position lies inside the read window (a read in
//     progress) is never flushed: it is about to be refreshed from the read.
//  3. Inside a transaction nothing is written; the cache grows instead.
//  4. The first word of the header is the change counter; every header
//     write advances it, so other processes notice the change.
//
// The cache has no lock of its own: the owning table serializes its users.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/buffers/buffer.h"
#include "engine/buffers/table_file_owner.h"
#include "engine/core/coding.h"
#include "engine/files/engine_file.h"

namespace tessil {

// Every table file header starts alike:
//   change counter (4) | reserved (4) | format version (1) | signature (16)
// and goes on in the layout of its kind.
inline constexpr uint32_t kFileHeaderSize = 512;
inline constexpr uint32_t kChangeCounterOffset = 0;
inline constexpr uint32_t kFormatVersionAt = 8;
inline constexpr uint32_t kSignatureAt = 9;
inline constexpr uint32_t kSignatureSize = 16;
inline constexpr uint32_t kFileHeaderStartSize = kSignatureAt + kSignatureSize;
inline constexpr uint8_t kCurrentFormatVersion = 6;
// Reads of more buffers than this are deciphered past the cipher's cache (a
// walk's first read brings in 32 records; those that follow grow).
inline constexpr uint32_t kLongestRecalledRun = 64;

struct TCacheStatistics {
  uint64_t cache_hits = 0;
  uint64_t read_requests = 0;
  uint64_t disk_reads = 0;
  uint64_t bytes_read = 0;
  uint64_t disk_writes = 0;
};

enum class TReadDirection : uint8_t { kNone = 0, kForward = 1, kBackward = 2 };

// What distinguishes the kinds of table file for the cache.
struct TBufferedFileKind {
  uint16_t corrupt_code;         // raised for damaged buffers of this kind
  uint32_t recent_search_depth;  // recency entries checked before the search
  uint32_t growth_step;          // buffers added when nothing can be evicted
  bool enciphers_header;         // the header is enciphered with the table
};

class TBufferedFile : public TEngineFile {
 public:
  TBufferedFile(TTableFileOwner& owner, const TBufferedFileKind& kind);
  ~TBufferedFile() override;

  std::string GetDisplayName() const override { return owner_.DisplayName(); }

  // The pinned buffer `number`. Number BufferCount() + 1 appends a buffer
  // without reading. A miss reads the buffer, and with `read_ahead` and a
  // direction, its neighbours that way, in one system call. Returns nullptr
  // when another process changed the table: the caches were discarded and
  // the caller repeats the request once. Raises the kind's corruption error
  // for number 0, 9217 for a read past the end, 9479 when the file is full.
  TBuffer* GetBuffer(TDataCursor* cursor, int page_setup_index, uint32_t number,
                     bool read_ahead = false, TReadDirection direction = TReadDirection::kNone);
  void ReleaseBuffer(TBuffer* buffer);
  // Writes every dirty buffer (see the design note). A full flush (not during
  // eviction) that meets a dirty pinned buffer raises the corruption error.
  // Returns whether anything was collected for writing.
  bool FlushBuffers(bool during_eviction);
  // Whether a buffer or the header waits to be written.
  bool HasPendingWrites() const;
  // Adds what a full flush and a header write would overwrite: the header
  // when dirty, and every run of dirty buffers.
  void PendingWrites(std::vector<TByteRange>& ranges) const;
  // Makes every cached buffer and the header dirty again, for a write whose
  // bytes were taken back on disk.
  void MarkAllDirty();
  // Frees every cached buffer, dirty or not.
  void DiscardBuffers();
  // Shrinks the cache back to MaxBuffers().
  void TrimBuffers();
  // Zeroes the statistics and takes the capacity and read-ahead limit anew.
  void ResetCache();

  // --- header ------------------------------------------------------------------
  // Reads the header at offset 0 (deciphering it for kinds that encipher it).
  virtual void ReadHeader();
  // Writes the header when forced or dirty, advancing the change counter;
  // returns whether it wrote.
  bool WriteHeader(bool force);
  // Advances the change counter and marks the header dirty, without writing.
  void TouchHeader();
  // Re-reads the header; true when the change counter moved.
  bool HeaderChanged();
  // Re-reads the header and, when another writer moved the change counter,
  // drops every cached buffer; returns whether it did.
  bool DiscardIfChanged();
  // Truncates the file to its header and resets the counts.
  void EmptyFile();
  uint32_t ChangeCounter() const;
  uint8_t FormatVersion() const { return header_[kFormatVersionAt]; }

  // --- sizes of the kind ------------------------------------------------------------
  virtual uint32_t DiskBufferSize() const = 0;
  virtual uint32_t MemoryBufferSize() const = 0;
  virtual uint64_t HeaderSize() const = 0;
  virtual uint32_t BufferCount() const = 0;
  // The buffers that can really be read: BufferCount(), bounded by what the
  // file holds on disk and in the cache. A walk along a chain of buffers
  // stops after that many steps, so that a count inflated in a damaged
  // header cannot keep it going.
  uint32_t ExistingBufferCount();
  // max(1, min(size limit div (buffer + bookkeeping), count limit)).
  uint32_t MaxBuffers() const;
  virtual uint32_t MaxReadAhead() const { return 1; }
  uint64_t EndOffset() const { return HeaderSize() + uint64_t(BufferCount()) * DiskBufferSize(); }
  uint64_t BufferOffset(uint32_t number) const {
    return HeaderSize() + uint64_t(number - 1) * DiskBufferSize();
  }

  const TCacheStatistics& Statistics() const { return statistics_; }
  size_t CachedCount() const { return cached_.size(); }
  uint32_t Capacity() const { return capacity_; }
  TTableFileOwner& Owner() const { return owner_; }

 protected:
  virtual std::unique_ptr<TBuffer> NewBuffer() = 0;
  // Raises 9479 (TESSIL_TABLEFULL) when one more buffer would not fit.
  virtual void CheckCanGrow();
  // Counts one more buffer in the header and marks the header dirty.
  virtual void AddBufferCount() = 0;
  // Sets the counts of an empty file.
  virtual void ResetCounts() = 0;
  // The cache's byte budget and buffer count for this kind.
  virtual void BufferLimits(int32_t& size_limit, int32_t& count_limit) const = 0;
  // How many buffers a read-ahead for `cursor` may read.
  virtual uint32_t ReadAheadCount(TDataCursor* /*cursor*/) { return 1; }
  // Called before every header write (the data file stamps its update time).
  virtual void BeforeHeaderWrite() {}
  [[noreturn]] void RaiseCorrupt() const;
  // Zeroes the header and stamps it with the current format version and the
  // engine's signature digest.
  void StartHeader();
  // Raises 12035 for a format version below the current one, 12036 for a
  // newer one or for a signature digest the engine does not know.
  void CheckFormat() const;
  // Read or write `area` at `offset` under the access guard, deciphered
  // after reading and enciphered before writing with the table's cipher.
  // Reading raises 9217 for a short file.
  void ReadArea(uint64_t offset, std::vector<uint8_t>& area);
  void WriteArea(uint64_t offset, std::vector<uint8_t> area);

  uint8_t* Header() { return header_.data(); }
  const uint8_t* Header() const { return header_.data(); }
  void MarkHeaderDirty() { header_dirty_ = true; }
  // Stores `value` at `offset` of the header, marking the header dirty when
  // the value changes.
  template <typename T>
  void SetHeaderValue(uint32_t offset, T value) {
    if (LoadLE<T>(header_.data() + offset) == value) return;
    StoreLE<T>(header_.data() + offset, value);
    header_dirty_ = true;
  }
  uint32_t ReadAheadLimit() const { return read_ahead_limit_; }

  // --- reading past the cache (buffered_file_past_cache.cpp) ---------------------------
  // For a reader that visits each buffer once (a scan), so that what it reads
  // neither costs a cache entry nor pushes out what is read again.
  // The cached buffer `number`, or nullptr; its recency is left as it is.
  const TBuffer* Cached(uint32_t number) const;
  // Reads the images of buffers `first` on, as many whole ones as `staging`
  // holds, from disk in one system call and deciphers them; nothing is
  // cached. Returns how many whole images the disk held, or none when
  // another process changed the table (the caches are gone, as when
  // GetBuffer answers nullptr; the caller asks again).
  std::optional<uint32_t> ReadPastCache(TDataCursor* cursor, uint32_t first,
                                        std::span<uint8_t> staging);
  // Calls `take(buffer)` for each cached buffer numbered `first` ... `last`
  // whose data is newer than the disk or in use (dirty or pinned), in
  // ascending order: those are the ones a read from disk must not replace.
  template <typename Take>
  void ForEachHeld(uint32_t first, uint32_t last, Take take) const {
    for (const TBuffer* buffer : HeldBuffers(first, last))
      take(*buffer);
  }

 private:
  // A hash table: every buffer request looks a number up, and a tree of the
  // tens of thousands of buffers a transaction holds costs a cache miss per
  // level. The few walks in number order (flushing) sort what they collect.
  using TCached = std::unordered_map<uint32_t, std::unique_ptr<TBuffer>>;
  // The buffers ForEachHeld visits, in ascending order.
  std::vector<const TBuffer*> HeldBuffers(uint32_t first, uint32_t last) const;

  TBuffer* FindCached(uint32_t number);
  void InsertCached(std::unique_ptr<TBuffer> buffer);
  std::unique_ptr<TBuffer> TakeCached(TBuffer* buffer);
  // A buffer object for number `number`, not in `cached_` yet.
  std::unique_ptr<TBuffer> ObtainBuffer(int page_setup_index, uint32_t number);
  // The least recently used clean unpinned buffer, or nullptr.
  TBuffer* FindVictim();
  TBuffer* AppendBuffer(int page_setup_index, uint32_t number);
  TBuffer* ReadBuffers(TDataCursor* cursor, int page_setup_index, uint32_t number, bool read_ahead,
                       TReadDirection direction);
  // Loads the `count` images of `staging` (buffers `first` on) into the
  // cache and pins `requested` among them.
  void LoadRun(std::vector<uint8_t>& staging, uint32_t first, uint32_t count, int page_setup_index,
               uint32_t requested);
  static void SortByNumber(std::vector<TBuffer*>& buffers);
  // `ascending` cut into runs of consecutive buffer numbers.
  static std::vector<std::vector<TBuffer*>> SplitIntoRuns(const std::vector<TBuffer*>& ascending);
  // The bytes of `count` buffers from buffer `first`.
  TByteRange RunRange(uint32_t first, size_t count) const;
  // Requires a non-empty run.
  void WriteRun(const std::vector<TBuffer*>& run);
  bool InReadWindow(const TBuffer& buffer) const;

  // Recency list.
  void LinkAtHead(TBuffer* buffer);
  void Unlink(TBuffer* buffer);
  void MoveToHead(TBuffer* buffer);

  TTableFileOwner& owner_;
  const TBufferedFileKind kind_;
  std::array<uint8_t, kFileHeaderSize> header_{};
  bool header_dirty_ = false;

  TCached cached_;
  // At or above every number in `cached_`: the highest cached since the
  // cache was last emptied.
  uint32_t highest_cached_ = 0;
  // The node of the buffer evicted last, so that the buffer replacing it
  // takes its place in `cached_` without an allocation.
  TCached::node_type spare_node_;
  TBuffer* head_ = nullptr;
  TBuffer* tail_ = nullptr;
  uint32_t capacity_ = 1;
  uint32_t read_ahead_limit_ = 1;
  uint64_t read_window_start_ = 0;
  uint64_t read_window_length_ = 0;
  TCacheStatistics statistics_;
};

}  // namespace tessil
