// The local clock and new GUIDs, as the clock functions of expressions and
// the default values of new records take them.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

// The local date (day number) and time of day (milliseconds) now.
struct TLocalMoment {
  int32_t day = 0;
  int64_t time = 0;
};
TLocalMoment LocalNow();

// A new random GUID in its text form: "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

}  // namespace tessil
