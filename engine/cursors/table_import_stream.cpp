/*
 * Inserts records from a binary stream whose header holds a signature digest, an 8-byte version, a
 * 2-byte field count and one descriptor per field; records follow until the stream is used up.
 * Every read goes through Take, which moves at_ forward and raises when fewer bytes remain, so a
 * cut-off stream ends in an error instead of a read past its end. fields_ keeps the descriptors in
 * stream order, and each record lists its values in that order, each after a presence byte. Values
 * go straight into the record when their type matches the table field and through ConvertValue
 * when it doesn't. TImportBatch groups the inserts and is abandoned on any exception.
 */
#include "engine/cursors/table_import_stream.h"

#include <strings.h>

#include <algorithm>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_export_stream.h"
#include "engine/cursors/table_import_batch.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

constexpr const char* kBadValue = "Invalid data value in stream data";
constexpr const char* kBadDefinitions = "Invalid field definitions in stream data";

}  // namespace

void TTableStreamLoad::Raise(const std::string& message) const {
  TDataEngine::Instance().RaiseError(TESSIL_LOADSTREAMERROR,
                                     {.table = cursor_.DisplayName(), .detail = message});
}

std::span<const uint8_t> TTableStreamLoad::Take(size_t count, const char* message) {
  // The check subtracts instead of adding: at_ never passes the size, so the difference cannot
  // wrap, while at_ + count could overflow for a huge count. For example, with a size of 10, at_
  // at 8 and a count of 3, 3 > 2 raises.
  if (count > stream_.size() - at_) Raise(message);
  const std::span<const uint8_t> bytes = stream_.subspan(at_, count);
  at_ += count;
  return bytes;
}

void TTableStreamLoad::Load(std::span<const uint8_t> stream, bool with_identity, bool progress) {
  TRecordProgress reporter(progress ? cursor_.Callbacks().progress : nullptr, progress_step_,
                           stream.size());
  stream_ = stream;
  // An empty stream skips even the header check and only reports completion.
  if (!stream.empty()) {
    ReadHeader();
    std::vector<uint8_t> record(cursor_.RecordSize());
    TImportBatch batch(cursor_);
    try {
      // The loop stops exactly at the end of the stream; a record cut off partway raises from Take
      // inside ReadRecord.
      while (at_ < stream_.size()) {
        cursor_.InitRecord(record.data());
        ReadRecord(with_identity, record);
        // keep_record_id makes the insert keep the RecordID that ReadRecord copied in; without the
        // identity the table assigns one.
        cursor_.InsertRecord(record.data(), {.keep_record_id = with_identity});
        batch.Inserted();
        reporter.Advance(at_);
      }
      batch.Finish();
    } catch (...) {
      batch.Abandon();
      throw;
    }
  }
  reporter.Finish();
}

void TTableStreamLoad::ReadHeader() {
  const auto signature = Take(kRecordHashSize, "Invalid signature in stream data");
  if (!TDataEngine::Instance().IsKnownSignatureDigest(signature.data())) {
    Raise("Invalid signature in stream data");
  }
  // version_ decides how wide the stored sizes are and whether records carry a hash.
  version_ = LoadLE<int64_t>(Take(8, "Invalid engine version number in stream data").data());
  const uint16_t count = LoadLE<uint16_t>(Take(2, "Invalid field count in stream data").data());
  // Every saved table has a field, and without one a record would take no
  // bytes: the rest of the stream would never be read.
  if (count == 0 || count > kMaxStreamFields) Raise("Invalid field count in stream data");
  // Streams older than kStreamWideSizesVersion store each field size in one byte; later ones use
  // two.
  const size_t size_width = version_ < kStreamWideSizesVersion ? 1 : 2;
  for (uint16_t i = 0; i < count; ++i) {
    TStreamField field;
    field.data_type = Take(1, kBadDefinitions)[0];
    field.stored_size =
        static_cast<uint16_t>(LoadLEBytes(Take(size_width, kBadDefinitions).data(), size_width));
    field.stored_scale = Take(1, kBadDefinitions)[0];
    // The inner Take reads the one-byte name length and the outer one reads the name, so a name
    // holds at most 255 bytes.
    const auto name_bytes = Take(Take(1, kBadDefinitions)[0], kBadDefinitions);
    const std::string name(name_bytes.begin(), name_bytes.end());
    if (FindDataType(field.data_type) == nullptr) Raise(kBadDefinitions);
    const std::vector<TFieldDefinition>& table_fields = cursor_.Fields();
    // There is no break, so when several table fields match case-insensitively the last one wins;
    // target stays 0 when none matches.
    for (size_t f = 0; f < table_fields.size(); ++f) {
      if (strcasecmp(table_fields[f].name.c_str(), name.c_str()) == 0) {
        field.target = static_cast<uint32_t>(f + 1);
      }
    }
    fields_.push_back(field);
  }
}

void TTableStreamLoad::ReadRecord(bool with_identity, std::vector<uint8_t>& record) {
  if (with_identity) {
    Take(4, kBadValue);  // the slot: the record goes where the table puts it
    const auto id = Take(kRecordIDSize, kBadValue);
    // The ID is placed at its offset in the record so the insert can keep it.
    std::copy(id.begin(), id.end(), record.begin() + kRecordIDOffset);
    if (version_ >= kStreamHashVersion) Take(kRecordHashSize, kBadValue);
    Take(1, kBadValue);  // the status: only live records are saved
  }
  for (const TStreamField& field : fields_) {
    // Any byte other than kStreamValuePresent means NULL. A NULL for a dropped field changes
    // nothing.
    const bool present = Take(1, "Invalid NULL byte in stream data")[0] == kStreamValuePresent;
    if (present) {
      ReadValue(field, record);
    } else if (field.target != 0) {
      SetFieldNull(cursor_.Field(field.target), record.data());
    }
  }
}

void TTableStreamLoad::ReadValue(const TStreamField& field, std::vector<uint8_t>& record) {
  // BLOB values carry their own 4-byte length; every other value takes exactly stored_size bytes.
  if (field.data_type == kTypeBlob) {
    const uint32_t length =
        LoadLE<uint32_t>(Take(4, "Invalid BLOB field size in stream data").data());
    const auto value = Take(length, "Invalid BLOB data value in stream data");
    // The bytes are taken even for a dropped field, so that at_ moves past them to the next value.
    if (field.target != 0) StoreBlob(field, value, record);
    return;
  }
  const auto value = Take(field.stored_size, kBadValue);
  if (field.target != 0) StoreConverted(field, value, record);
}

void TTableStreamLoad::StoreBlob(const TStreamField& field, std::span<const uint8_t> value,
                                 std::vector<uint8_t>& record) {
  const TFieldDefinition& target = cursor_.Field(field.target);
  if (target.IsBlob()) {
    cursor_.OpenBlob(field.target, record.data(), false, TBlobOpenMode::kReadWrite, true);
    cursor_.WriteBlob(field.target, record.data(), false, static_cast<uint32_t>(value.size()),
                      value.data(), 0);
    return;
  }
  // A stream BLOB can land only in a BLOB or a string field.
  if (target.data_type != kTypeString) Raise(kBadValue);
  const std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  // The text ends at its first NUL, so the bytes "ab\0cd" store "ab".
  SetStringField(target, record.data(), text.substr(0, text.find('\0')), cursor_.LocaleID());
}

void TTableStreamLoad::StoreConverted(const TStreamField& field, std::span<const uint8_t> value,
                                      std::vector<uint8_t>& record) {
  const TFieldDefinition& target = cursor_.Field(field.target);
  if (target.IsBlob()) Raise(kBadValue);
  // When type, size and scale all match, the stored bytes are copied unchanged.
  if (target.data_type == field.data_type && target.stored_size == field.stored_size &&
      target.stored_scale == field.stored_scale) {
    SetFieldBytes(target, record.data(), value);
    return;
  }
  // The buffer is at least as large as the source, the target and kConvertedValueSize, plus 8
  // spare bytes. This keeps the later span of target.stored_size inside it: a 4-byte source going
  // to a 20-byte target gets at least 28 bytes.
  std::vector<uint8_t> buffer(
      std::max<size_t>({value.size(), target.stored_size, kConvertedValueSize}) + 8);
  // A source longer than kConvertedValueSize is cut to that length, and the type passed to
  // ConvertValue reports the cut length.
  const size_t taken = std::min<size_t>(value.size(), kConvertedValueSize);
  std::copy_n(value.begin(), taken, buffer.begin());
  const TValueType from{field.data_type, static_cast<uint32_t>(taken), field.stored_scale};
  if (!ConvertValue(from, buffer, {target.data_type, target.stored_size, target.stored_scale})) {
    Raise(kBadValue);
  }
  SetFieldBytes(target, record.data(), std::span(buffer.data(), target.stored_size));
}

}  // namespace tessil
