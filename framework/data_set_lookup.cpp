// The lookup fields of a dataset: checked when it opens, and given their
// values with the other calculated fields of each record.
#include <algorithm>

#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "framework/data_set.h"
#include "framework/field.h"
#include "framework/framework_messages.h"

namespace tessil {

void TDataSet::AddLookupField(TField& field) {
  lookup_clients_.push_back(&field);
}

void TDataSet::RemoveLookupField(TField& field) {
  std::erase(lookup_clients_, &field);
}

void TDataSet::CheckLookupFields() const {
  for (const TField* field : fields_) {
    if (field->FieldKind() != TFieldKind::fkLookup) continue;
    if (field->LookupDataSet() == nullptr || field->KeyFields().empty() ||
        field->LookupKeyFields().empty() || field->LookupResultField().empty()) {
      throw DatabaseError(kLookupIncomplete, field->FieldName());
    }
    // Looking up in itself would move the dataset while it reads a record.
    if (field->LookupDataSet() == this) throw EDatabaseError(kCircularDataLink);
    // Unknown key fields raise "Field '%s' not found" here, not per record.
    GetFieldList(field->KeyFields());
  }
}

void TDataSet::CalculateLookupFields() {
  for (TField* field : fields_) {
    if (field->FieldKind() != TFieldKind::fkLookup) continue;
    TDataSet* source = field->LookupDataSet();
    if (source == nullptr || !source->Active()) continue;
    const TVariant keys = FieldValues(field->KeyFields());
    const std::vector<TVariant> elements = keys.Elements();
    if (std::any_of(elements.begin(), elements.end(),
                    [](const TVariant& key) { return key.IsNull(); })) {
      continue;
    }
    const TVariant value =
        source->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
    if (!value.IsNull()) field->SetValue(value);
  }
}

}  // namespace tessil
