// TDemoComponents: the demo form's components that are not controls, made
// and set up as the form describes them: the session "My", the database
// "kb" on it, the live query "SELECT * FROM Topic " over "kb" with its 13
// persistent fields, and the data source the grid shows. The password
// handler of the session is part of it: it adds the demo's table password.
//
// Passwords: the engine asks again after every answer while no password of
// the session fits the table, so a handler that always answers would be
// asked without end by a table with another password. The handler answers
// at most kPasswordAnswersPerOpen times between two calls of
// StartPasswordRound (one per button click); after that it answers no and
// the open fails with the engine's error.
#pragma once

#include <string>

#include "framework/component.h"
#include "framework/data_source.h"

namespace tessil {

class TField;
class TTESSILDatabase;
class TTESSILQuery;
class TTESSILSession;

class TDemoComponents : public TComponent {
 public:
  static constexpr int kPasswordAnswersPerOpen = 3;
  static constexpr int kPersistentFieldCount = 13;

  TDemoComponents();
  ~TDemoComponents() override;

  TTESSILSession& TESSILSession1() { return *session_; }
  TTESSILDatabase& TESSILDatabase1() { return *database_; }
  TTESSILQuery& TESSILQuery1() { return *query_; }
  TDataSource& DataSource1() { return *data_source_; }
  TField& PersistentField(int index) const { return *fields_[index]; }

  // The session's OnPassword handler: adds the demo's password to the
  // session of TESSILDatabase1 and asks the engine to try again, while the
  // round's answers last.
  void TESSILSession1Password(TTESSILSession& sender, bool& continue_asking);
  // A new round of answers for the next open.
  void StartPasswordRound() { answers_left_ = kPasswordAnswersPerOpen; }
  // How often the engine asked for a password since the components were made.
  int PasswordRequests() const { return password_requests_; }

 private:
  void CreateSession();
  void CreateDatabase();
  void CreateQuery();
  void CreatePersistentFields();

  TTESSILSession* session_ = nullptr;
  TTESSILDatabase* database_ = nullptr;
  TTESSILQuery* query_ = nullptr;
  TDataSource* data_source_ = nullptr;
  TField* fields_[kPersistentFieldCount] = {};
  int answers_left_ = kPasswordAnswersPerOpen;
  int password_requests_ = 0;
};

}  // namespace tessil
