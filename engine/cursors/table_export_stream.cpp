/*
 * Serialises an open local cursor into a byte vector. Save writes the header, then walks the
 * cursor in batches and appends each record. The finished buffer is moved out at the end. Append
 * is the only writer of `stream_`, and AppendLE builds on it through StoreLE.
 */
#include "engine/cursors/table_export_stream.h"

#include <algorithm>

#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_version.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_copier.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

constexpr uint32_t kRecordsPerRead = 1024;

}  // namespace

void TTableStreamSave::Append(const void* bytes, size_t count) {
  const auto* begin = static_cast<const uint8_t*>(bytes);
  stream_.insert(stream_.end(), begin, begin + count);
}

template <typename T>
void TTableStreamSave::AppendLE(T value) {
  uint8_t bytes[sizeof(T)];
  // StoreLE fixes the byte order to little-endian, as the stream format requires.
  StoreLE(bytes, value);
  Append(bytes, sizeof bytes);
}

std::vector<uint8_t> TTableStreamSave::Save(bool with_identity, bool progress) {
  WriteHeader();
  const int32_t total = cursor_.GetRecordCount();
  TRecordProgress reporter(progress ? cursor_.Callbacks().progress : nullptr, progress_step_,
                           static_cast<uint64_t>(std::max(total, 0)));
  uint64_t saved = 0;
  cursor_.MoveToBeginning();
  uint16_t result = 0;
  do {
    result = cursor_.ReadRecords(true, kRecordsPerRead, [&](const uint8_t* record) {
      WriteRecord(record, with_identity);
      reporter.Advance(++saved);
      return true;
    });
  } while (result == 0);
  reporter.Finish();
  // Moved out, so the bytes are not copied.
  return std::move(stream_);
}

void TTableStreamSave::WriteHeader() {
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  Append(signature.data(), signature.size());
  AppendLE<int64_t>(kEngineVersionNumber);
  AppendLE<uint16_t>(static_cast<uint16_t>(cursor_.FieldCount()));
  for (const TFieldDefinition& field : cursor_.Fields()) {
    AppendLE<uint8_t>(field.data_type);
    AppendLE<uint16_t>(field.stored_size);
    AppendLE<uint8_t>(field.stored_scale);
    // Names longer than 255 bytes are cut to 255, since the length must fit in one byte.
    const auto length = static_cast<uint8_t>(std::min<size_t>(field.name.size(), 255));
    AppendLE<uint8_t>(length);
    Append(field.name.data(), length);
  }
}

void TTableStreamSave::WriteRecord(const uint8_t* record, bool with_identity) {
  if (with_identity) {
    // The slot number comes from the cursor; the RecordID, hash and status below are copied raw
    // from the record's fixed prefix.
    AppendLE<int32_t>(cursor_.GetPhysicalRecordNumber());
    Append(record + kRecordIDOffset, kRecordIDSize);
    Append(record + kRecordHashOffset, kRecordHashSize);
    Append(record + kRecordStatusOffset, 1);
  }
  for (const TFieldDefinition& field : cursor_.Fields()) {
    // An absent (NULL) value is written as a single zero byte with nothing after it.
    const bool present = !IsFieldNull(field, record);
    AppendLE<uint8_t>(present ? kStreamValuePresent : 0);
    if (!present) continue;
    if (field.IsBlob()) {
      // The BLOB's bytes are read from the table, not taken from the record, and written with a
      // 32-bit length before them.
      const std::vector<uint8_t> value =
          StoredBlobValue(cursor_.Table(), field, record, cursor_.DisplayName());
      AppendLE<uint32_t>(static_cast<uint32_t>(value.size()));
      Append(value.data(), value.size());
    } else {
      // Any other type is written as its stored bytes, with no length, because the reader knows
      // each size from the header.
      const std::span<const uint8_t> bytes = FieldBytes(field, record);
      Append(bytes.data(), bytes.size());
    }
  }
}

}  // namespace tessil
