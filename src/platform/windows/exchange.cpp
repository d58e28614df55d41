// Putting messages.old back on Windows, which has no atomic exchange of two
// names: messages.old is copied to messtemp.ra and put in place by the safe
// replacement, so the current file becomes messages.old and MESSAGES.RA is
// whole at every instant. A missing MESSAGES.RA gets messages.old moved back.
#include "platform/windows/windows.h"

namespace platform {

namespace {

// messages.old has a second name; a failing look counts as shared.
bool SharesItsFile(const BoardFiles& B) {
  const HANDLE H = OpenPath(B.BackupPath, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) return true;
  BY_HANDLE_FILE_INFORMATION I;
  const bool Shared = !FileInfo(H, I) || I.nNumberOfLinks > 1;
  CloseHandle(H);
  return Shared;
}

int CopyBackupToTemp(BoardFiles& B) {
  if (int E = CreateTempFile(B)) return E;
  const HANDLE From = OpenPath(B.BackupPath, GENERIC_READ, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_DELETE);
  if (From == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError());
  const int E = CopyFileBytes(From, HandleOf(B.TempFd), UINT64_MAX);
  CloseHandle(From);
  return E;
}

}  // namespace

BackupState CheckPair(BoardFiles& B, bool AreaMissing, uint64_t& BackupSize) {
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(B.BackupPath, A)) {
    const DWORD E = GetLastError();
    if (E == ERROR_FILE_NOT_FOUND && !AreaMissing) return BackupState::NoBackup;
    B.Why = E == ERROR_FILE_NOT_FOUND
                ? "there is neither MESSAGES.RA nor messages.old in " + B.Dir
                : "cannot read " + B.BackupPath;
    return BackupState::NotFound;
  }
  if (A.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return BackupState::NotABackup;
  BackupSize = uint64_t(A.nFileSizeHigh) << 32 | A.nFileSizeLow;
  if (BackupSize % RecordSize != 0) return BackupState::Torn;
  if (AreaMissing) return BackupState::AreaMissing;
  return OpenArea(B, true) ? BackupState::Both : BackupState::NotFound;
}

int ExchangeBackup(BoardFiles& B, int& Step) {
  Step = 1;
  if (int E = HoldIfUnchanged(B, "nothing was undone")) return E;
  ReleaseSignals();
  // Step numbers as where the atomic exchange is missing on other systems.
  Step = 3;
  if (int E = CopyBackupToTemp(B)) return E;
  int Inner = 0;
  int E = ReplaceBoardFiles(B, Inner);
  if (E == ErrNone) E = FinishReplacement(B, Inner);
  if (E) Step = 10 + Inner;
  return E;
}

int RestoreBackup(BoardFiles& B, int& Step) {
  // A messages.old with a second name (a kept version): a flushed copy of
  // it takes the name MESSAGES.RA, then messages.old's own name goes, so
  // the live board never shares a version's file.
  const bool Copy = SharesItsFile(B);
  Step = 3;
  if (Copy) {
    if (!RemovePath(B.TempPath) && GetLastError() != ERROR_FILE_NOT_FOUND)
      return ErrorFromWin32(GetLastError());
    if (int E = CopyFileFlushed(B.BackupPath, B.TempPath)) {
      RemovePath(B.TempPath);
      return E;
    }
  }
  Step = 1;
  HoldSignals();
  // Without MOVEFILE_REPLACE_EXISTING: a MESSAGES.RA made meanwhile stays.
  const bool Moved = MovePath(Copy ? B.TempPath : B.BackupPath, B.AreaPath, false);
  int E = Moved ? ErrNone : ErrorFromWin32(GetLastError());
  if (E == ErrNone && Copy) {
    Step = 4;
    if (!RemovePath(B.BackupPath)) E = ErrorFromWin32(GetLastError());
  }
  ReleaseSignals();
  return E;
}

}  // namespace platform
