// Named parameters of one SQL statement: ":name" becomes the "?" marker the
// statement parser takes, and the names are kept in the order met (a name
// met twice is kept twice).
//
// A name is a run of letters, digits, "_", "!", "$", "@" and the bytes 128
// to 254, or a name in double quotes (a doubled quote standing for one) or
// in brackets. A ":" inside a quoted string, a bracketed name or a comment
// ("--" to the end of the line, "/*" to "*/") starts no parameter. A ":"
// followed by nothing that makes a name still becomes a marker, without a
// name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessil {

struct TNamedStatement {
  std::string text;                      // the statement with its markers
  std::vector<std::string> param_names;  // the names in order; none for ":" alone
};

TNamedStatement ReplaceParamNames(std::string_view statement);

}  // namespace tessil
