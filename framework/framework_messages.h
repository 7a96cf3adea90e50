// Messages of the plain database error that the dataset framework raises for
// misuse of a dataset, its fields or its parameters (those the components
// share with it are in consts/component_messages.h).
#pragma once

namespace tessil {

inline constexpr const char* kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kDataSetBusy =
    "Cannot close a dataset while it reads, calculates or filters a record";
inline constexpr const char* kDataSetNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kFieldNotFound = "Field '%s' not found";
inline constexpr const char* kFieldRequired = "Field '%s' must have a value";
inline constexpr const char* kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* kInvalidVariantConversion = "Invalid variant type conversion";
inline constexpr const char* kLookupIncomplete = "Lookup information for field '%s' is incomplete";
inline constexpr const char* kParamNotFound = "Parameter '%s' not found";
// Filled in by the field itself: field name, then the other values.
inline constexpr const char* kFieldTypeMismatch = "Type mismatch for field '%s', expecting: ";
inline constexpr const char* kFieldSizeMismatch = "Size mismatch for field '%s', expecting: ";
inline constexpr const char* kFieldAccess = "Cannot access field '%s' as type ";
inline constexpr const char* kFieldInvalidValue = "Invalid value for field '%s': ";
inline constexpr const char* kFieldOutOfRange = "Value out of range for field '%s': ";

}  // namespace tessil
