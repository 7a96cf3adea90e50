// TDataFile: what a restructuring that keeps the records changes in place —
// the names and descriptions of the fields and the table's attributes.
#include <algorithm>

#include "engine/core/coding.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/short_string_field.h"

namespace tessil {

using namespace data_header;

void TDataFile::SetNamesAndAttributes(const std::vector<TFieldDefinition>& fields,
                                      const TTableAttributes& attributes) {
  const size_t count = std::min(fields.size(), fields_.size());
  for (size_t i = 0; i < count; ++i) {
    fields_[i].name = fields[i].name;
    fields_[i].description = fields[i].description;
  }
  fields_dirty_ = true;
  StoreShortString(Header() + kDescriptionAt, kDescriptionWidth, attributes.description);
  StoreLE<uint16_t>(Header() + kUserMajorVersionAt, attributes.user_major_version);
  StoreLE<uint16_t>(Header() + kUserMinorVersionAt, attributes.user_minor_version);
  StoreLE<int32_t>(Header() + kLastAutoIncValueAt, std::max(attributes.last_autoinc_value, 0));
  MarkHeaderDirty();
}

}  // namespace tessil
