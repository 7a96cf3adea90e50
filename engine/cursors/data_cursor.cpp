/*
 * Holds what every kind of cursor shares: name handling, field lookups by position, stored number
 * or name, and comparing positions. It also raises errors named with the cursor's database and
 * table, copies field values into and out of record buffers, and adds a filter from text. Create
 * always makes a local cursor. A concrete cursor calls SetOpen, SetFields and SetIndex as it
 * opens, switches index and closes.
 */
#include "engine/cursors/data_cursor.h"

#include <cstring>
#include <string>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "engine/cursors/filters/filter_expression.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
std::string BareTableName(std::string_view name) {
  // Only a forward slash counts as a folder separator: "data/Customers" keeps "Customers". Blanks
  // are then trimmed, the data extension stripped, and the name cut to kMaxNameLength bytes on a
  // UTF-8 boundary.
  const size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return std::string(Utf8Prefix(StripDataExtension(TrimBlanks(name)), kMaxNameLength));
}

std::unique_ptr<TDataCursor> TDataCursor::Create(TDataDirectory& directory) {
  // Sessions are local until remote sessions exist; a remote session will
  // get its own kind of cursor here.
  return std::make_unique<TLocalCursor>(directory);
}

void TDataCursor::RequireClosed() const {
  // The table name and the options can change only while the cursor is closed.
  if (open_) RaiseError(TESSIL_TABLEOPEN);
}

void TDataCursor::SetTableName(std::string_view name) {
  RequireClosed();
  table_name_ = BareTableName(name);
}

void TDataCursor::SetDisplayName(std::string_view name) {
  // Unlike the table name, the display name may change while the cursor is open.
  display_name_ = BareTableName(name);
}

const std::string& TDataCursor::DisplayName() const {
  return display_name_.empty() ? table_name_ : display_name_;
}

void TDataCursor::SetOptions(const TCursorOptions& options) {
  RequireClosed();
  options_ = options;
}

const TFieldDefinition& TDataCursor::Field(uint32_t number) const {
  // With fields_by_number the search goes by stored field number; otherwise by 1-based position,
  // so 0 or a number past the count raises.
  if (options_.fields_by_number) {
    for (const TFieldDefinition& field : fields_) {
      if (field.field_number == number) return field;
    }
  } else if (number >= 1 && number <= fields_.size()) {
    return fields_[number - 1];
  }
  // RaiseError never returns, so no value follows.
  RaiseError(TESSIL_OUTOFRANGE, std::to_string(number));
}

const TFieldDefinition& TDataCursor::BlobField(uint32_t number, bool by_number) const {
  const TFieldDefinition* found = nullptr;
  if (!by_number) {
    found = &Field(number);
  } else {
    for (const TFieldDefinition& field : fields_) {
      if (field.field_number == number) found = &field;
    }
    if (found == nullptr) RaiseError(TESSIL_OUTOFRANGE, std::to_string(number));
  }
  // The error for a field that is not a BLOB field names that field.
  if (!found->IsBlob()) RaiseError(TESSIL_NOTABLOB, found->name);
  return *found;
}

const TFieldDefinition& TDataCursor::FieldByName(std::string_view name) const {
  for (const TFieldDefinition& field : fields_) {
    // Letter case of ASCII letters is ignored; the first field that matches wins.
    if (SameName(field.name, name)) return field;
  }
  RaiseError(TESSIL_OUTOFRANGE, name);
}

int TDataCursor::ComparePositions(const uint8_t* a, const uint8_t* b) const {
  // In natural order a position is the 4-byte little-endian physical record number, compared as
  // unsigned.
  if (!InNaturalOrder()) return keys_->Compare(a, b);
  const uint32_t first = LoadLE<uint32_t>(a);
  const uint32_t second = LoadLE<uint32_t>(b);
  return first < second ? -1 : first > second ? 1 : 0;
}

void TDataCursor::SetOpen(bool open, bool read_only_on_disk) {
  open_ = open;
  // The read-only-on-disk flag lasts only while the cursor is open.
  read_only_on_disk_ = open && read_only_on_disk;
  if (open) return;
  fields_.clear();
  record_size_ = 0;
  // Closing returns the cursor to natural order without keys and stands it nowhere, keeping
  // invariants 1 to 3.
  SetIndex(kNaturalOrder, {}, nullptr);
  SetFlags(true, true);
}

void TDataCursor::SetFields(std::vector<TFieldDefinition> fields, uint32_t record_size) {
  fields_ = std::move(fields);
  record_size_ = record_size;
}

void TDataCursor::SetIndex(uint8_t number, const TIndexDefinition& description,
                           std::unique_ptr<TCursorKeys> keys) {
  index_number_ = number;
  index_ = description;
  keys_ = std::move(keys);
}

void TDataCursor::RaiseError(uint16_t code, std::string_view field, std::string_view index) const {
  // Every error carries the database's display name, the cursor's display name and any field or
  // index named.
  TDataEngine::Instance().RaiseError(code, {.database = directory_.DatabaseDisplayName(),
                                            .table = DisplayName(),
                                            .field = field,
                                            .index = index});
}

bool TDataCursor::GetFieldValue(uint32_t number, const uint8_t* record, uint8_t* value) const {
  const TFieldDefinition& field = Field(number);
  const std::span<const uint8_t> bytes = FieldBytes(field, record);
  // The stored bytes are copied whether or not the field is NULL; the answer tells which.
  std::memcpy(value, bytes.data(), bytes.size());
  return IsFieldNull(field, record);
}

void TDataCursor::SetFieldValue(uint32_t number, uint8_t* record, const uint8_t* value) const {
  const TFieldDefinition& field = Field(number);
  if (value == nullptr) {
    SetFieldNull(field, record);
  } else if (field.data_type == kTypeString) {
    const auto* text = reinterpret_cast<const char*>(value);
    // strnlen stops at stored_size, so a String that fills its whole size without a zero byte is
    // taken whole.
    SetStringField(field, record, std::string_view(text, strnlen(text, field.stored_size)),
                   LocaleID());
  } else if (field.data_type == kTypeBoolean) {
    // Any nonzero first byte is stored as 1.
    SetIntegerField(field, record, value[0] != 0 ? 1 : 0);
  } else if (field.IsBlob()) {
    // The reference only: whether the field holds a value is the BLOB
    // access's to say.
    std::memcpy(record + field.record_offset + 1, value, field.stored_size);
  } else {
    SetFieldBytes(field, record, {value, field.stored_size});
  }
}

TFilter* TDataCursor::AddFilter(std::string_view expression, const TFilterOptions& options) {
  // Filters belong to an open cursor: closing drops them.
  if (!IsOpen()) RaiseError(TESSIL_INVALIDFILTER);
  // The filter owns the tree from here on, whether the add succeeds or not.
  return AddFilter(
      PrepareFilterExpression(expression, *this, DisplayName(), options, LocaleID()).release(),
      true, options);
}

}  // namespace tessil
