// TTESSILFunctions: the engine component's collection of custom SQL function
// declarations (TTESSILFunction), in the order the engine reads them.
//
// Every change (Add, Delete, Clear, Assign, and the setters of the items)
// requires the engine to be inactive ("Cannot perform this operation when
// the engine is active"). Each change of the collection's membership or
// names moves its generation on, which makes items forget the item their
// name resolved to.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "components/tessil_function.h"

namespace tessil {

class TTESSILFunctions {
 public:
  TTESSILFunctions() = default;
  TTESSILFunctions(const TTESSILFunctions&) = delete;
  TTESSILFunctions& operator=(const TTESSILFunctions&) = delete;

  size_t Count() const { return functions_.size(); }
  TTESSILFunction& operator[](size_t index) const { return *functions_.at(index); }
  TTESSILFunction& Add();
  void Delete(size_t index);
  void Clear();
  // Copies every declaration of `other`.
  void Assign(const TTESSILFunctions& other);

  // The first item named `name` (letter case aside), or nullptr.
  TTESSILFunction* FindFunction(std::string_view name) const;

  // For the items: the collection's generation, and its move after a change.
  uint64_t Generation() const { return generation_; }
  void Changed() { ++generation_; }

 private:
  std::vector<std::unique_ptr<TTESSILFunction>> functions_;
  uint64_t generation_ = 1;
};

}  // namespace tessil
