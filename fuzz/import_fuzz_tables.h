// TImportFuzzTables: the two tables of the import fuzzer, "source" and
// "copy", of the import tests' every-type definition, in the in-memory
// database, each behind an exclusive cursor kept open; and what the first
// byte of an input means.
//
// An input's first byte (see ImportFuzzChoice): bits 0-1 the delimiter;
// bits 2-3 the columns: every field listed (0), six of them listed out of
// order (1), a names line and every field listed (2), a names line alone
// (3); bit 4 the decimal comma (with a delimiter other than the comma); bit
// 5 day-first dates and 12-hour times; bits 6-7 what the rest is:
// delimited text (0 and 1), a binary stream (2), a binary stream with
// record identities (3).
// Text files go to a temporary folder of their own (under /dev/shm when
// there is one), which goes with the object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"

namespace tessil {

enum class TImportFuzzMode : uint8_t { kText, kStream, kStreamWithIdentity };

struct TImportFuzzChoice {
  TImportFuzzMode mode = TImportFuzzMode::kText;
  TTextTransferOptions options{};
};

TImportFuzzChoice ImportFuzzChoice(uint8_t first_byte);

class TImportFuzzTables {
 public:
  // Raises what making and opening the tables raises.
  TImportFuzzTables();
  ~TImportFuzzTables();
  TImportFuzzTables(const TImportFuzzTables&) = delete;
  TImportFuzzTables& operator=(const TImportFuzzTables&) = delete;

  TDataCursor& Source() { return *source_; }
  TDataCursor& Copy() { return *copy_; }
  // A path in the temporary folder.
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  // `options` with every field listed when it lists none (an export needs
  // a list).
  TTextTransferOptions ExportOptions(TTextTransferOptions options) const;
  // Empties both tables.
  void Empty();
  // Inserts the import tests' every-type rows 1 to `count` into the source
  // table.
  void FillSource(int32_t count);

 private:
  std::unique_ptr<TDataCursor> OpenTable(const std::string& name);

  std::filesystem::path folder_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* database_ = nullptr;
  std::unique_ptr<TDataCursor> source_;
  std::unique_ptr<TDataCursor> copy_;
};

}  // namespace tessil
