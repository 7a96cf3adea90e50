// What the table fuzzer does with a table: read all of it, then change it a
// little. Each step that meets an engine error ends there and the next step
// starts; anything but an engine error escapes as a finding.
#pragma once

namespace tessil {

class TFuzzTable;

// Every index tree and key count, the full-text parameters, every record
// with its field values, record hash, keys and BLOB values.
void ReadWholeTable(TFuzzTable& table);
// Inserts, updates and deletes a row, stores the full-text parameters again
// and writes everything.
void ChangeTable(TFuzzTable& table);

}  // namespace tessil
