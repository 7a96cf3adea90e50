// tessil-dump: prints what a table's files hold, in plain words: the data
// file's header, the field definitions, the index definitions and, on
// request, the records. It opens the files read-only and never writes.
//
//   tessil-dump [--records] [--password-stdin] <table.dat>
//
// The password of an encrypted table is read from standard input, never from
// the command line, where other users could see it.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "crypto/engine_cipher.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

constexpr const char* kUsage = "usage: tessil-dump [--records] [--password-stdin] <table.dat>\n";

// The table around the files being inspected: read-only, outside any
// transaction, with at most the one password given.
class TDumpTable : public TTableFileOwner {
 public:
  explicit TDumpTable(std::string name, std::string password)
      : name_(std::move(name)), password_text_(std::move(password)) {}

  std::string DisplayName() const override { return name_; }
  TCipherContext* Cipher() override { return password_ ? &password_->Context() : nullptr; }
  void FindTablePassword(const TPasswordCheck& check) override {
    if (!password_text_.empty()) {
      auto candidate = std::make_unique<TDataPassword>(password_text_);
      if (candidate->Fits(check)) {
        password_ = std::move(candidate);
        return;
      }
    }
    TDataEngine::Instance().RaiseError(TESSIL_NOTSUFFTABLERIGHTS, {.table = name_});
  }
  bool InTransaction() const override { return false; }
  bool HoldsUnwrittenAppends() const override { return false; }
  void SetModifiedSinceFlush() override {}
  bool ForceBufferFlush() const override { return false; }
  bool PrepareDiskRead(TDataCursor*) override { return true; }

 private:
  std::string name_;
  std::string password_text_;
  std::unique_ptr<TDataPassword> password_;
};

const char* TypeName(uint8_t code) {
  const TDataTypeInfo* info = FindDataType(code);
  return info != nullptr ? info->name : "unknown";
}

void PrintHeader(const TDataFile& file) {
  std::printf("Table %s\n", file.GetDisplayName().c_str());
  std::printf("  format version     %u\n", file.FormatVersion());
  std::printf("  description        %s\n", file.Description().c_str());
  std::printf("  records            %u live, %u slots, first free slot %u\n", file.RecordCount(),
              file.NextRecordNumber() - 1, file.FirstFreeRecord());
  std::printf("  record size        %u bytes\n", file.RecordSize());
  std::printf("  last RecordID      %d\n", file.LastRecordID());
  std::printf("  last AutoInc value %d\n", file.LastAutoIncValue());
  std::printf("  encrypted          %s\n", file.Encrypted() ? "yes" : "no");
  std::printf("  locale             %u\n", file.LocaleID());
  std::printf("  index page size    %u bytes\n", file.IndexPageSize());
  std::printf("  BLOB block size    %u bytes, %u BLOB fields\n", file.BlobBlockSize(),
              file.BlobFieldCount());
  std::printf("  user version       %u.%u\n", file.UserMajorVersion(), file.UserMinorVersion());
  std::printf("  change counter     %u\n", file.ChangeCounter());
}

void PrintFields(const TDataFile& file) {
  std::printf("Fields (%u)\n", file.FieldCount());
  for (const TFieldDefinition& field : file.Fields()) {
    std::printf("  %3u %-20s %-9s", field.field_number, field.name.c_str(),
                TypeName(field.data_type));
    if (field.declared_size != 0) std::printf(" size %u", field.declared_size);
    if (field.sub_type != 0) std::printf(" subtype %u", field.sub_type);
    if (field.data_type == kTypeBcd) std::printf(" scale %u", field.declared_scale);
    if (field.required) std::printf(" required");
    if (!field.default_value.empty()) std::printf(" default %s", field.default_value.c_str());
    if (field.compression_level != 0) std::printf(" compressed %u", field.compression_level);
    std::printf("  @%u\n", field.record_offset);
  }
}

std::string FieldNameOf(const TDataFile& file, uint16_t number) {
  const TFieldDefinition* field = file.FieldByNumber(number);
  return field != nullptr ? field->name : "#" + std::to_string(number);
}

// The index definitions, read straight from the index file beside the data file.
void PrintIndexes(TDataFile& file, TDumpTable& table, const std::string& index_name) {
  TEngineFile index_file;
  index_file.SetFileName(index_name);
  index_file.Options().read_only = true;
  if (!index_file.Exists()) {
    std::printf("Indexes: no index file %s\n", index_name.c_str());
    return;
  }
  index_file.Open();
  std::vector<uint8_t> area(kIndexDefinitionCount * kIndexDefinitionSize);
  {
    std::lock_guard access(index_file.AccessGuard());
    index_file.Seek(TSeekOrigin::kBegin, kFileHeaderSize);
    index_file.ReadBytes(area.data(), static_cast<int32_t>(area.size()));
  }
  if (TCipherContext* cipher = table.Cipher()) DecryptBuffer(*cipher, area.data(), area.size());
  std::printf("Indexes\n");
  for (size_t slot = 0; slot < kIndexDefinitionCount; ++slot) {
    const TIndexDefinition index = TIndexDefinition::Decode(
        std::span<const uint8_t>(area).subspan(slot * kIndexDefinitionSize, kIndexDefinitionSize));
    if (index.fields.empty()) continue;
    std::printf("  %2zu %-20s key %u bytes%s%s%s, fields", slot,
                slot == kPrimaryIndex ? "(primary)" : index.name.c_str(), index.key_size,
                index.unique ? ", unique" : "", index.case_insensitive ? ", no case" : "",
                index.full_text ? ", full text" : "");
    for (size_t i = 0; i < index.fields.size(); ++i) {
      std::printf(" %s%s", FieldNameOf(file, index.fields[i]).c_str(),
                  index.descending[i] ? " desc" : "");
    }
    std::printf("\n");
  }
}

void PrintRecords(TDataFile& file) {
  std::printf("Records\n");
  std::vector<uint8_t> record(file.RecordSize());
  for (uint32_t slot = 1; slot < file.NextRecordNumber(); ++slot) {
    file.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] == kRecordDeleted) {
      std::printf("  slot %u: deleted\n", slot);
      continue;
    }
    std::printf("  slot %u: RecordID %lld", slot,
                static_cast<long long>(*GetIntegerField(RecordIDField(), record.data())));
    for (const TFieldDefinition& field : file.Fields()) {
      const std::optional<std::string> text = FieldValueText(field, record.data());
      std::printf(", %s=%s", field.name.c_str(), text ? text->c_str() : "NULL");
    }
    std::printf("\n");
  }
}

// The index file's name: the data file's name with the index extension.
std::string IndexFileName(const std::string& data_name) {
  const TEngineSettings& settings = TDataEngine::Instance().settings;
  const std::string& data_extension = settings.table_data_extension;
  const bool has_extension =
      data_name.size() > data_extension.size() && data_name.ends_with(data_extension);
  const std::string base =
      has_extension ? data_name.substr(0, data_name.size() - data_extension.size()) : data_name;
  return base + settings.table_index_extension;
}

int Dump(const std::string& path, bool records, const std::string& password) {
  TDumpTable table(path, password);
  TDataFile file(table);
  file.SetFileName(path);
  file.Options().read_only = true;
  file.OpenDataFile();
  PrintHeader(file);
  PrintFields(file);
  PrintIndexes(file, table, IndexFileName(path));
  if (records) PrintRecords(file);
  return 0;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  bool records = false;
  bool password_from_stdin = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--records") {
      records = true;
    } else if (argument == "--password-stdin") {
      password_from_stdin = true;
    } else if (path.empty() && !argument.starts_with("--")) {
      path = argument;
    } else {
      std::fputs(tessil::kUsage, stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(tessil::kUsage, stderr);
    return 2;
  }
  std::string password;
  if (password_from_stdin) std::getline(std::cin, password);
  try {
    return tessil::Dump(path, records, password);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessil-dump: %s\n", error.what());
    return 1;
  }
}
