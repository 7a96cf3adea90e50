// TTableVerify: every index's tree walked whole and its keys counted against
// the live records, the rebuild of every index from the records when one
// does not match (or when asked), and the header's counters against what
// the record pass met.
#include <limits>

#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/index_builder.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_verify.h"
#include "engine/cursors/table_verify_trees.h"
#include "engine/storage/record_prefix.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// A counter already at the int32 maximum has no next value left, so CheckCounters reports it as
// invalid.
constexpr int32_t kLargestInteger = std::numeric_limits<int32_t>::max();

}  // namespace

// Walks the primary tree (number 0) and then each secondary tree, counting keys. A defined index
// whose count differs from live_count_, or a walk that raises, clears indexes_good_, and the loop
// ends.
void TTableVerify::CheckKeyCounts() {
  TIndexFile& index = table_->IndexFile();
  const uint8_t secondary = index.SecondaryIndexCount();
  for (uint8_t number = 0; number <= secondary && indexes_good_; ++number) {
    try {
      const uint64_t keys = TIndexTreeCheck(index, number).CountKeys();
      if (index.IsDefined(number) && keys != live_count_) indexes_good_ = false;
    } catch (const ETESSILEngineError&) {
      indexes_good_ = false;
    }
    // Progress is the share of secondary indexes walked. With 4 secondaries, index 2 reports 50;
    // with none, the single primary step reports 100.
    log_.Step("index data", secondary == 0 ? 100 : number * 100 / secondary);
  }
  // The full-text key count is not compared with live_count_, since WordKeys yields several keys
  // per record; only a walk that raises marks the indexes bad.
  try {
    // The words of every record were found; the tree must hold them well.
    if (indexes_good_ && index.IsDefined(kFullTextIndex))
      TIndexTreeCheck(index, kFullTextIndex).CountKeys();
  } catch (const ETESSILEngineError&) {
    indexes_good_ = false;
  }
  log_.Step("index data", 100);
}

// Outside repair mode this only logs the mismatch and marks the table faulty. In repair mode it
// empties the index file, rewrites the full-text parameters and refills every defined primary and
// secondary index from the records. The full-text definition is held aside during that fill, then
// restored before its words are filled.
void TTableVerify::RebuildIndexes() {
  const bool forced = options_.force_index_rebuild;
  if (!log_.Repair()) {
    log_.Line("Indexes do not match record data and are invalid");
    log_.MarkFaulty();
    return;
  }
  if (!forced)
    log_.Line("Indexes do not match record data and are invalid, starting to fix indexes");
  TIndexFile& index = table_->IndexFile();
  // Emptying drops every tree, so each defined index is refilled, not only the one whose count
  // failed.
  index.EmptyFile();
  index.WriteTextIndexParameters(*parameters_);
  // The words go in after the keys, so that a record a key violation costs
  // its place has none to take out.
  const TIndexDefinition full_text = index.Definition(kFullTextIndex);
  index.SetDefinition(kFullTextIndex, TIndexDefinition{});
  std::vector<uint8_t> marked;
  for (uint8_t number = 0; number <= index.SecondaryIndexCount(); ++number) {
    if (index.IsDefined(number)) marked.push_back(number);
  }
  const std::string step = forced ? "Rebuilding indexes" : "Repairing indexes";
  TCursorCallbacks callbacks;
  // Capped at 99 so that 100 is reported only after the words are filled as well.
  callbacks.progress = [this, &step](int percent) { log_.NamedStep(step, std::min(percent, 99)); };
  TIndexBuilder builder(*table_, cursor_.DisplayName(), callbacks,
                        cursor_.Directory().Session().ProgressStep());
  // A record the builder drops is logged and taken off live_count_, which keeps the record count
  // that CheckCounters compares in step.
  builder.OnDropped([this](uint32_t slot) { RecordDropped(slot); });
  builder.Fill(marked, true);
  index.SetDefinition(kFullTextIndex, full_text);
  FillWords();
  log_.NamedStep(step, 100);
  // A forced rebuild is not a fault; a repair of mismatching indexes marks the table faulty.
  if (!forced) {
    log_.Line("Invalid indexes fixed");
    log_.MarkFaulty();
  }
}

void TTableVerify::RecordDropped(uint32_t slot) {
  // The dropped record is read back only to name its RecordID in the log line.
  std::vector<uint8_t> record(table_->DataFile().RecordSize());
  table_->DataFile().ReadRecord(slot, record.data());
  log_.MarkFaulty();
  log_.Line("Error rebuilding index keys for physical record # " + std::to_string(slot) +
            TVerifyLog::RecordIDText(LoadLE<int32_t>(record.data() + kRecordIDOffset)) +
            ", error fixed but physical record deleted");
  --live_count_;
}

void TTableVerify::FillWords() {
  TDataFile& data = table_->DataFile();
  TIndexFile& index = table_->IndexFile();
  // There is nothing to fill without a full-text index, or with one that covers no fields.
  if (!index.IsDefined(kFullTextIndex) || index.Definition(kFullTextIndex).fields.empty()) return;
  std::vector<uint8_t> record(data.RecordSize());
  // Slots run from 1 up to NextRecordNumber() - 1, and deleted slots are skipped.
  for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
    data.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] == kRecordDeleted) continue;
    try {
      for (const std::vector<uint8_t>& key : WordKeys(record.data()))
        index.InsertKey(kFullTextIndex, key.data(), slot);
    } catch (const ETESSILEngineError& error) {
      // An error on one record is logged and the pass goes on with the next slot.
      log_.MarkFaulty();
      log_.Line("Unexpected error '" + error.Message() +
                "' during rebuild of index keys for physical record # " + std::to_string(slot) +
                TVerifyLog::RecordIDText(LoadLE<int32_t>(record.data() + kRecordIDOffset)) +
                ", continuing with repair");
    }
  }
}

// Compares the header's last RecordID, last auto-increment value and record count with the highest
// values and live count met in the record pass, and in repair mode overwrites each bad one.
void TTableVerify::CheckCounters() {
  TDataFile& data = table_->DataFile();
  // Repair checks the stored value; a check alone uses working_last_id_. In either mode, a
  // working_last_id_ at the int32 maximum counts as invalid.
  const int32_t last_id = log_.Repair() ? data.LastRecordID() : working_last_id_;
  // For example, with highest_id_ 120, a last ID of 100 is reported and, in repair, set to 120.
  if (last_id < highest_id_ || working_last_id_ == kLargestInteger) {
    log_.Fault("Invalid next available record ID of " + std::to_string(last_id));
    if (log_.Repair()) data.SetLastRecordID(highest_id_);
  }
  const int32_t last_autoinc = data.LastAutoIncValue();
  if (last_autoinc < highest_autoinc_ || last_autoinc == kLargestInteger) {
    log_.Fault("Invalid next available auto-increment value of " + std::to_string(last_autoinc));
    if (log_.Repair()) data.SetLastAutoIncValue(int32_t(highest_autoinc_));
  }
  // live_count_ already excludes records dropped during an index rebuild.
  if (data.RecordCount() != live_count_) {
    log_.Fault("Invalid total record count of " + std::to_string(data.RecordCount()));
    if (log_.Repair()) data.SetRecordCount(live_count_);
  }
}

}  // namespace tessil
