// tessil-dump: every record slot with its values, and the chains of the BLOB
// values.
#include <cstdio>
#include <vector>

#include "engine/core/coding.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "tools/dump/dump_printers.h"

namespace tessil {
namespace {

// BLOB values are shown by at most their first 16 bytes.
constexpr size_t kShownBytes = 16;

void PrintBlobChain(TBlobFile& blobs, const TFieldDefinition& field, const uint8_t* record) {
  const int32_t location = BlobLocation(field, record);
  // A location of 0 or below means the value has no block chain to show.
  if (location <= 0) return;
  const uint32_t first = static_cast<uint32_t>(location);
  std::printf("    %s: blocks", field.name.c_str());
  for (uint32_t block : blobs.Chain(first))
    std::printf(" %u", block);
  // A large value is never held whole: its size and first bytes tell enough.
  const auto start =
      blobs.ReadBlobStart(first, BlobChangeNumber(field, record), field, kShownBytes);
  if (!start.has_value()) {
    std::printf(", replaced by a later change\n");
    return;
  }
  const std::string shown = HexText(start->first_bytes);
  // "..." marks a cut: a 100-byte value shows 16 bytes in hex followed by "...".
  std::printf(", %zu bytes: %s%s\n", start->size, shown.c_str(),
              start->size > start->first_bytes.size() ? "..." : "");
}

}  // namespace

void PrintRecords(TDataFile& data, TBlobFile* blobs) {
  std::printf("Records\n");
  std::vector<uint8_t> record(data.RecordSize());
  // Slots run from 1 up to one below the next record number.
  for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
    data.ReadRecord(slot, record.data());
    // A deleted slot is recognised by its status byte, and its values are not decoded.
    if (record[kRecordStatusOffset] == kRecordDeleted) {
      std::printf("  slot %u: deleted\n", slot);
      continue;
    }
    std::printf("  slot %u: RecordID %lld", slot,
                static_cast<long long>(*GetIntegerField(RecordIDField(), record.data())));
    for (const TFieldDefinition& field : data.Fields()) {
      const std::optional<std::string> text = FieldValueText(field, record.data());
      // A field with no text value prints as NULL.
      std::printf(", %s=%s", field.name.c_str(), text ? text->c_str() : "NULL");
    }
    std::printf("\n");
    // Chains are listed only when a BLOB file was passed, and only for BLOB fields that are not
    // NULL.
    if (blobs == nullptr) continue;
    for (const TFieldDefinition& field : data.Fields()) {
      if (field.IsBlob() && !IsFieldNull(field, record.data())) {
        PrintBlobChain(*blobs, field, record.data());
      }
    }
  }
}

}  // namespace tessil
