// The audit log on Windows: opened for appending beside the board (never a
// link, only a file) or at the user's own path (never one of the board's
// files), written, flushed (FlushFileBuffers) and closed; the text of its
// last failure; and the scratch file a pass drafts in, deleted on close.

#include "platform/filecalls.h"
#include "platform/windows/windows.h"

namespace platform {

namespace {

DWORD LastError = 0;  // of the last failing call, for LastStreamError

int Fail() {
  LastError = GetLastError();
  return ErrorFromWin32(LastError);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& A, const BY_HANDLE_FILE_INFORMATION& B) {
  return A.dwVolumeSerialNumber == B.dwVolumeSerialNumber &&
         A.nFileIndexHigh == B.nFileIndexHigh && A.nFileIndexLow == B.nFileIndexLow;
}

// True when the file open as H is one of the board's own files.
bool IsBoardFile(const BoardFiles& B, HANDLE H) {
  BY_HANDLE_FILE_INFORMATION Opened;
  if (!FileInfo(H, Opened)) return false;
  for (const std::string& Name : BoardNames(B)) {
    const HANDLE F = OpenPath(Join(B.Dir, Name), FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_DELETE);
    if (F == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION I;
    const bool Same = FileInfo(F, I) && SameFile(I, Opened);
    CloseHandle(F);
    if (Same) return true;
  }
  return MarkOf(Opened).Volume == B.AreaDevice && MarkOf(Opened).Index == B.AreaInode;
}

// True when Path, not there yet, would make one of the board's own names.
bool NamesACompanion(const BoardFiles& B, const std::string& Path) {
  const size_t Sep = Path.find_last_of("\\/:");
  const std::string Base = Sep == std::string::npos ? Path : Path.substr(Sep + 1);
  return IsBoardName(B, Base);
}

// READ_CONTROL and the attributes too: the owner and the links are looked at.
HANDLE OpenAppend(const std::string& Path, DWORD Disposition, DWORD Flags = 0) {
  return OpenPath(Path, FILE_APPEND_DATA | SYNCHRONIZE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                  Disposition, Flags);
}

// Why the log beside the board, open as Fd, may not be written or read: a
// second name (another user's file linked in), or the file of an owner the
// board does not trust (planted to receive the board's names and values,
// or to feed HISTORY forged lines). Empty when it may.
std::string UntrustedLog(const BoardFiles& B, int Fd) {
  FileLook L;
  if (LookAtOpen(Fd, L) != ErrNone) return std::string();
  if (L.Links > 1) return "it has another name besides this one";
  if (!OwnerTrusted(L, B))
    return "it belongs to " + OwnerText(L) + ", neither to you nor to the owner of the board";
  return std::string();
}

}  // namespace

int OpenLogBeside(const BoardFiles& B, int& Fd, std::string& Why) {
  const std::string Path = Join(B.Dir, LogName);
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (AttributesOf(Path, A) &&
      (A.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    Why = "it is not a regular file";
    return ErrAccessDenied;
  }
  const HANDLE H = OpenAppend(Path, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
  if (H == INVALID_HANDLE_VALUE) return Fail();
  Fd = FdOf(H);
  if (GetFileType(H) != FILE_TYPE_DISK) {
    Why = "it is not a regular file";
    CloseHandleFd(Fd);
    return ErrAccessDenied;
  }
  Why = UntrustedLog(B, Fd);
  if (!Why.empty()) {
    CloseHandleFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

int LookAtParent(const std::string& Path, FileLook& L) {
  const size_t Sep = Path.find_last_of("\\/");
  const std::string Dir = Sep == std::string::npos ? "." : Path.substr(0, Sep == 2 && Path[1] == ':' ? 3 : Sep);
  const HANDLE H = OpenPath(Dir, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) return Fail();
  int Fd = FdOf(H);
  const int E = LookAtOpen(Fd, L);
  CloseHandleFd(Fd);
  return E;
}

int OpenLogAt(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Why) {
  HANDLE H = OpenAppend(Setting, OPEN_EXISTING);
  if (H == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    if (NamesACompanion(B, Setting)) {
      Why = "it is a file of the board";
      return ErrAccessDenied;
    }
    H = OpenAppend(Setting, OPEN_ALWAYS);
  }
  if (H == INVALID_HANDLE_VALUE) {
    const int E = Fail();
    Why = LastStreamError();
    return E;
  }
  if (IsBoardFile(B, H)) {
    CloseHandle(H);
    Why = "it is a file of the board";
    return ErrAccessDenied;
  }
  Fd = FdOf(H);
  return ErrNone;
}

int OpenBoardLogForReading(const BoardFiles& B, const std::string& Setting, int& Fd) {
  const std::string Path = Setting.empty() ? Join(B.Dir, LogName) : Setting;
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (Setting.empty() && AttributesOf(Path, A) &&
      (A.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return ErrAccessDenied;  // beside the board never through a link
  const HANDLE H = OpenForReading(Path);
  if (H == INVALID_HANDLE_VALUE) return Fail();
  Fd = FdOf(H);
  if (GetFileType(H) != FILE_TYPE_DISK || (Setting.empty() && !UntrustedLog(B, Fd).empty())) {
    CloseHandleFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

int OpenScratchFile(const BoardFiles& B, int& Fd) {
  // A name nobody can guess, deleted when closed, whatever way the run ends.
  const std::string Path = Join(B.Dir, UnguessableName(".karvelox-draft-"));
  const HANDLE H = OpenPath(Path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_FLAG_DELETE_ON_CLOSE,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) return Fail();
  Fd = FdOf(H);
  return ErrNone;
}

int AppendWholeFile(int From, int To) {
  const int E = CopyAll(From, To);
  if (E != ErrNone) LastError = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
  return E;
}

int AppendFileText(int Fd, std::string_view Text) {
  const int E = WriteAll(Fd, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  if (E) LastError = GetLastError();
  return E;
}

int CloseAppendFile(int& Fd) {
  if (Fd < 0) return ErrNone;
  int E = ErrNone;
  if (!FlushHandle(HandleOf(Fd))) E = Fail();
  const int C = CloseHandleFd(Fd);
  if (E == ErrNone && C != ErrNone) {
    LastError = ERROR_GEN_FAILURE;
    E = C;
  }
  return E;
}

void StartAppendWriteOut(int Fd) {
  (void)Fd;  // Windows has no write-out without waiting; the flush at the close does it
}

std::string LastStreamError() { return Win32Text(LastError); }

}  // namespace platform
