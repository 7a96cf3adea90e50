// How the engine opens and creates its files; shared by the file layer and
// the engine object, which opens files on its behalf.
#pragma once

#include <cstdint>

namespace tessil {

// How a file is opened. `read_only` is the request going in and the actual
// access coming out of Open; `read_only_forced` tells that no other access
// was possible. `create_missing` lets Open create a missing file (one that
// exists keeps its contents). The hidden attribute has no meaning on this
// platform.
struct TFileOptions {
  bool exclusive = false;
  bool read_only = false;
  bool read_only_forced = false;
  bool temporary_attribute = false;
  bool hidden_attribute = false;
  bool create_missing = false;
};

// What creating a file does when a file of that name exists.
enum class TExistingFile : uint8_t { kEmpty, kRefuse };

}  // namespace tessil
