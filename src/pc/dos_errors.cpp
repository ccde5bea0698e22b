#include "pc/dos_errors.h"

#include <cerrno>

namespace pc {

uint16_t DosErrorFromErrno(int hostErrno, bool missingIsPath) {
  switch (hostErrno) {
    case 0:
      return DosError::None;
    case ENOENT:
      return missingIsPath ? DosError::PathNotFound : DosError::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    case EBADF:
      return DosError::InvalidHandle;
    case EXDEV:
      return DosError::NotSameDevice;
    default:
      // EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOTEMPTY, EBUSY, ETXTBSY and
      // what DOS has no word for: the request was refused.
      return DosError::AccessDenied;
  }
}

}  // namespace pc
