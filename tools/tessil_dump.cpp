// tessil-dump: prints what a table's files hold, in plain words: the data
// file's header, the field definitions, the index definitions and, on
// request, the shape of the index trees, their pages, and the records with
// their BLOB chains. It opens the files read-only and never writes.
//
// The password of an encrypted table is read from standard input, never from
// the command line, where other users could see it.
#include <cstdio>
#include <string>

#include "engine/index/index_file.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/tables/table_file_names.h"
#include "tools/dump/dump_printers.h"
#include "tools/dump/dump_table.h"
#include "tools/table_tool_main.h"

namespace tessil {
namespace {

constexpr const char* kUsage =
    "usage: tessil-dump [--records] [--index] [--pages] [--password-stdin] <table.dat>\n"
    "  --records         every record slot, with the block chains of BLOB values\n"
    "  --index           the shape of every index tree\n"
    "  --pages           every index page with its entries (implies --index)\n"
    "  --password-stdin  read the password of an encrypted table from standard input\n";

struct TDumpRequest {
  std::string path;
  bool records = false;
  bool index = false;
  bool pages = false;
  bool password_from_stdin = false;
};

// False for arguments the tool does not know.
bool ParseArguments(int argc, char** argv, TDumpRequest& request) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--records") {
      request.records = true;
    } else if (argument == "--index") {
      request.index = true;
    } else if (argument == "--pages") {
      request.index = request.pages = true;
    } else if (!TakeCommonArgument(argument, request)) {
      return false;
    }
  }
  return !request.path.empty();
}

// Opens the file of `kind` beside the data file read-only; false when missing.
bool OpenBeside(TEngineFile& file, const std::string& data_path, TTableFileKind kind) {
  file.SetFileName(TableFileName("", data_path, kind));
  file.Options().read_only = true;
  if (!file.Exists()) {
    std::printf("No %s file %s\n", kind == TTableFileKind::kIndex ? "index" : "BLOB",
                file.FileName().c_str());
    return false;
  }
  return true;
}

void Dump(const TDumpRequest& request, const std::string& password) {
  TDumpTable table(request.path, password);
  TDataFile data(table);
  data.SetFileName(request.path);
  data.Options().read_only = true;
  data.OpenDataFile();
  PrintHeader(data);
  PrintJournal(data, request.path);
  PrintFields(data);
  TIndexFile index(table, data);
  if (OpenBeside(index, request.path, TTableFileKind::kIndex)) {
    index.OpenIndexFile();
    PrintIndexDefinitions(data, index);
    if (request.index) PrintIndexTrees(index, request.pages);
  }
  if (!request.records) return;
  std::unique_ptr<TBlobFile> blobs;
  if (data.BlobFieldCount() > 0) {
    blobs = std::make_unique<TBlobFile>(table, data.BlobBlockSize());
    if (OpenBeside(*blobs, request.path, TTableFileKind::kBlob)) {
      blobs->OpenBlobFile();
    } else {
      blobs.reset();
    }
  }
  PrintRecords(data, blobs.get());
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  return tessil::RunTableTool<tessil::TDumpRequest>("tessil-dump", tessil::kUsage, argc, argv,
                                                    tessil::ParseArguments, tessil::Dump);
}
