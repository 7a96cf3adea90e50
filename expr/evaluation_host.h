// TEvaluationHost: what the caller of Evaluate supplies besides the tree. Its
// one required part is the column callback, which loads a column's value for
// the record being evaluated; the evaluator itself knows nothing of cursors,
// tables or queries. The other hooks answer what needs them (sub-queries,
// text search, AutoInc values, custom functions); their defaults give the
// results the language defines for a column or name that is not bound.
//
// The SQL processor's host reads the column's source (chosen by the node's
// `source`), the filter host the cursor's current record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TExpToken;

// One argument of a custom function call, as the function receives it.
struct TCustomFunctionParam {
  uint32_t number = 0;  // from 1
  std::string name;     // "Param_<n>", or "<table>_<column>_<n>" for a column
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
  uint32_t size = 0;
  uint8_t scale = 0;
  uint32_t offset = 0;  // of the argument's indicator byte in `buffer`
};

// A call of a custom function: for each argument in turn, `buffer` holds an
// indicator byte (1 when the argument has a value) followed by the value in
// the record format.
struct TCustomFunctionCall {
  std::string_view name;
  uint8_t result_type = 0;
  uint8_t result_sub_type = 0;
  uint32_t result_size = 0;
  std::vector<uint8_t> buffer;
  std::vector<TCustomFunctionParam> params;
};

// `call` computed by the registered function of its name (custom_functions.h);
// none (NULL) when no registered function has that name.
std::optional<std::vector<uint8_t>> CallRegisteredFunction(const TCustomFunctionCall& call);

class TEvaluationHost {
 public:
  virtual ~TEvaluationHost() = default;

  // Loads the value of `column` (bound by the checker) for `record`: sets
  // is_null and the value bytes (Reserve first for more than 1016 bytes) and
  // `size`. A String takes its characters and a NUL, size = length + 1 (an
  // empty text when NULL); a BLOB its whole contents (a Memo followed by a
  // NUL, size = length + 1); any other type the field bytes.
  virtual void LoadColumn(const void* record, TExpToken& column) = 0;

  // IN (SELECT ...): whether the sub-query's result has a row whose column
  // equals `value`.
  virtual bool SubQueryContains(const void* /*record*/, const TExpToken& /*sub_query*/,
                                const TExpToken& /*value*/) {
    return false;
  }

  // TEXTSEARCH and TEXTOCCURS over the column's current text by its table's
  // full-text rules: whether the text matches `words`, how many matches it
  // holds. The defaults are the results for a column bound to no table.
  virtual bool TextSearch(const void* /*record*/, const TExpToken& /*column*/,
                          std::string_view /*words*/) {
    return false;
  }
  virtual uint16_t TextOccurs(const void* /*record*/, const TExpToken& /*column*/,
                              std::string_view /*words*/) {
    return 0;
  }

  // LASTAUTOINC and IDENT_CURRENT: the last AutoInc value assigned through
  // the named source table; 0 for a name that is none.
  virtual int32_t LastAutoInc(std::string_view /*table*/) { return 0; }

  // The name of the table `column` (bound by the checker) is read from, as
  // a custom function's argument names it. The default is the qualifier the
  // column was written with; a host that knows the column's source table
  // answers that table's name.
  virtual std::string SourceTableName(const TExpToken& column) const;

  // A custom function: its result in the record format of the result type,
  // or none (the call is then NULL). What it raises reaches the caller of
  // Evaluate. The default asks the process's registered functions.
  virtual std::optional<std::vector<uint8_t>> CallCustomFunction(const TCustomFunctionCall& call) {
    return CallRegisteredFunction(call);
  }
};

}  // namespace tessil
