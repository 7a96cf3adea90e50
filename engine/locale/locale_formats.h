// Reading a locale's number and date conventions from ICU into the engine's
// format settings.
#pragma once

#include <string>

#include "engine/locale/format_settings.h"

namespace tessil {

// The settings of the ICU locale `icu_locale`: each value that ICU knows
// replaces the one of DefaultLocaleFormatSettings(). Date and time patterns
// are written in the engine's letters (d, M, y, "AMPM"); two-digit years of
// ICU's short patterns become four-digit ones.
TFormatSettings ReadLocaleFormats(const std::string& icu_locale);

}  // namespace tessil
