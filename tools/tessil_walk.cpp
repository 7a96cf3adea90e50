// tessil-walk: shows a table as a cursor sees it: every record in the order
// of a named index (or in physical order), with its sequence number and
// physical record number. It opens the table read-only through a session of
// its own, as any program using the engine would (so the folder's lock file
// is opened, and made when missing).
//
// The password of an encrypted table is read from standard input, never from
// the command line, where other users could see it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tools/table_tool_main.h"

namespace tessil {
namespace {

constexpr const char* kUsage =
    "usage: tessil-walk [--index <name> | --natural] [--backward] [--password-stdin] "
    "<table.dat>\n"
    "  --index <name>    the order of that index (\"\" for the primary index, the default)\n"
    "  --natural         physical order, deleted slots left out\n"
    "  --backward        from the last record to the first\n"
    "  --password-stdin  read the password of an encrypted table from standard input\n";

// Records read per read bracket: writers elsewhere get their turn between.
constexpr uint32_t kRecordsPerBracket = 1000;

struct TWalkRequest {
  std::string path;
  std::optional<std::string> index;  // none: physical order
  bool backward = false;
  bool password_from_stdin = false;
};

bool ParseArguments(int argc, char** argv, TWalkRequest& request) {
  request.index = "";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--index" && i + 1 < argc) {
      request.index = argv[++i];
    } else if (argument == "--natural") {
      request.index.reset();
    } else if (argument == "--backward") {
      request.backward = true;
    } else if (!TakeCommonArgument(argument, request)) {
      return false;
    }
  }
  return !request.path.empty();
}

void PrintRecord(const TDataCursor& cursor, const uint8_t* record) {
  std::printf("  %d (slot %d):", cursor.GetSequenceNumber(), cursor.GetPhysicalRecordNumber());
  const char* separator = " ";
  for (const TFieldDefinition& field : cursor.Fields()) {
    const std::optional<std::string> text = FieldValueText(field, record);
    std::printf("%s%s=%s", separator, field.name.c_str(), text ? text->c_str() : "NULL");
    separator = ", ";
  }
  std::printf("\n");
}

void Walk(TDataCursor& cursor, bool backward) {
  cursor.OpenCursor();
  const bool natural = cursor.InNaturalOrder();
  std::printf("%s of %s, %d records\n",
              natural ? "Physical order"
                      : ("Index " + std::to_string(cursor.IndexNumber()) + " \"" +
                         cursor.CurrentIndex().name + "\"")
                            .c_str(),
              cursor.TableName().c_str(), cursor.GetRecordCount());
  backward ? cursor.MoveToEnd() : cursor.MoveToBeginning();
  uint16_t result = 0;
  while (result == 0) {
    result = cursor.ReadRecords(!backward, kRecordsPerBracket, [&](const uint8_t* record) {
      if (record[kRecordStatusOffset] == kRecordLive) PrintRecord(cursor, record);
      return true;
    });
  }
}

void Walk(const TWalkRequest& request, const std::string& password) {
  const std::filesystem::path path(request.path);
  TDataSession session;
  if (!password.empty()) session.AddPassword(password);
  TDataDirectory& database =
      session.OpenDatabase("Walk", path.has_parent_path() ? path.parent_path().string() : ".");
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
  cursor->SetTableName(path.filename().string());
  cursor->SetOptions({.read_only = true, .natural_order_on_open = !request.index.has_value()});
  if (request.index.has_value()) {
    cursor->OpenCursor();
    cursor->SwitchIndex(*request.index);
  }
  Walk(*cursor, request.backward);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  return tessil::RunTableTool<tessil::TWalkRequest>(
      "tessil-walk", tessil::kUsage, argc, argv, tessil::ParseArguments,
      [](const tessil::TWalkRequest& request, const std::string& password) {
        // The cursor needs the engine's sessions and registries; stopping it
        // closes whatever a failed walk left open.
        tessil::TDataEngine& engine = tessil::TDataEngine::Instance();
        engine.Start();
        try {
          tessil::Walk(request, password);
        } catch (...) {
          engine.Stop();
          throw;
        }
        engine.Stop();
      });
}
