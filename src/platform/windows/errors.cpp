// Error numbers on Windows: Win32 errors turned into the DOS numbers of the
// run-time error stop, and the system's text of an error for the reasons.
#include "platform/windows/windows.h"

namespace platform {

int ErrorFromWin32(DWORD E, bool DirMissing) {
  // The device errors keep DOS's order from write-protect (19, 150) to
  // general failure (31, 162), as the critical-error numbers did.
  if (E >= DWORD(ERROR_WRITE_PROTECT) && E <= DWORD(ERROR_GEN_FAILURE))
    return ErrWriteProtected + int(E - DWORD(ERROR_WRITE_PROTECT));
  switch (E) {
    case ERROR_SUCCESS:
      return ErrNone;
    case ERROR_FILE_NOT_FOUND:
      return DirMissing ? ErrPathNotFound : ErrFileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE: case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: case ERROR_DIRECTORY: case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: case ERROR_CANT_RESOLVE_FILENAME:
      return ErrPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ErrTooManyFiles;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: case ERROR_DELETE_PENDING:
    case ERROR_NETWORK_ACCESS_DENIED: case ERROR_BUSY: case ERROR_USER_MAPPED_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrAccessDenied;
    case ERROR_INVALID_HANDLE:
      return ErrBadHandle;
    case ERROR_NOT_SAME_DEVICE:
      return ErrNotSameDevice;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE:
      return ErrShortWrite;
    default:
      return ErrGeneralFailure;
  }
}

std::string Win32Text(DWORD E) {
  wchar_t* Buf = nullptr;
  // The system allocates the text and stores its address in Buf, hence the cast; LocalFree must
  // release it. No arguments are passed, so inserts such as %1 must stay unexpanded.
  const DWORD N = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, E, 0, reinterpret_cast<wchar_t*>(&Buf), 0, nullptr);
  std::string Text = N && Buf ? Narrow(std::wstring_view(Buf, N)) : std::string();
  if (Buf) LocalFree(Buf);
  // Callers put the text inside their own lines, so "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' ' ||
                           Text.back() == '.'))
    Text.pop_back();
  // A code without a system text still gives a reason, its decimal number.
  return Text.empty() ? "error " + std::to_string(E) : Text;
}

}  // namespace platform
