// TRecordEditor: the BLOB values a post stores. Each field ends with a chain
// of its own or none: a record that takes another record's reference as it
// is gets a copy of the value, since two records sharing a chain would lose
// the value to whichever is changed or deleted first.
//
// A post first reads every value it copies and checks every old chain it
// will reuse or free, and only then writes: a copy that fails, or two
// fields that trade references, never meet a chain the post has rewritten
// already, and a failure leaves the BLOB file untouched (which keeps a
// transaction able to commit). An old chain is the record's own only when
// it carries the record's change number; any other chain is left alone,
// since freeing it would free a value some other reference stands for.
#include <span>
#include <unordered_set>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/record_editor.h"
#include "engine/storage/record_values.h"

namespace tessil {

void TRecordEditor::StoreBlobs(uint8_t* record, const uint8_t* old_record,
                               const TBlobValues& blobs) {
  if (table_.BlobFile() == nullptr) return;
  std::vector<TBlobStep> steps;
  for (const TFieldDefinition& field : table_.DataFile().Fields()) {
    if (field.IsBlob()) steps.push_back(PlanBlob(field, record, old_record, blobs));
  }
  ClaimOldChains(steps, old_record);
  for (const TBlobStep& step : steps)
    StoreStep(step, record);
}

TRecordEditor::TBlobStep TRecordEditor::PlanBlob(const TFieldDefinition& field, uint8_t* record,
                                                 const uint8_t* old_record,
                                                 const TBlobValues& blobs) {
  TBlobStep step;
  step.field = &field;
  const int32_t location = BlobLocation(field, record);
  const int32_t old_location = old_record != nullptr ? BlobLocation(field, old_record) : 0;
  if (location > 0 && location == old_location) {
    // The record's own value, unchanged: a rewrite keeps the first block and
    // moves the change number, so the stored reference is the true one.
    SetBlobLocation(field, record, old_location, BlobChangeNumber(field, old_record));
    step.keep = true;
    return step;
  }
  if (location < 0) {
    const auto pending = blobs.find(location);
    if (pending == blobs.end()) RaiseBlobError(TESSIL_INVALIDBLOBHANDLE, field);
    step.value = pending->second;
  } else if (location > 0) {
    step.copy = StoredValue(SourceField(field, location, old_record), location,
                            BlobChangeNumber(field, record));
  }
  return step;
}

const TFieldDefinition& TRecordEditor::SourceField(const TFieldDefinition& field, int32_t location,
                                                   const uint8_t* old_record) {
  // The field the value came from decides how it is stored (compressed or
  // not); a reference taken from another record is taken from this field.
  if (old_record == nullptr) return field;
  for (const TFieldDefinition& other : table_.DataFile().Fields()) {
    if (other.IsBlob() && BlobLocation(other, old_record) == location) return other;
  }
  return field;
}

void TRecordEditor::ClaimOldChains(std::vector<TBlobStep>& steps, const uint8_t* old_record) {
  if (old_record == nullptr) return;
  // The chains that stay: a chain about to be freed or rewritten must not
  // run into one of them, nor into another field's.
  std::unordered_set<uint32_t> met;
  for (const TBlobStep& step : steps) {
    if (step.keep) met.insert(uint32_t(BlobLocation(*step.field, old_record)));
  }
  for (TBlobStep& step : steps) {
    const int32_t old_location = BlobLocation(*step.field, old_record);
    if (step.keep || old_location <= 0) continue;
    step.old_chain = table_.BlobFile()->OwnedChain(uint32_t(old_location),
                                                   BlobChangeNumber(*step.field, old_record));
    for (const uint32_t block : step.old_chain) {
      if (!met.insert(block).second) RaiseBlobError(TESSIL_MEMOCORRUPT, *step.field);
    }
  }
}

void TRecordEditor::StoreStep(const TBlobStep& step, uint8_t* record) {
  if (step.keep) return;
  const TFieldDefinition& field = *step.field;
  TBlobFile& blob_file = *table_.BlobFile();
  const std::span<const uint8_t> value =
      step.copy ? std::span<const uint8_t>(*step.copy) : step.value;
  if (value.empty()) {
    // Freed blocks cannot be taken back.
    if (!step.old_chain.empty()) reversible_ = false;
    for (const uint32_t block : step.old_chain)
      blob_file.FreeBlock(block);
    SetFieldNull(field, record);
    return;
  }
  reversible_ = false;  // nor can rewritten ones
  const uint32_t reused = step.old_chain.empty() ? 0 : step.old_chain.front();
  const uint32_t change_number = table_.DataFile().TakeNextBlobChange();
  const uint32_t first = blob_file.WriteBlob(value, change_number, field, reused);
  SetBlobLocation(field, record, int32_t(first), change_number);
}

std::vector<uint8_t> TRecordEditor::StoredValue(const TFieldDefinition& field, int32_t location,
                                                uint32_t change_number) {
  auto value = table_.BlobFile()->ReadBlob(uint32_t(location), change_number, field);
  // The value the reference named has been replaced: nothing true to copy.
  if (!value) RaiseBlobError(TESSIL_MEMOCORRUPT, field);
  return std::move(*value);
}

void TRecordEditor::RaiseBlobError(uint16_t code, const TFieldDefinition& field) const {
  TDataEngine::Instance().RaiseError(code, {.table = display_name_, .field = field.name});
}

}  // namespace tessil
