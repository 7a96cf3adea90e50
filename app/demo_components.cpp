/*
 * Builds the demo's non-visual components in dependency order. The session comes first, then the
 * database and the query that find it by session name, then the data source over the query, and
 * last the persistent fields bound to the query. Each component is created with this object as its
 * owner. The password handler counts every request and answers from a budget for each round, which
 * the click refills, so a password that does not fit cannot be asked for without end.
 */
#include "app/demo_components.h"

#include "components/tessil_database.h"
#include "components/tessil_query.h"
#include "components/tessil_session.h"
#include "framework/field_def.h"
#include "framework/field_factory.h"
#include "tools/sample/demo_settings.h"

namespace tessil {
namespace {

// The database and the query name their session by this string, so all three components must use
// the same value.
constexpr const char* kSessionName = "My";
constexpr const char* kDatabaseName = "kb";
// The form's SQL; a click replaces it with the text of the SQL file.
constexpr const char* kDesignSql = "SELECT * FROM Topic ";
constexpr uint8_t kLockRetryCount = 15;
constexpr uint16_t kLockWaitTime = 100;
constexpr uint16_t kProgressSteps = 20;
constexpr int kTextSize = 250;
constexpr int kUidSize = 50;

// The form's persistent fields: name, class (by its type) and size.
const TFieldDef kFields[TDemoComponents::kPersistentFieldCount] = {
    {"ID", TFieldType::ftInteger},
    {"CategoriesID", TFieldType::ftString, kTextSize},
    {"UID", TFieldType::ftString, kUidSize},
    {"Approve", TFieldType::ftBoolean},
    {"Title", TFieldType::ftString, kTextSize},
    {"Reference", TFieldType::ftString, kTextSize},
    {"ProductID", TFieldType::ftSmallint},
    {"InsertDate", TFieldType::ftDateTime},
    {"EditDate", TFieldType::ftDateTime},
    {"Keywords", TFieldType::ftString, kTextSize},
    {"PriorityID", TFieldType::ftSmallint},
    {"UserID", TFieldType::ftSmallint},
    {"RecycleBin", TFieldType::ftBoolean}};

}  // namespace

TDemoComponents::TDemoComponents() {
  // The container's name is set first; the names of the components below are set one by one.
  SetName("Form1");
  CreateSession();
  CreateDatabase();
  CreateQuery();
  // The data source is created after the query so that it can point at the query at once. The
  // fields come last because each one is bound to the query.
  data_source_ = new TDataSource(this);
  data_source_->SetName("DataSource1");
  data_source_->SetDataSet(query_);
  CreatePersistentFields();
}

// The owned components go last created first: the fields before the query.
TDemoComponents::~TDemoComponents() = default;

void TDemoComponents::CreateSession() {
  session_ = new TTESSILSession(this);
  session_->SetName("TESSILSession1");
  session_->SetSessionName(kSessionName);
  session_->SetSessionType(TSessionType::stLocal);
  session_->SetLockProtocol(TLockProtocol::lpPessimistic);
  session_->SetLockRetryCount(kLockRetryCount);
  session_->SetLockWaitTime(kLockWaitTime);
  session_->SetProgressSteps(kProgressSteps);
  // The lambda only forwards to the member handler, which has access to answers_left_ and the
  // database.
  session_->OnPassword = [this](TTESSILSession& sender, bool& continue_asking) {
    TESSILSession1Password(sender, continue_asking);
  };
}

void TDemoComponents::CreateDatabase() {
  database_ = new TTESSILDatabase(this);
  database_->SetName("TESSILDatabase1");
  database_->SetSessionName(kSessionName);
  database_->SetDatabaseName(kDatabaseName);
  database_->SetKeepTablesOpen(false);
}

void TDemoComponents::CreateQuery() {
  query_ = new TTESSILQuery(this);
  query_->SetName("TESSILQuery1");
  query_->SetSessionName(kSessionName);
  query_->SetDatabaseName(kDatabaseName);
  query_->SQL().Add(kDesignSql);
  query_->SetRequestLive(true);
  query_->SetMaxRowCount(-1);
  query_->AutoDisplayLabels = false;
  query_->CopyOnAppend = false;
}

void TDemoComponents::CreatePersistentFields() {
  for (int i = 0; i < kPersistentFieldCount; ++i) {
    // The field class comes from the definition's type. fields_ keeps a pointer to each field in
    // kFields order for PersistentField.
    TField* field = CreateDefaultField(this, kFields[i]);
    // The query's name is joined to the column name, so "TESSILQuery1" and "Title" give
    // "TESSILQuery1Title".
    field->SetName(query_->Name() + kFields[i].name);
    field->SetDataSet(query_);
    fields_[i] = field;
  }
}

void TDemoComponents::TESSILSession1Password(TTESSILSession&, bool& continue_asking) {
  // The count is taken before the budget check, so PasswordRequests also counts the requests that
  // were answered no.
  ++password_requests_;
  if (answers_left_ == 0) return;  // the engine's error ends the open
  // With 3 answers per round, requests 1 to 3 add the password and ask for a retry; the 4th
  // returns with continue_asking left as the engine passed it.
  --answers_left_;
  // The password goes to the database's session rather than to sender, and continue_asking set to
  // true makes the engine try the open again.
  database_->Session().AddPassword(kDemoTablePassword);
  continue_asking = true;
}

}  // namespace tessil
