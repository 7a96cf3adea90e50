// The keys and trees of a TIndexFile: each operation runs on a TIndexTree of
// its index, and starts over once when the table changed underneath.
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tree.h"

namespace tessil {

void TIndexFile::BuildKey(uint8_t index, const uint8_t* record, uint8_t* key) {
  Layout(index).BuildKey(record, key);
}

int TIndexFile::CompareKeys(uint8_t index, const uint8_t* a, const uint8_t* b, uint32_t length) {
  return Layout(index).Compare(a, b, length);
}

bool TIndexFile::FindKey(uint8_t index, const uint8_t* key, TIndexPath& path) {
  return Restarting([&] { return TIndexTree(*this, index).Find(key, path); });
}

void TIndexFile::InsertKey(uint8_t index, const uint8_t* key, uint32_t slot) {
  Restarting([&] { TIndexTree(*this, index).Insert(key, slot); });
}

void TIndexFile::DeleteKey(uint8_t index, const uint8_t* key) {
  Restarting([&] { TIndexTree(*this, index).Delete(key); });
}

void TIndexFile::ReplaceKey(uint8_t index, const uint8_t* old_key, const uint8_t* new_key,
                            uint32_t slot) {
  DeleteKey(index, old_key);
  try {
    InsertKey(index, new_key, slot);
  } catch (const ETESSILEngineError&) {
    // A new key that is taken (or finds the file full) leaves the old one.
    InsertKey(index, old_key, slot);
    throw;
  }
}

void TIndexFile::RaiseKeyViolation(uint8_t index) const {
  const std::string& name = Definition(index).name;
  TDataEngine::Instance().RaiseError(
      TESSIL_KEYVIOL,
      {.table = GetDisplayName(), .index = name.empty() ? kPrimaryIndexDisplayName : name});
}

uint32_t TIndexFile::KeyPosition(const TIndexPath& path) {
  return Restarting([&] { return TIndexTree(*this, path.index).Position(path); });
}

uint32_t TIndexFile::KeyCount(uint8_t index) {
  return Restarting([&] { return TIndexTree(*this, index).Count(); });
}

}  // namespace tessil
