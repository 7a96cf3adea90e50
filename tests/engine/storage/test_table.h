// A table for the storage tests: owns nothing but its passwords, and opens
// encrypted files with the first of them that fits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "tests/engine/buffers/test_buffered_file.h"

namespace tessil {

class TTestTable : public TFakeTable {
 public:
  void AddPassword(const std::string& text) {
    passwords.push_back(std::make_unique<TDataPassword>(text));
  }
  // Makes the first password the table's own and returns its check value.
  TPasswordCheck UseFirstPassword() {
    table_password->BorrowFrom(*passwords.front());
    return passwords.front()->CheckValue();
  }
  TCipherContext* Cipher() override {
    return table_password->HasContext() ? &table_password->Context() : nullptr;
  }
  void FindTablePassword(const TPasswordCheck& check) override {
    for (const auto& password : passwords) {
      if (password->Fits(check)) {
        table_password->BorrowFrom(*password);
        return;
      }
    }
    TDataEngine::Instance().RaiseError(TESSIL_NOTSUFFTABLERIGHTS, {.table = DisplayName()});
  }

  std::vector<std::unique_ptr<TDataPassword>> passwords;
  std::unique_ptr<TDataPassword> table_password = std::make_unique<TDataPassword>();
};

}  // namespace tessil
