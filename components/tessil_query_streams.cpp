// The query's stream operations: text import and export and the binary
// record streams, done by the result's cursor with the query's progress
// events attached for the length of the operation.
#include "components/tessil_query.h"

#include "framework/field.h"

namespace tessil {
namespace {

// Puts `callbacks` on `cursor` for the length of one operation.
class TCallbackScope {
 public:
  TCallbackScope(TDataCursor& cursor, TCursorCallbacks callbacks)
      : cursor_(cursor), saved_(cursor.Callbacks()) {
    callbacks.data_lost = nullptr;
    cursor_.SetCallbacks(std::move(callbacks));
  }
  ~TCallbackScope() { cursor_.SetCallbacks(std::move(saved_)); }
  TCallbackScope(const TCallbackScope&) = delete;
  TCallbackScope& operator=(const TCallbackScope&) = delete;

 private:
  TDataCursor& cursor_;
  TCursorCallbacks saved_;
};

}  // namespace

// Without fields of its own a transfer takes the query's data fields in
// order.
// (an import whose first line names its fields takes those).
void TTESSILQuery::DefaultTransferFields(TTextTransferOptions& options, bool import) const {
  if (!options.fields.empty() || (import && options.field_names)) return;
  for (size_t i = 0; i < FieldCount(); ++i) {
    if (!Fields(i).Calculated()) options.fields.push_back(Fields(i).FieldName());
  }
}

int64_t TTESSILQuery::ImportTable(const std::string& file_name, TTextTransferOptions options) {
  CheckActive();
  CheckCanModify();
  CheckBrowseMode();
  options.progress = static_cast<bool>(OnImportProgress);
  DefaultTransferFields(options, /*import=*/true);
  int64_t count = 0;
  RunInsertingOperation([&] {
    TCallbackScope scope(*Cursor(), EventCallbacks(OnImportProgress, {}));
    count = Cursor()->ImportFromText(file_name, options);
  });
  return count;
}

void TTESSILQuery::LoadFromStream(std::span<const uint8_t> stream, bool with_identity) {
  CheckActive();
  CheckCanModify();
  CheckBrowseMode();
  RunInsertingOperation([&] {
    TCallbackScope scope(*Cursor(), EventCallbacks(OnLoadFromStreamProgress, {}));
    Cursor()->LoadFromStream(stream, with_identity, static_cast<bool>(OnLoadFromStreamProgress));
  });
}

// The rows inserted show, also those an error left behind.
void TTESSILQuery::RunInsertingOperation(const std::function<void()>& operation) {
  try {
    operation();
  } catch (...) {
    CursorPosChanged();
    Refresh();
    throw;
  }
  CursorPosChanged();
  Refresh();
}

int64_t TTESSILQuery::ExportTable(const std::string& file_name, TTextTransferOptions options) {
  CheckActive();
  CheckBrowseMode();
  options.progress = static_cast<bool>(OnExportProgress);
  DefaultTransferFields(options, /*import=*/false);
  TCallbackScope scope(*Cursor(), EventCallbacks(OnExportProgress, {}));
  const int64_t count = Cursor()->ExportToText(file_name, options);
  // The export walked the cursor away from the active record.
  CursorPosChanged();
  return count;
}

std::vector<uint8_t> TTESSILQuery::SaveToStream(bool with_identity) {
  CheckActive();
  CheckBrowseMode();
  TCallbackScope scope(*Cursor(), EventCallbacks(OnSaveToStreamProgress, {}));
  std::vector<uint8_t> stream =
      Cursor()->SaveToStream(with_identity, static_cast<bool>(OnSaveToStreamProgress));
  CursorPosChanged();
  return stream;
}

}  // namespace tessil
