// TLocalCursor: importing and exporting the table's records as delimited
// text and as a binary stream. The work is done by TTableImport,
// TTableExport, TTableStreamSave and TTableStreamLoad.
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_export.h"
#include "engine/cursors/table_export_stream.h"
#include "engine/cursors/table_import.h"
#include "engine/cursors/table_import_stream.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

int ProgressStepOf(const TDataCursor& cursor) {
  return cursor.Directory().Session().ProgressStep();
}

// Runs `operation` on the open cursor; a closed one is opened for it (in
// primary-index order) and closed again.
template <typename Operation>
auto OnOpenCursor(TDataCursor& cursor, Operation operation) {
  if (cursor.IsOpen()) return operation();
  cursor.OpenCursor();
  try {
    auto result = operation();
    cursor.CloseCursor();
    return result;
  } catch (...) {
    cursor.CloseCursor();
    throw;
  }
}

}  // namespace

int64_t TLocalCursor::ImportFromText(const std::string& file_name,
                                     const TTextTransferOptions& options) {
  RequireWritable();
  return OnOpenCursor(
      *this, [&] { return TTableImport(*this, options, ProgressStepOf(*this)).Run(file_name); });
}

int64_t TLocalCursor::ExportToText(const std::string& file_name,
                                   const TTextTransferOptions& options) {
  return OnOpenCursor(
      *this, [&] { return TTableExport(*this, options, ProgressStepOf(*this)).Run(file_name); });
}

std::vector<uint8_t> TLocalCursor::SaveToStream(bool with_identity, bool progress) {
  return OnOpenCursor(*this, [&] {
    return TTableStreamSave(*this, ProgressStepOf(*this)).Save(with_identity, progress);
  });
}

void TLocalCursor::LoadFromStream(std::span<const uint8_t> stream, bool with_identity,
                                  bool progress) {
  RequireWritable();
  OnOpenCursor(*this, [&] {
    TTableStreamLoad(*this, ProgressStepOf(*this)).Load(stream, with_identity, progress);
    return 0;
  });
}

}  // namespace tessil
