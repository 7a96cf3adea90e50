// The generic Locate and Lookup: a walk over the records comparing field
// values. Descendants with an index or a cursor search answer faster.
#include <algorithm>

#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "framework/data_set.h"
#include "framework/field.h"
#include "consts/component_messages.h"
#include "framework/framework_messages.h"

namespace tessil {
namespace {

// Null matches only null, and non-strings compare with ==. For strings a partial key applies only
// to the last key field: "Smithson" is cut to "Smi" to match "Smi".
bool SameValue(const TVariant& field, const TVariant& value, const TLocateOptions& options,
               bool last) {
  if (field.IsNull() || value.IsNull()) return field.IsNull() && value.IsNull();
  if (field.Kind() != TVariant::TKind::kString) return field == value;
  std::string text = field.AsString();
  const std::string wanted = value.AsString();
  if (options.partial_key && last) text = text.substr(0, wanted.size());
  return options.case_insensitive ? SameName(text, wanted) : text == wanted;
}

}  // namespace

bool TDataSet::MatchesRecord(const std::vector<TField*>& fields,
                             const std::vector<TVariant>& values,
                             const TLocateOptions& options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    // Missing values count as null, so surplus fields match only where they are null.
    const TVariant wanted = i < values.size() ? values[i] : TVariant::Null();
    if (!SameValue(fields[i]->Value(), wanted, options, i + 1 == fields.size())) return false;
  }
  return true;
}

// This is a linear scan from First. A matching record stays current, and a miss returns to the
// start bookmark. Controls are re-enabled even when the scan throws.
bool TDataSet::Locate(std::string_view key_fields, const TVariant& values,
                      const TLocateOptions& options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  if (fields.empty()) throw EDatabaseError(kNoFieldsForLocate);
  const std::vector<TVariant> wanted = values.Elements();
  const TBookmark start = GetBookmark();
  DisableControls();
  bool found = false;
  try {
    for (First(); !Eof() && !found;) {
      found = MatchesRecord(fields, wanted, options);
      if (!found) Next();
    }
    if (!found) GotoBookmark(start);
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

TVariant TDataSet::Lookup(std::string_view key_fields, const TVariant& values,
                          std::string_view result_fields) {
  const TBookmark start = GetBookmark();
  // A miss yields an empty variant, and Locate has already restored the position.
  if (!Locate(key_fields, values)) return {};
  TVariant result = FieldValues(result_fields);
  // Locate moved to the match, so the position is restored after the result is read.
  GotoBookmark(start);
  return result;
}

}  // namespace tessil
