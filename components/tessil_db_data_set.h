// TTESSILDBDataSet: a dataset bound by name to a database of a session
// (DatabaseName, SessionName). The database opens with the dataset's first
// database flag and lets go with its last.
//
// Database flags: up to 16; flag 0 marks an open cursor (set while the
// dataset opens, cleared after it closed), flag 6 a transaction of the
// provider interface. Setting the first flag finds the session ("Session
// name '%s' is not valid"), has it open the database by name (a component
// of that name or a temporary one) and registers the dataset as its
// client; clearing the last flag undoes that.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "components/tessil_data_set.h"

namespace tessil {

class TParams;
class TTESSILDatabase;

class TTESSILDBDataSet : public TTESSILDataSet {
 public:
  static constexpr size_t kCursorFlag = 0;
  static constexpr size_t kTransactionFlag = 6;

  // Takes the name of its owner's auto-named session when there is one.
  explicit TTESSILDBDataSet(TComponent* owner = nullptr);
  ~TTESSILDBDataSet() override;

  const std::string& DatabaseName() const { return database_name_; }
  // Each closes the dataset; raises "Cannot perform this operation on an
  // open database" while the dataset still holds its database.
  void SetDatabaseName(const std::string& name);
  const std::string& SessionName() const { return session_name_; }
  void SetSessionName(const std::string& name);
  // The database while the dataset holds it; nullptr otherwise.
  TTESSILDatabase* Database() const { return database_; }

  // Closes the dataset (its database is closing).
  virtual void Disconnect() { Close(); }

  // Provider transactions on the dataset's database.
  void PSStartTransaction();
  void PSEndTransaction(bool commit);
  bool PSInTransaction() const;
  // Runs the script `sql` through a temporary query on the dataset's
  // database with `params`; answers the rows affected.
  int64_t PSExecuteStatement(const std::string& sql, const TParams& params);

 protected:
  virtual void SetDBFlag(size_t flag, bool value);
  // For destructors: closes, and when a handler refuses, still lets go of
  // the cursor and the database.
  void CloseBeforeFreeing() noexcept;
  void OpenCursor() override;
  void CloseCursor() override;

 private:
  void CheckNoDatabase() const;

  std::string database_name_;
  std::string session_name_;
  std::bitset<16> db_flags_;
  TTESSILDatabase* database_ = nullptr;
};

}  // namespace tessil
