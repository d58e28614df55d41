// errno to the DOS error numbers that the run-time error stop reports.
#include <cerrno>

#include "platform/platform.h"

namespace platform {

int ErrorFromErrno(int E, bool DirMissing) {
  switch (E) {
    case 0:
      return ErrNone;
    case ENOENT:
      return DirMissing ? ErrPathNotFound : ErrFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP:
      return ErrPathNotFound;
    case EMFILE: case ENFILE:
      return ErrTooManyFiles;
    case EACCES: case EPERM: case EISDIR: case EEXIST: case EBUSY:
      return ErrAccessDenied;
    case EBADF:
      return ErrBadHandle;
    case EXDEV:
      return ErrNotSameDevice;
    case ENOSPC: case EFBIG: case EDQUOT:
      return ErrShortWrite;  // disk full
    case EROFS:
      return ErrWriteProtected;
    default:
      return ErrGeneralFailure;  // EIO and the rest
  }
}

}  // namespace platform
