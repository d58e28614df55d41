// The board's files on Windows: MESSAGES.RA opened with sharing that lets
// the BBS read and write meanwhile, read in blocks, messtemp.ra written and
// flushed (FlushFileBuffers), and the safe replacement: the current file
// kept as messages.old by a hard link (a flushed copy where the file system
// has none), messtemp.ra moved onto MESSAGES.RA by MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, so the name always
// holds a whole file, the old or the new.
#include "platform/windows/windows.h"

namespace platform {

namespace {

constexpr DWORD ReadAccess = GENERIC_READ;

bool IsDirectory(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA A;
  return AttributesOf(Path, A) && (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

void SetMark(BoardFiles& B, const FileMark& M) {
  B.AreaSize = M.Size;
  B.AreaDevice = M.Volume;
  B.AreaInode = M.Index;
  B.AreaMtimeSec = int64_t(M.WriteTime);
  B.AreaMtimeNsec = 0;
  B.AreaMode = (M.Attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

}  // namespace

HANDLE OpenForReading(const std::string& Path) {
  return OpenPath(Path, ReadAccess, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_DELETE);
}

bool OpenArea(BoardFiles& B, bool ForWriting) {
  if (IsDirectory(B.AreaPath)) {
    B.Why = B.AreaPath + " is not a regular file";
    return false;
  }
  const HANDLE H = OpenForReading(B.AreaPath);
  if (H == INVALID_HANDLE_VALUE) {
    B.Why = "cannot open " + B.AreaPath + ": " + Win32Text(GetLastError());
    return false;
  }
  B.AreaFd = FdOf(H);
  BY_HANDLE_FILE_INFORMATION I;
  if (!FileInfo(H, I)) {
    B.Why = "cannot read " + B.AreaPath + ": " + Win32Text(GetLastError());
    return false;
  }
  if (GetFileType(H) != FILE_TYPE_DISK || (I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    B.Why = B.AreaPath + " is not a regular file";
    return false;
  }
  const FileMark M = MarkOf(I);
  if (M.Size > BoardSizeMax) {
    B.Why = B.AreaPath + " is " + std::to_string(M.Size) +
            " bytes, more than the 64 MiB any board needs; nothing copied";
    return false;
  }
  SetMark(B, M);
  if (!ForWriting) return true;
  if (M.Attributes & FILE_ATTRIBUTE_READONLY) {
    B.Why = B.AreaPath + " is write-protected (read-only)";
    return false;
  }
  HANDLE W = OpenPath(B.AreaPath, GENERIC_WRITE, OPEN_EXISTING, 0, FILE_SHARE_DELETE);
  if (W == INVALID_HANDLE_VALUE) {
    B.Why = "cannot write " + B.AreaPath + ": " + Win32Text(GetLastError());
    return false;
  }
  CloseHandle(W);
  return true;
}

void CloseAreaFile(BoardFiles& B) {
  if (B.AreaFd >= 0) CloseHandleFd(B.AreaFd);
}

int OpenBoardFile(const BoardFiles& B, BoardFile Which, int& Fd) {
  const std::string& Path = Which == BoardFile::Area ? B.AreaPath : B.BackupPath;
  const HANDLE H = OpenForReading(Path);
  Fd = FdOf(H);
  return H == INVALID_HANDLE_VALUE ? ErrorFromWin32(GetLastError()) : ErrNone;
}

int ReadAreaBlock(BoardFiles& B, uint8_t* Buf, size_t Max, size_t& Got) {
  CheckBreak();  // a break stops a pass that lists nothing, before anything is renamed
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  return ReadAllHandle(HandleOf(B.AreaFd), Buf, Max, Got);
}

int RewindAreaFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  LARGE_INTEGER Zero{};
  return SetFilePointerEx(HandleOf(B.AreaFd), Zero, nullptr, FILE_BEGIN)
             ? ErrNone
             : ErrorFromWin32(GetLastError());
}

int ReadAreaAt(const BoardFiles& B, uint64_t At, uint8_t* Buf, size_t N, size_t& Got) {
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  while (Got < N) {
    size_t R = 0;
    if (!ReadAt(HandleOf(B.AreaFd), Buf + Got, N - Got, At + Got, R))
      return ErrorFromWin32(GetLastError());
    if (R == 0) break;
    Got += R;
  }
  return ErrNone;
}

int ReadFileBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got) {
  return ReadAllHandle(HandleOf(Fd), Buf, Max, Got);
}

void CloseReadFile(int& Fd) {
  if (Fd >= 0) CloseHandleFd(Fd);
}

int OpenRegularFile(const std::string& Path, int& Fd, std::string& Why) {
  Fd = -1;
  if (IsDirectory(Path)) {
    Why = "a directory, not a file";
    return ErrAccessDenied;
  }
  const HANDLE H = OpenPath(Path, ReadAccess, OPEN_EXISTING);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD E = GetLastError();
    Why = Win32Text(E);
    return ErrorFromWin32(E);
  }
  Fd = FdOf(H);
  if (GetFileType(H) != FILE_TYPE_DISK) {
    Why = "not a regular file";
    CloseHandleFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

int ReadTextBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got, std::string& Why) {
  const int E = ReadAllHandle(HandleOf(Fd), Buf, Max, Got);
  if (E != ErrNone) Why = Win32Text(GetLastError());
  return E;
}

// ---- messtemp.ra ------------------------------------------------------------

namespace {

// A stale file goes by its name; a read-only one loses the attribute first.
int RemoveStale(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Path, A))
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ErrNone : ErrorFromWin32(GetLastError());
  if ((A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(A.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return ErrAccessDenied;
  if (A.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(Widen(Path).c_str(), A.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  const std::wstring W = Widen(Path);
  const bool Gone = (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(W.c_str())
                                                                     : RemovePath(Path);
  if (!Gone && GetLastError() != ERROR_FILE_NOT_FOUND) return ErrorFromWin32(GetLastError());
  return ErrNone;
}

// A new file that only this run writes; others may read it.
HANDLE CreateNew(const std::string& Path) {
  return OpenPath(Path, GENERIC_WRITE, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

}  // namespace

int CreateTempFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  if (int E = RemoveStale(B.TempPath)) return E;
  const HANDLE H = CreateNew(B.TempPath);
  if (H == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError(), true);
  B.TempFd = FdOf(H);
  B.TempMade = true;
  B.TempWritten = 0;
  B.TempWrittenOut = 0;
  return ErrNone;
}

int CopyAreaStart(BoardFiles& B, uint64_t Bytes) {
  if (B.AreaFd < 0 || B.TempFd < 0) return ErrFileNotOpen;
  if (int E = CopyFileBytes(HandleOf(B.AreaFd), HandleOf(B.TempFd), Bytes)) return E;
  B.TempWritten += Bytes;
  return ErrNone;
}

int WriteTempBlock(BoardFiles& B, const uint8_t* Buf, size_t N) {
  if (B.TempFd < 0) return ErrFileNotOpen;
  if (int E = WriteAll(B.TempFd, Buf, N)) return E;
  B.TempWritten += N;
  return ErrNone;
}

void DiscardTempFile(BoardFiles& B) {
  if (B.TempFd >= 0) CloseHandleFd(B.TempFd);
  if (B.TempMade) RemovePath(B.TempPath);
  B.TempMade = false;
}

// ---- the replacement --------------------------------------------------------

// The same file index, size and write time.
int AreaUnchanged(const BoardFiles& B) {
  const HANDLE H =
      OpenPath(B.AreaPath, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0, FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND ? ErrBoardChanged : ErrorFromWin32(E);
  }
  BY_HANDLE_FILE_INFORMATION I;
  const bool Got = FileInfo(H, I);
  const DWORD E = GetLastError();
  CloseHandle(H);
  if (!Got) return ErrorFromWin32(E);
  const FileMark M = MarkOf(I);
  const bool Same = M.Volume == B.AreaDevice && M.Index == B.AreaInode && M.Size == B.AreaSize &&
                    int64_t(M.WriteTime) == B.AreaMtimeSec;
  return Same ? ErrNone : ErrBoardChanged;
}

namespace {

// Whether the board folder takes a new file, as the real run's messtemp.ra:
// a probe of a name of this process only, made and gone at its close, so
// nothing is left in the folder. A name already there proves nothing.
int CheckFolderWritable(BoardFiles& B) {
  const std::string Probe = Join(B.Dir, "kvx" + std::to_string(GetCurrentProcessId()) + ".tmp");
  const HANDLE H = OpenPath(Probe, GENERIC_WRITE, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, FILE_SHARE_DELETE);
  if (H != INVALID_HANDLE_VALUE) {
    CloseHandle(H);
    return ErrNone;
  }
  const DWORD E = GetLastError();
  if (E == ERROR_FILE_EXISTS) return ErrNone;
  B.Why = "the board directory " + B.Dir + " cannot be written: " + Win32Text(E);
  return ErrorFromWin32(E, true);
}

}  // namespace

int CheckReplaceable(BoardFiles& B) {
  if (int E = CheckFolderWritable(B)) return E;
  if (IsDirectory(B.TempPath)) {
    B.Why = B.TempPath + " is a directory";
    return ErrAccessDenied;
  }
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(B.BackupPath, A) || (A.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return ErrNone;  // made, or the link replaced
  if (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    B.Why = B.BackupPath + " is a directory";
    return ErrAccessDenied;
  }
  if (A.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected";
    return ErrAccessDenied;
  }
  return ErrNone;
}

namespace {

// A messages.old that exists must be replaceable: a file, not read-only,
// that may be opened for reading and writing. IsArea: it already is the
// current MESSAGES.RA (a run stopped between its two moves).
int CheckBackup(BoardFiles& B, bool& IsArea) {
  IsArea = false;
  if (int E = ClearStaleName(B, B.BackupName)) return E;
  if (IsDirectory(B.BackupPath)) {
    B.Why = "cannot replace " + B.BackupPath + ": it is a directory";
    return ErrAccessDenied;
  }
  const HANDLE H = OpenPath(B.BackupPath, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD E = GetLastError();
    if (E == ERROR_FILE_NOT_FOUND) return ErrNone;
    B.Why = "cannot replace " + B.BackupPath + ": " + Win32Text(E);
    return ErrorFromWin32(E);
  }
  BY_HANDLE_FILE_INFORMATION I;
  int E = FileInfo(H, I) ? ErrNone : ErrorFromWin32(GetLastError());
  CloseHandle(H);
  if (E) return E;
  const FileMark M = MarkOf(I);
  if (M.Attributes & FILE_ATTRIBUTE_READONLY) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected";
    return ErrAccessDenied;
  }
  IsArea = M.Volume == B.AreaDevice && M.Index == B.AreaInode;
  return ErrNone;
}

}  // namespace

int CopyFileFlushed(const std::string& FromPath, const std::string& ToPath) {
  const HANDLE From = OpenForReading(FromPath);
  if (From == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError());
  const HANDLE Out = CreateNew(ToPath);
  int E = Out == INVALID_HANDLE_VALUE ? ErrorFromWin32(GetLastError()) : ErrNone;
  if (!E) E = CopyFileBytes(From, Out, UINT64_MAX);
  if (!E && !FlushHandle(Out)) E = ErrorFromWin32(GetLastError());
  if (Out != INVALID_HANDLE_VALUE && !CloseHandle(Out) && !E) E = ErrorFromWin32(GetLastError());
  CloseHandle(From);
  return E;
}

bool NoHardLinks(DWORD E) {
  return E == ERROR_NOT_SUPPORTED || E == ERROR_INVALID_FUNCTION || E == ERROR_TOO_MANY_LINKS ||
         E == ERROR_NOT_SAME_DEVICE || E == ERROR_CALL_NOT_IMPLEMENTED;
}

namespace {

// The current MESSAGES.RA becomes messages.old without a moment in which
// either name is missing or torn.
int KeepBackup(const BoardFiles& B) {
  const std::string LinkPath = Join(B.Dir, LinkName);
  if (int E = RemoveStale(LinkPath)) return E;
  if (!HardLink(B.AreaPath, LinkPath)) {
    const DWORD E = GetLastError();
    if (!NoHardLinks(E)) return ErrorFromWin32(E);
    if (int C = CopyFileFlushed(B.AreaPath, LinkPath)) return C;
  }
  if (!MovePath(LinkPath, B.BackupPath, true)) return ErrorFromWin32(GetLastError());
  return ErrNone;
}

int SwapFiles(BoardFiles& B, bool BackupIsArea, int& Step) {
  Step = 4;
  if (!BackupIsArea)
    if (int E = KeepBackup(B)) return E;
  Step = 5;
  if (!MovePath(B.TempPath, B.AreaPath, true)) return ErrorFromWin32(GetLastError());
  B.TempMade = false;
  return ErrNone;
}

}  // namespace

int ReplaceBoardFiles(BoardFiles& B, int& Step) {
  CheckBreak();  // the last moment a break leaves MESSAGES.RA as it was
  Step = 1;
  if (int E = CloseHandleFd(B.AreaFd)) return E;
  Step = 2;
  if (B.TempFd < 0) return ErrFileNotOpen;
  if (!FlushHandle(HandleOf(B.TempFd))) {
    const int E = ErrorFromWin32(GetLastError());
    CloseHandleFd(B.TempFd);
    return E;
  }
  if (int E = CloseHandleFd(B.TempFd)) return E;
  Step = 3;
  bool BackupIsArea = false;
  if (int E = CheckBackup(B, BackupIsArea)) return E;
  if (int E = HoldIfUnchanged(B, "nothing of this run was written")) {
    if (E == ErrBoardChanged) DiscardTempFile(B);
    return E;
  }
  const int E = SwapFiles(B, BackupIsArea, Step);
  ReleaseSignals();
  return E;
}

int FinishReplacement(BoardFiles& B, int& Step) {
  Step = 6;  // the moves were written through: the names already stand on the disk
  ReleaseReplacedBackup(B);
  return ErrNone;
}

// messages.old is not held across the move on Windows (an open file may
// refuse to be replaced): nothing is held, unless a caller set it.
void ReleaseReplacedBackup(BoardFiles& B) {
  if (B.ReplacedFd >= 0) CloseHandleFd(B.ReplacedFd);
}

void CloseBoard(BoardFiles& B) {
  ReleaseReplacedBackup(B);
  if (B.AreaFd >= 0) CloseHandleFd(B.AreaFd);
  if (B.TempFd >= 0) CloseHandleFd(B.TempFd);
  UnlockBoard(B);
  if (B.DirFd >= 0) CloseHandleFd(B.DirFd);
}

}  // namespace platform
