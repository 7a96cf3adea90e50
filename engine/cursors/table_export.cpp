/*
 * Writes a cursor's records to a delimited text file. Run resolves the option's field names to
 * definitions, creates the file and optionally writes a names line. It then reads records in
 * batches, and each record becomes one line. AppendLine and AppendValue build each line in
 * `line_`, and the finished line is appended to `block_`. WriteIfFull writes `block_` out before a
 * line that would push it past kBlockLimit, and one last call after the loop writes the rest.
 */
#include "engine/cursors/table_export.h"

#include <algorithm>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/table_operation_support.h"

namespace tessil {
namespace {

// Lines are written once the block would pass this many bytes.
constexpr size_t kBlockLimit = 65527;
// The records read in one read bracket: other users get in between.
constexpr uint32_t kRecordsPerRead = 1024;
// Every line, the names line included, ends with these two bytes.
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

TTableExport::TTableExport(TDataCursor& cursor, const TTextTransferOptions& options,
                           int progress_step)
    : cursor_(cursor),
      options_(options),
      progress_step_(progress_step),
      format_(options, cursor.LocaleID()) {}

int64_t TTableExport::Run(const std::string& file_name) {
  // Checked before the file is created, so with no fields no file is made.
  if (options_.fields.empty()) {
    TDataEngine::Instance().RaiseError(
        TESSIL_EXPORTERROR,
        {.table = cursor_.DisplayName(), .detail = "No fields specified for export data"});
  }
  // Pointers into the cursor's field definitions, resolved once and used for every line.
  for (const std::string& name : options_.fields)
    fields_.push_back(&cursor_.FieldByName(name));
  file_.SetFileName(file_name);
  file_.CreateNew();
  if (options_.field_names) AppendNames();
  const int32_t total = cursor_.GetRecordCount();
  TRecordProgress progress(options_.progress ? cursor_.Callbacks().progress : nullptr,
                           progress_step_, static_cast<uint64_t>(std::max(total, 0)));
  int64_t written = 0;
  cursor_.MoveToBeginning();
  uint16_t result = 0;
  // Each call reads up to kRecordsPerRead records from the current position; a nonzero result ends
  // the loop.
  do {
    result = cursor_.ReadRecords(true, kRecordsPerRead, [&](const uint8_t* record) {
      AppendLine(record);
      progress.Advance(static_cast<uint64_t>(++written));
      return true;
    });
  } while (result == 0);
  // Passing more than the limit makes the size test fail for any non-empty block, so whatever is
  // left is written.
  WriteIfFull(kBlockLimit + 1);
  file_.Close();
  progress.Finish();
  return written;
}

void TTableExport::AppendNames() {
  line_.clear();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) line_ += options_.delimiter;
    line_ += fields_[i]->name;
  }
  line_ += kLineEnd;
  // Flushes before appending, so a block goes past the limit only when a single line is longer
  // than the limit by itself.
  WriteIfFull(line_.size());
  block_ += line_;
}

void TTableExport::AppendLine(const uint8_t* record) {
  line_.clear();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) line_ += options_.delimiter;
    const std::optional<std::string> text = format_.Format(*fields_[i], record);
    if (!text) {
      TDataEngine::Instance().RaiseError(TESSIL_EXPORTERROR,
                                         {.table = cursor_.DisplayName(),
                                          .field = fields_[i]->name,
                                          .detail = "Error exporting data value"});
    }
    AppendValue(*fields_[i], *text);
  }
  line_ += kLineEnd;
  WriteIfFull(line_.size());
  block_ += line_;
}

void TTableExport::AppendValue(const TFieldDefinition& field, const std::string& text) {
  const char quote = options_.quote;
  // The trailing zero ends the array but is left out of the search by the `sizeof specials - 1`
  // count, so five characters are looked for.
  const char specials[] = {options_.delimiter, '"', '\'', '\r', '\n', '\0'};
  // A non-empty String is always quoted, and an empty one is written bare. Other types are quoted
  // only when they hold a special character.
  const bool quoted = (field.data_type == kTypeString && !text.empty()) ||
                      text.find_first_of(specials, 0, sizeof specials - 1) != std::string::npos;
  if (!quoted) {
    line_ += text;
    return;
  }
  line_ += quote;
  for (size_t at = 0; at < text.size();) {
    // `next` is one past the next quote, or the end of the text. For a"b: first at=0, next=2 and
    // a" is copied and the quote doubled; then at=2, next=3 and b is copied. The result is "a""b".
    const size_t next = std::min(text.find(quote, at), text.size() - 1) + 1;
    line_.append(text, at, next - at);
    if (text[next - 1] == quote) line_ += quote;
    at = next;
  }
  line_ += quote;
}

void TTableExport::WriteIfFull(size_t next) {
  // An empty block is never written, and a block that still has room for `next` more bytes is
  // kept.
  if (block_.empty() || block_.size() + next <= kBlockLimit) return;
  file_.WriteBytes(block_.data(), static_cast<int32_t>(block_.size()));
  block_.clear();
}

}  // namespace tessil
