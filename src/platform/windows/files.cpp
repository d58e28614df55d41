// The board's files on Windows: MESSAGES.RA opened with sharing that lets
// the BBS read and write meanwhile, the files a run reads again, and the
// dry run's look at what the replacement would refuse. The replacement
// itself is replace.cpp's, on every system, over filecalls.cpp.
#include "platform/filecalls.h"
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
  B.AreaOwner = OwnerOfHandle(H);  // GENERIC_READ holds READ_CONTROL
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

int TextFileSize(int Fd, uint64_t& Size) {
  LARGE_INTEGER L{};
  if (!GetFileSizeEx(HandleOf(Fd), &L)) return ErrorFromWin32(GetLastError());
  Size = uint64_t(L.QuadPart);
  return ErrNone;
}

int ReadTextAt(int Fd, uint64_t At, uint8_t* Buf, size_t Max, size_t& Got) {
  for (Got = 0; Got < Max;) {
    size_t R = 0;
    if (!ReadAt(HandleOf(Fd), Buf + Got, Max - Got, At + Got, R)) return ErrorFromWin32(GetLastError());
    if (R == 0) break;
    Got += R;
  }
  return ErrNone;
}

// No second thread here: the work is done at once.
bool WorkAsideRuns() { return false; }
void StartWorkAside(void (*Work)(void*), void* Arg) { Work(Arg); }
void FinishWorkAside() {}

// ---- the dry run's look ------------------------------------------------------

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
  // A read-only messages.old of a trusted owner is our own backup: the run
  // takes the attribute off and replaces it.
  FileLook L;
  if ((A.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
      (LookAt(BoardFolder(B), B.BackupName, L) != ErrNone || !OwnerTrusted(L, B))) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected";
    return ErrAccessDenied;
  }
  return ErrNone;
}

bool NoHardLinks(DWORD E) {
  return E == ERROR_NOT_SUPPORTED || E == ERROR_INVALID_FUNCTION || E == ERROR_TOO_MANY_LINKS ||
         E == ERROR_NOT_SAME_DEVICE || E == ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace platform
