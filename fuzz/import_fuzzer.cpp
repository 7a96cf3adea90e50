// Feeds malformed import text and binary streams to ImportFromText and
// LoadFromStream. The first byte of an input chooses the options and what
// the rest is (import_fuzz_tables.h); the rest is loaded into the empty
// "source" table.
//
// What must hold: nothing but an engine error escapes; an import error
// names a line and a column that lie inside the text; an import that went
// through reports the records it inserted. Then whatever the source table
// took goes round: exported (or saved) and imported (or loaded) into the
// empty "copy" table, which must go through and hold the same values, so
// that a second export (or save) gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/import_fuzz_tables.h"

namespace tessil {
namespace {

TImportFuzzTables* tables = nullptr;

// The byte length of line `line` (from 1) of `text`, its line feed aside;
// none for a line past the end.
std::optional<size_t> LineLength(std::string_view text, uint32_t line) {
  size_t start = 0;
  for (uint32_t at = 1; at < line; ++at) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
  const size_t end = text.find('\n', start);
  return (end == std::string_view::npos ? text.size() : end) - start;
}

void CheckImportError(const ETESSILEngineError& error, std::string_view text) {
  if (error.ErrorCode() != TESSIL_IMPORTERROR) return;
  const std::optional<size_t> length = LineLength(text, error.ErrorLine());
  if (error.ErrorLine() < 1 || error.ErrorColumn() < 1 || !length ||
      error.ErrorColumn() > *length + 2) {
    std::fprintf(stderr, "outside the text: line %u, column %u: %s\n", error.ErrorLine(),
                 error.ErrorColumn(), error.what());
    std::abort();
  }
}

void ImportText(const TTextTransferOptions& options, std::string_view text) {
  const std::string path = tables->PathOf("input.txt");
  WriteWholeFile(path, std::string(text));
  TDataCursor& source = tables->Source();
  try {
    const int64_t imported = source.ImportFromText(path, options);
    if (imported != source.GetTableRecordCount()) std::abort();
  } catch (const ETESSILEngineError& error) {
    CheckImportError(error, text);
  }
}

void TextRoundTrip(const TTextTransferOptions& import_options) {
  const TTextTransferOptions options = tables->ExportOptions(import_options);
  const std::string first = tables->PathOf("first.txt");
  const std::string second = tables->PathOf("second.txt");
  const int64_t exported = tables->Source().ExportToText(first, options);
  if (tables->Copy().ImportFromText(first, options) != exported) std::abort();
  tables->Copy().ExportToText(second, options);
  const std::string exported_text = ReadWholeFile(first);
  const std::string imported_text = ReadWholeFile(second);
  if (exported_text != imported_text) {
    std::fprintf(stderr, "the export changed on its way round:\n%s\n---\n%s\n",
                 exported_text.c_str(), imported_text.c_str());
    std::abort();
  }
}

void LoadStream(std::span<const uint8_t> stream, bool with_identity) {
  try {
    tables->Source().LoadFromStream(stream, with_identity, false);
  } catch (const ETESSILEngineError&) {
    // The records before the fault stay; they go round below.
  }
}

void StreamRoundTrip(bool with_identity) {
  const std::vector<uint8_t> saved = tables->Source().SaveToStream(with_identity, false);
  tables->Copy().LoadFromStream(saved, with_identity, false);
  if (tables->Source().SaveToStream(false, false) != tables->Copy().SaveToStream(false, false)) {
    std::abort();
  }
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tessil::tables = new tessil::TImportFuzzTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tessil::TImportFuzzMode;
  if (size == 0) return 0;
  const tessil::TImportFuzzChoice choice = tessil::ImportFuzzChoice(data[0]);
  tessil::tables->Empty();
  if (choice.mode == TImportFuzzMode::kText) {
    tessil::ImportText(choice.options,
                       std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    tessil::TextRoundTrip(choice.options);
  } else {
    const bool with_identity = choice.mode == TImportFuzzMode::kStreamWithIdentity;
    tessil::LoadStream(std::span(data + 1, size - 1), with_identity);
    tessil::StreamRoundTrip(with_identity);
  }
  return 0;
}
