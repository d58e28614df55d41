// Finding the board on Windows: MESSAGES.RA and its companions whatever
// their case, in the directory RA names, held open so it cannot be renamed
// under the run (a MESSAGES.RA that is a link: in its target's directory);
// and the lock, LockFileEx on a lock file beside the board,
// which the system releases when the process ends, so it is never stale.
#include "platform/windows/windows.h"

namespace platform {

namespace {

// False (last error set) when the directory cannot be listed.
bool ScanDir(const std::string& Dir, NameFound (&Found)[NameCount]) {
  for (NameFound& F : Found) F = NameFound{};
  WIN32_FIND_DATAW D;
  const HANDLE H = FindFirstFileExW(Widen(Join(Dir, "*")).c_str(), FindExInfoBasic, &D,
                                    FindExSearchNameMatch, nullptr, 0);
  if (H == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    NoteName(Found, Narrow(D.cFileName));
  } while (FindNextFileW(H, &D));
  const DWORD E = GetLastError();
  FindClose(H);
  SetLastError(E);
  return E == ERROR_NO_MORE_FILES;
}

// B.Dir and B.DirFd for the directory Dir, held open: it cannot be renamed
// or removed while the run works in it, and its identity tells it again
// after the lock wait. False with B.Why.
bool OpenBoardDirectory(BoardFiles& B, const std::string& Dir) {
  if (B.DirFd >= 0) CloseHandleFd(B.DirFd);
  B.Dir = Dir;
  B.Why.clear();
  const HANDLE H =
      OpenPath(Dir, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD E = GetLastError();
    B.Why = E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND
                ? "there is no directory " + Dir
                : "cannot open the directory " + Dir + ": " + Win32Text(E);
    return false;
  }
  B.DirFd = FdOf(H);
  return true;
}

// Where the system takes an open file or directory in the end, as a plain
// path: "\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as "\\server\...".
// Empty where the file system cannot say.
std::string FinalPath(HANDLE H) {
  wchar_t Buf[MAX_PATH * 4];
  const DWORD N = GetFinalPathNameByHandleW(H, Buf, DWORD(sizeof Buf / sizeof Buf[0]),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (N == 0 || N >= sizeof Buf / sizeof Buf[0]) return std::string();
  std::string P = Narrow(std::wstring_view(Buf, N));
  if (P.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + P.substr(8);
  if (P.rfind("\\\\?\\", 0) == 0) return P.substr(4);
  return P;
}

// Target: the file MESSAGES.RA leads to when it is a link (a symbolic
// link, or any name the system resolves elsewhere), else empty. False
// (B.Why) when it cannot be opened.
bool LinkTarget(BoardFiles& B, const std::string& Name, std::string& Target) {
  Target.clear();
  const std::string Path = Join(B.Dir, Name);
  const HANDLE H = OpenPath(Path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0, FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) {
    B.Why = "cannot read " + Path + ": " + Win32Text(GetLastError());
    return false;
  }
  const std::string Final = FinalPath(H);
  CloseHandle(H);
  const std::string Dir = FinalPath(HandleOf(B.DirFd));
  if (!Final.empty() && !Dir.empty() && !SameIgnoringCase(Final.c_str(), Join(Dir, Name).c_str()))
    Target = Final;
  return true;
}

}  // namespace

FileMark MarkOf(const BY_HANDLE_FILE_INFORMATION& I) {
  FileMark M;
  M.Volume = I.dwVolumeSerialNumber;
  M.Index = uint64_t(I.nFileIndexHigh) << 32 | I.nFileIndexLow;
  M.Size = uint64_t(I.nFileSizeHigh) << 32 | I.nFileSizeLow;
  M.WriteTime = uint64_t(I.ftLastWriteTime.dwHighDateTime) << 32 | I.ftLastWriteTime.dwLowDateTime;
  M.Attributes = I.dwFileAttributes;
  return M;
}

bool Locate(const std::string& Dir, BoardFiles& B, bool* AreaMissing) {
  if (!OpenBoardDirectory(B, Dir)) return false;
  NameFound Found[NameCount];
  if (!ScanDir(Dir, Found)) {
    B.Why = "cannot list the directory " + Dir + ": " + Win32Text(GetLastError());
    return false;
  }
  std::string Name;
  const NamePick Pick = PickAreaName(Found, B, AreaMissing, Name);
  if (Pick != NamePick::Found) return Pick == NamePick::NewArea;
  std::string Target;
  if (!LinkTarget(B, Name, Target)) return false;
  if (!Target.empty()) {
    // The link stays a link: its target is replaced, next to the target.
    const size_t Sep = Target.find_last_of('\\');
    Name = Target.substr(Sep + 1);
    if (IsCompanionName(Name)) {
      B.Why = "MESSAGES.RA is a link to " + Target +
              ", a name this program uses for its own files";
      return false;
    }
    if (!OpenBoardDirectory(B, Target.substr(0, Sep == 2 ? 3 : Sep)) || !ScanDir(B.Dir, Found)) {
      if (B.Why.empty())
        B.Why = "cannot list the directory " + B.Dir + ": " + Win32Text(GetLastError());
      return false;
    }
  }
  return SetNames(B, Found, Name);
}

bool LocateAgain(const std::string& Dir, BoardFiles& B, bool* AreaMissing) {
  BoardFiles Again;
  bool Found = Locate(Dir, Again, AreaMissing);
  BY_HANDLE_FILE_INFORMATION X, Y;
  if (!Found) {
    B.Why = Again.Why;
  } else if (!FileInfo(HandleOf(Again.DirFd), X) || !FileInfo(HandleOf(B.DirFd), Y) ||
             X.dwVolumeSerialNumber != Y.dwVolumeSerialNumber ||
             X.nFileIndexHigh != Y.nFileIndexHigh || X.nFileIndexLow != Y.nFileIndexLow) {
    B.Why = "the board moved to another directory while this run waited";
    Found = false;
  } else {
    B.AreaName = Again.AreaName, B.TempName = Again.TempName, B.BackupName = Again.BackupName;
    B.AreaPath = Again.AreaPath, B.TempPath = Again.TempPath, B.BackupPath = Again.BackupPath;
  }
  if (Again.DirFd >= 0) CloseHandleFd(Again.DirFd);
  return Found;
}

int ClearStaleName(const BoardFiles& B, const std::string& Name) {
  return RemoveIfLink(Join(B.Dir, Name));
}

int RemoveIfLink(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Path, A)) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND ? ErrNone : ErrorFromWin32(E);
  }
  if (!(A.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return ErrNone;
  const std::wstring W = Widen(Path);
  // a link goes by its name, never its target
  const bool Gone = (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(W.c_str())
                                                                     : DeleteFileW(W.c_str());
  if (!Gone && GetLastError() != ERROR_FILE_NOT_FOUND) return ErrorFromWin32(GetLastError());
  return ErrNone;
}

// ---- the lock ---------------------------------------------------------------

namespace {

double Now() { return double(MonotonicNs()) / 1e9; }

// The lock file stays when the run ends: removing it while another run may
// have it open would let two runs hold locks on two files. Opened for
// writing, so a user who cannot write the board directory cannot hold it.
HANDLE OpenLockFile(const BoardFiles& B) {
  if (ClearStaleName(B, LockName) != ErrNone) return INVALID_HANDLE_VALUE;
  return OpenPath(Join(B.Dir, LockName), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_DELETE);
}

}  // namespace

OpenResult LockBoard(BoardFiles& B) {
  const double Deadline = Now() + LockWait();
  const HANDLE H = OpenLockFile(B);
  if (H == INVALID_HANDLE_VALUE) {
    // Nothing is touched yet: a folder this user cannot write, a read-only
    // or full disk is the run-time error of the create.
    const DWORD E = GetLastError();
    B.Why = "cannot make the lock " + Join(B.Dir, LockName) + ": " + Win32Text(E);
    B.Error = ErrorFromWin32(E, E == ERROR_PATH_NOT_FOUND);
    return OpenResult::Failed;
  }
  for (;;) {
    OVERLAPPED O{};
    if (LockFileEx(H, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &O)) {
      B.LockFd = FdOf(H);
      return OpenResult::Opened;
    }
    const DWORD E = GetLastError();
    if (E != ERROR_LOCK_VIOLATION && E != ERROR_IO_PENDING) {
      CloseHandle(H);
      B.Why = "cannot take the lock " + Join(B.Dir, LockName) + ": " + Win32Text(E);
      return OpenResult::NotFound;
    }
    if (Now() >= Deadline) {
      CloseHandle(H);
      B.Why = "another run has held the lock " + Join(B.Dir, LockName) +
              " for longer than the wait";
      return OpenResult::Busy;
    }
    CheckBreak();  // a break while waiting ends the run at once
    if (Mode == ConsoleMode::Terminal) PollTerminalInput();
    Sleep(50);
  }
}

void UnlockBoard(BoardFiles& B) {
  if (B.LockFd < 0) return;
  CloseHandleFd(B.LockFd);  // releases the lock
}

void DropHeldLock() {}  // the system releases the lock with the process

}  // namespace platform
