/*
 * Gives the dump tool's table owner its cipher and password check. The single password passed at
 * construction is tried against the file's check; if it fits, it is kept and Cipher returns its
 * context, otherwise an engine error is raised.
 */
#include "tools/dump/dump_table.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {

TDumpTable::TDumpTable(std::string name, std::string password)
    : name_(std::move(name)), password_text_(std::move(password)) {}

TCipherContext* TDumpTable::Cipher() {
  return password_ ? &password_->Context() : nullptr;
}

void TDumpTable::FindTablePassword(const TPasswordCheck& check) {
  if (!password_text_.empty()) {
    auto candidate = std::make_unique<TDataPassword>(password_text_);
    if (candidate->Fits(check)) {
      password_ = std::move(candidate);
      return;
    }
  }
  TDataEngine::Instance().RaiseError(TESSIL_NOTSUFFTABLERIGHTS, {.table = name_});
}

}  // namespace tessil
