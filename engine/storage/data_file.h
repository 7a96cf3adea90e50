// TDataFile: the data file of a table: a 512-byte header, one 768-byte
// definition per field, then the records, which are the buffers of the cache.
//
// Life cycle: Create (a new, empty table) or OpenDataFile (checks the header,
// finds the password of an encrypted table, reads the definitions); then
// records are inserted, read, updated and deleted; the owning table writes
// the changes (FlushBuffers, WriteHeader, WriteFieldDefinitions).
//
// Record slots: slot n lies at HeaderSize() + (n - 1) x RecordSize(). A
// deleted slot (status 1) links to the next free slot; FirstFreeRecord heads
// that chain, and inserts reuse its slots before appending.
//
// Invariants (checked on open, a violation is 8961 TESSIL_HEADERCORRUPT):
//  1. 1 <= FieldCount <= 1024 and the stored layout is the one RecordLayout
//     computes, so every field slot lies inside the record.
//  2. RecordSize is a multiple of 8, at least 32 and below 65,535.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/md5.h"
#include "crypto/md5_lanes.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/data_password.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataFile : public TBufferedFile {
 public:
  explicit TDataFile(TTableFileOwner& owner);

  // Creates the file of a validated `definition` whose records take
  // `record_size` bytes; `check` is the password check value of an encrypted
  // table. Writes the header and the definitions.
  void Create(const TTableDefinition& definition, uint32_t record_size,
              const TPasswordCheck& check);
  // Opens the file and reads it: 12035 for an older version, 12036 for a
  // foreign file, 8961 for a damaged header, 10498 when the password of an
  // encrypted table is not given.
  void OpenDataFile();
  // Writes the field definitions when they changed or when forced.
  void WriteFieldDefinitions(bool force);

  // Takes the names and descriptions of `fields` (the table's own fields,
  // in their order) and the description, user versions and last AutoInc
  // value of `attributes`.
  void SetNamesAndAttributes(const std::vector<TFieldDefinition>& fields,
                             const TTableAttributes& attributes);

  // --- fields ------------------------------------------------------------------------
  const std::vector<TFieldDefinition>& Fields() const { return fields_; }
  // The field of `number` (the pseudo fields for 65535 and 65534); nullptr
  // when there is none.
  const TFieldDefinition* FieldByNumber(uint16_t number) const;
  // The field named `name`, letter case aside, pseudo fields included.
  const TFieldDefinition* FieldByName(std::string_view name) const;

  // --- header ------------------------------------------------------------------------
  uint32_t RecordCount() const;
  void SetRecordCount(uint32_t count);
  int32_t LastRecordID() const;
  void SetLastRecordID(int32_t id);
  // LastRecordID() + 1. Raises 9479 (TESSIL_TABLEFULL) once 2,147,483,647
  // has been given out: RecordIDs never repeat.
  int32_t NextRecordID() const;
  int32_t LastAutoIncValue() const;
  void SetLastAutoIncValue(int32_t value);
  // The BLOB change number given out last.
  uint32_t LastBlobChange() const;
  // Advances the BLOB change number and returns it; after 2,147,483,647 comes 1.
  uint32_t TakeNextBlobChange();
  uint32_t FirstFreeRecord() const;
  void SetFirstFreeRecord(uint32_t slot);
  uint32_t NextRecordNumber() const;
  uint16_t RecordSize() const;
  uint16_t FieldCount() const;
  uint16_t BlobFieldCount() const;
  uint32_t BlobBlockSize() const;
  uint32_t IndexPageSize() const;
  uint32_t LocaleID() const;
  uint16_t UserMajorVersion() const;
  uint16_t UserMinorVersion() const;
  std::string Description() const;
  bool Encrypted() const;
  TPasswordCheck PasswordCheck() const;
  // Local date and time of the last header write, as days since 30 December
  // 1899 with the time as a fraction.
  double LastUpdated() const;
  // The nonce of a live rollback journal, 0 when none. Setting it does not
  // mark the header dirty: the table sets it before writing the header.
  uint64_t JournalMarker() const;
  void SetJournalMarker(uint64_t marker);

  // --- records -------------------------------------------------------------------------
  // The slot the next insert takes: the first free one, else an append.
  uint32_t RecordSlotFor() const;
  // Takes the slot of `record` off the free chain and links it to itself.
  void TakeSlot(TBuffer& record);
  // Marks `record` deleted and puts its slot at the head of the free chain.
  void FreeSlot(TBuffer& record);
  // MD5 of the field area, BLOB field slots counted as zero.
  TMD5Digest ComputeRecordHash(const uint8_t* record) const;
  // ComputeRecordHash of records[i] into hashes[i] for i < count (at most
  // kMD5Lanes), hashed side by side: the fast way to hash many records.
  void ComputeRecordHashes(const uint8_t* const* records, size_t count, TMD5Digest* hashes) const;

  // What InsertRecord and UpdateRecord store as the record's hash: one they
  // compute, the one the caller computed already (ComputeRecordHash over the
  // same fields), or none (the record is marked unhashed).
  enum class THashing : uint8_t { kCompute, kGiven, kUnhashed };

  // Inserts `record` (RecordSize() bytes): takes a slot, gives it the next
  // RecordID unless it has one, stores the hash as `hashing` says; writes the
  // slot, RecordID and hash back into `record`. Returns the slot.
  uint32_t InsertRecord(uint8_t* record, THashing hashing = THashing::kCompute);
  // Copies slot `slot` into `record`, its link set to the slot. These three
  // raise 8962 (TESSIL_FILECORRUPT) for a slot outside the file: 0 or from
  // NextRecordNumber() on.
  void ReadRecord(uint32_t slot, uint8_t* record);
  // ReadRecord for a caller without a cursor that reads every slot from
  // here to `last` in order (an index build): a miss reads the slots that
  // follow too, in one system call.
  void ReadRecordInOrder(uint32_t slot, uint32_t last, uint8_t* record);
  // Replaces the fields of live slot `slot`, keeping its RecordID; updates the
  // hash in `record` too (kUnhashed keeps the stored one).
  void UpdateRecord(uint32_t slot, uint8_t* record, THashing hashing = THashing::kCompute);
  // Deletes live slot `slot`.
  void DeleteRecord(uint32_t slot, bool unhashed = false);

  // --- sizes for the cache ------------------------------------------------------------
  uint32_t DiskBufferSize() const override { return RecordSize(); }
  uint32_t MemoryBufferSize() const override { return RecordSize(); }
  uint64_t HeaderSize() const override;
  uint32_t BufferCount() const override { return NextRecordNumber() - 1; }
  uint32_t MaxReadAhead() const override { return std::max(1u, Capacity() / 2); }

 protected:
  std::unique_ptr<TBuffer> NewBuffer() override;
  void CheckCanGrow() override;
  void AddBufferCount() override;
  void ResetCounts() override;
  void BufferLimits(int32_t& size_limit, int32_t& count_limit) const override;
  void BeforeHeaderWrite() override;
  // Asks the cursor that reads how many of the records next to the one asked
  // for it will read next.
  uint32_t ReadAheadCount(TDataCursor* cursor) override;

 private:
  void CheckHeader();
  void ReadFieldDefinitions();
  [[noreturn]] void RaiseHeaderCorrupt() const;
  // Zeroes the BLOB field slots of `record`, as the record hash counts them.
  void ClearBlobSlots(uint8_t* record) const;
  // The pinned buffer of slot `slot`, asked again once when the table
  // changed. Raises 8962 for a slot outside the file, unless `may_append`
  // (an insert's slot, which may be the next one).
  // A miss reads up to `wanted` slots from `slot` on.
  TBuffer* FetchSlot(uint32_t slot, bool may_append, uint32_t wanted = 1);

  std::vector<TFieldDefinition> fields_;
  bool fields_dirty_ = false;
  // What the fetch under way asks for, for ReadAheadCount.
  uint32_t slots_wanted_ = 1;
};

}  // namespace tessil
