// The vocabulary of the dataset framework: field types, dataset states and
// the small enumerations the dataset, its fields and its data links share.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/engine_callbacks.h"

namespace tessil {

enum class TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftGuid,
};

// The name a message uses for a field type ("Integer", "String" ...).
const char* FieldTypeName(TFieldType type);

enum class TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

// What GetRecord is asked for and what it answers.
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a record, before the first, after the
// last, or a new record not yet posted.
enum class TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

// What a dataset tells its data links.
enum class TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};

// What an error event decides about a failed post, edit or delete: the
// engine's own answer to a failed edit (TDataAction: fail, abort, retry).

struct TLocateOptions {
  bool case_insensitive = false;
  bool partial_key = false;
};

struct TDataSetFilterOptions {
  bool case_insensitive = false;
  bool no_partial_compare = false;
  bool operator==(const TDataSetFilterOptions&) const = default;
};

// A bookmark's bytes; empty for none.
using TBookmark = std::vector<uint8_t>;

}  // namespace tessil
