/*
 * Supplies column values to expression evaluation while a SELECT runs. LoadColumn finds the source
 * whose cursor the column node is bound to, then LoadFieldValue copies that field from the
 * source's current record into the node, or NULL while the source stands on its NULL row. String
 * and BLOB values go through StoreText, which always puts a zero byte after the text; other types
 * are copied as their raw stored bytes. SubQueryContains defers to the answer registered for the
 * node's query.
 */
#include "sql/select_row_host.h"

#include <cstring>
#include <string>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/storage/record_values.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

// The size counts the trailing zero only when `terminated`, but one byte more is always reserved,
// so the zero written after the text fits either way. For example, "abc" terminated gives size 4
// in a 5-byte buffer, and unterminated gives size 3.
void StoreText(TExpToken& node, std::string_view text, bool terminated) {
  const uint32_t size = uint32_t(text.size()) + (terminated ? 1 : 0);
  node.Reserve(size + 1);
  CopyBytes(node.Data(), text.data(), text.size());
  node.Data()[text.size()] = 0;
  node.size = size;
}

// A negative size from OpenBlob is clamped to zero, so the read asks for no bytes and an empty
// string comes back.
std::string BlobText(TDataCursor& cursor, uint32_t position, uint8_t* record) {
  const int32_t size = cursor.OpenBlob(position, record, false, TBlobOpenMode::kRead, false);
  std::string text(size_t(std::max(size, 0)), '\0');
  cursor.ReadBlob(position, record, false, uint32_t(text.size()),
                  reinterpret_cast<uint8_t*>(text.data()), 0);
  cursor.CloseBlob(position, record, false);
  return text;
}

}  // namespace

void LoadFieldValue(TDataCursor& cursor, const TFieldDefinition& field, uint8_t* record,
                    uint32_t field_position, TExpToken& node) {
  // A null `record`, which LoadColumn passes for the NULL row of an outer join, reads as NULL
  // without touching the field.
  node.is_null = record == nullptr || IsFieldNull(field, record);
  const bool text = field.data_type == kTypeString || field.IsBlob();
  if (text) {
    // String and memo values count their trailing zero in the size; other BLOB subtypes hold bytes
    // only.
    const bool terminated = field.data_type == kTypeString || field.sub_type == kSubTypeMemo;
    if (node.is_null) return StoreText(node, {}, terminated);
    if (field.IsBlob())
      return StoreText(node, BlobText(cursor, field_position, record), terminated);
    const std::span<const uint8_t> value = FieldBytes(field, record);
    const auto* chars = reinterpret_cast<const char*>(value.data());
    // A String field is a fixed-width slot. strnlen stops at the first zero, or at the slot's end
    // when the value fills it with no zero.
    return StoreText(node, std::string_view(chars, strnlen(chars, value.size())), true);
  }
  node.Reserve(field.stored_size);
  if (node.is_null) {
    // A NULL non-text value is still given its full stored size, filled with zero bytes.
    std::memset(node.Data(), 0, field.stored_size);
  } else {
    std::memcpy(node.Data(), FieldBytes(field, record).data(), field.stored_size);
  }
  node.size = field.stored_size;
}

// Sources are matched by cursor identity. A column whose source is not a cursor matches none and
// raises TESSIL_SQLPARSE.
TSelectSource& TSelectRowHost::SourceOf(const TExpToken& column) const {
  const auto* const* cursor = std::get_if<TDataCursor*>(&column.source);
  for (const auto& source : sources_) {
    if (cursor != nullptr && &source->Cursor() == *cursor) return *source;
  }
  const std::string detail =
      "Internal error: Column \"" + column.column_name + "\" specified illegally";
  TDataEngine::Instance().RaiseError(
      TESSIL_SQLPARSE, {.detail = detail, .line = column.line, .column = column.column});
}

void TSelectRowHost::LoadColumn(const void* /*record*/, TExpToken& column) {
  if (column.column_name == "*") {  // COUNT(*) counts rows, not values
    column.is_null = false;
    return;
  }
  TSelectSource& source = SourceOf(column);
  const TFieldDefinition& field = source.Cursor().Field(column.field_no);
  LoadFieldValue(source.Cursor(), field, source.NullRow() ? nullptr : source.Record(),
                 column.field_no, column);
}

bool TSelectRowHost::SubQueryContains(const void* /*record*/, const TExpToken& sub_query,
                                      const TExpToken& value) {
  // A sub-query with no registered answer contains nothing.
  const auto it = sub_queries_.find(sub_query.query);
  return it != sub_queries_.end() && it->second(value);
}

}  // namespace tessil
