// Messages of the plain database error that the dataset components raise for
// misuse of the components themselves (no engine code, message only).
#pragma once

namespace tessil {

// Texts with %s take one name when raised, as kSessionNameExists does through DatabaseError.
inline constexpr const char* kFieldCannotBeModified = "Field '%s' cannot be modified";
inline constexpr const char* kFieldNotInCurrentIndex = "Field '%s' is not in the current index";
inline constexpr const char* kCircularDataLink = "Circular data links are not allowed";
inline constexpr const char* kTransactionActive = "Database '%s' already has an active transaction";
inline constexpr const char* kNoActiveTransaction = "Database '%s' has no active transaction";
inline constexpr const char* kNoFieldsForLocate = "No fields specified for locate";
inline constexpr const char* kBlobFieldInLocate = "Blob field '%s' not allowed in locate or lookup";
inline constexpr const char* kTooManyLocateFields = "Too many fields for locate";
inline constexpr const char* kNoFunctionResultType = "No function result type for function '%s'";
inline constexpr const char* kFunctionNotFound = "Function '%s' not found";
inline constexpr const char* kFunctionParamTypeMissing =
    "Function parameter data type missing for function '%s'";
inline constexpr const char* kFunctionNameBuiltIn =
    "Function name '%s' is already the name of a built-in function or keyword";
inline constexpr const char* kTooManyFunctions = "Too many custom functions (at most 1023)";
inline constexpr const char* kTooManyFunctionParams =
    "Too many parameters for function '%s' (at most 64)";
inline constexpr const char* kNotEngineDataSet = "Field '%s' does not belong to an engine dataset";
inline constexpr const char* kBlobStreamPosition = "BLOB stream position out of range";
// Raised by SetSessionName, with the clashing name in place of %s.
inline constexpr const char* kSessionNameExists = "Session name '%s' already exists";
inline constexpr const char* kSessionNameInvalid = "Session name '%s' is not valid";
inline constexpr const char* kDatabaseNameMissing = "Database name is missing";
inline constexpr const char* kDatabaseNameInvalid = "Database name '%s' is not valid";
// Raised by Activate when the name is still empty after OnStartup.
inline constexpr const char* kSessionNameMissing = "Session name is missing";
inline constexpr const char* kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* kDatabaseClosed = "Cannot perform this operation on a closed database";
// Raised by CheckInactive, and so by SetSessionName, SetAutoSessionName and the inactive-only
// remote setters on an active session.
inline constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
// Raised by CheckActive, so the password methods fail while no engine session exists.
inline constexpr const char* kSessionInactive =
    "Cannot perform this operation on an inactive session";
// Raised when an auto-named session is renamed from outside NameAutoSession.
inline constexpr const char* kAutoSessionActive =
    "Cannot perform this operation on the active auto-session";
// Raised by CheckOwnerSessions when auto-naming is switched on and the owner has any other
// session.
inline constexpr const char* kAutoSessionOnlyActive =
    "The active auto-session can be the only active session";
// Raised at construction when another session of the same owner is auto-named.
inline constexpr const char* kAutoSessionExists = "This auto-session already exists";
// Raised by the record dataset's OpenCursor when it has no record or no cursor.
inline constexpr const char* kTableHandleError = "Error creating table handle";
inline constexpr const char* kNoSQLStatement = "No SQL statement available";
inline constexpr const char* kNoParameterType = "No parameter type for parameter '%s'";
// Raised by the record dataset's SetFieldData and SetBlobFieldData outside the states each
// accepts.
inline constexpr const char* kNotEditing = "Table is not in edit or insert mode";
inline constexpr const char* kEngineComponentExists = "An engine component already exists";
inline constexpr const char* kEngineActive =
    "Cannot perform this operation when the engine is active";
// Raised by Activate for a remote session when the engine runs as a server; this is checked before
// the general refusal of remote sessions.
inline constexpr const char* kRemoteSessionOnServer =
    "Cannot activate a remote session with the server engine";
inline constexpr const char* kDatabaseNameExists = "Database name '%s' already exists";

}  // namespace tessil
