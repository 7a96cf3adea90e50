// The table around the files tessil-dump inspects: outside any transaction,
// with at most the one password given, and never a lock (the tool must not
// change a folder's lock file). The table fuzzer uses it for its files too.
#pragma once

#include <memory>
#include <string>

#include "engine/buffers/table_file_owner.h"
#include "engine/core/data_password.h"

namespace tessil {

class TDumpTable : public TTableFileOwner {
 public:
  TDumpTable(std::string name, std::string password);

  std::string DisplayName() const override { return name_; }
  TCipherContext* Cipher() override;
  // Raises 10498 unless the given password fits.
  void FindTablePassword(const TPasswordCheck& check) override;
  bool InTransaction() const override { return false; }
  bool HoldsUnwrittenAppends() const override { return false; }
  void SetModifiedSinceFlush() override {}
  bool ForceBufferFlush() const override { return false; }
  bool PrepareDiskRead(TDataCursor*) override { return true; }

 private:
  std::string name_;
  std::string password_text_;
  std::unique_ptr<TDataPassword> password_;
};

}  // namespace tessil
