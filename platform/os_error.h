// Maps operating-system error numbers to engine error codes.
#pragma once

#include <cstdint>

namespace tessil {

// The engine code of the errno value `os_error`: 11010 for a missing file or
// folder, 11013 for refused access or a sharing or lock conflict, and so on;
// 11047 for anything without a closer match.
uint16_t EngineCodeOfErrno(int os_error);

}  // namespace tessil
