/*
 * Turns an errno value into the engine's error code, with several errno values sharing one code.
 */
#include "platform/os_error.h"

#include <cerrno>

#include "consts/error_codes.h"

namespace tessil {

uint16_t EngineCodeOfErrno(int os_error) {
  switch (os_error) {
    case ENOENT:
    case ENOTDIR:
      return TESSIL_OSENOENT;
    case EMFILE:
    case ENFILE:
      return TESSIL_OSEMFILE;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case EAGAIN:  // a byte-range or share lock held by someone else
      return TESSIL_OSEACCES;
    case EBADF:
      return TESSIL_OSEBADF;
    case ENOMEM:
      return TESSIL_OSENOMEM;
    case ENODEV:
    case ENXIO:
      return TESSIL_OSENODEV;
    case EXDEV:
      return TESSIL_OSENOTSAM;
    // Any errno not listed above, including 0, falls to the unknown code.
    default:
      return TESSIL_OSUNKNOWN;
  }
}

}  // namespace tessil
