// The file calls of the shared steps on Windows, over the calls of
// handles.cpp (so behind the fault countdown): names joined to a folder's
// path, a link (reparse point) never followed at the last component, every
// file opened with sharing that lets the BBS read, write and rename
// meanwhile.
#include "platform/filecalls.h"
#include "platform/windows/windows.h"

// ADVAPI32's random source (RtlGenRandom), which every Windows has.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID Buffer, ULONG Length);

namespace platform {

namespace {

DWORD LastError = 0;
bool LastWasLink = false;  // the last failing call made a hard link
std::string LastHeld;      // the file another program held, when that was why

// The last error of the failing call kept for LastCause; its error number.
int Failed() {
  LastError = GetLastError();
  LastWasLink = false;
  LastHeld = HeldFileReason();
  return ErrorFromWin32(LastError);
}

int FailedWith(DWORD E) {
  SetLastError(E);
  return Failed();
}

void Fill(const BY_HANDLE_FILE_INFORMATION& I, FileLook& L) {
  const FileMark M = MarkOf(I);
  L.Kind = (I.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::Link
           : (I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::Directory
                                                                : FileKind::Regular;
  L.Volume = M.Volume;
  L.Index = M.Index;
  L.Size = M.Size;
  L.Sec = int64_t(M.WriteTime);
  L.Nsec = 0;
  L.Links = I.nNumberOfLinks;
  L.Mode = (I.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

constexpr DWORD LookFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

}  // namespace

Cause LastCause() {
  if (LastWasLink && NoHardLinks(LastError)) return Cause::NoLinks;
  switch (LastError) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return Cause::Missing;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return Cause::Exists;
    case ERROR_CALL_NOT_IMPLEMENTED: case ERROR_NOT_SUPPORTED: case ERROR_INVALID_FUNCTION:
      return Cause::NoSuchStep;
    case ERROR_ACCESS_DENIED: return Cause::Denied;
    case ERROR_DIRECTORY: return Cause::NotFolder;
    default: return Cause::Other;
  }
}

std::string LastCauseText() { return LastHeld.empty() ? Win32Text(LastError) : LastHeld; }

int LookAt(const Folder& D, const std::string& Name, FileLook& L) {
  L = FileLook{};
  const std::string Path = Join(D.Path, Name);
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Path, A)) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? ErrNone : Failed();
  }
  if (A.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    L.Kind = FileKind::Link;
    return ErrNone;
  }
  // READ_CONTROL for the owner; a file that grants it to nobody here is
  // looked at without (its owner then unknown).
  HANDLE H = OpenPath(Path, FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING, LookFlags,
                      FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    H = OpenPath(Path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, LookFlags, FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND ? ErrNone : Failed();
  }
  BY_HANDLE_FILE_INFORMATION I;
  const bool Got = FileInfo(H, I);
  const DWORD E = GetLastError();
  if (Got) L.Owner = OwnerOfHandle(H);
  CloseHandle(H);
  if (!Got) return FailedWith(E);
  Fill(I, L);
  return ErrNone;
}

int LookAtOpen(int Fd, FileLook& L) {
  L = FileLook{};
  BY_HANDLE_FILE_INFORMATION I;
  if (!FileInfo(HandleOf(Fd), I)) return Failed();
  Fill(I, L);
  L.Owner = OwnerOfHandle(HandleOf(Fd));
  return ErrNone;
}

int LookAtFolder(const Folder& D, FileLook& L) { return LookAtOpen(D.Fd, L); }

int64_t RunnerId() { return RunnerOwner(); }

std::string OwnerName(int64_t Owner) { return OwnerAccount(Owner); }

int OpenIn(const Folder& D, const std::string& Name, Access A, int& Fd) {
  Fd = -1;
  const std::string Path = Join(D.Path, Name);
  WIN32_FILE_ATTRIBUTE_DATA Attr;
  if (!AttributesOf(Path, Attr)) return Failed();
  if (Attr.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return FailedWith(ERROR_ACCESS_DENIED);  // never through a link, never a folder
  const DWORD Want = A == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const HANDLE H = OpenPath(Path, Want, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) return Failed();
  if (GetFileType(H) != FILE_TYPE_DISK) {
    CloseHandle(H);
    return FailedWith(ERROR_ACCESS_DENIED);
  }
  Fd = FdOf(H);
  return ErrNone;
}

int CreateIn(const Folder& D, const std::string& Name, uint32_t, int& Fd) {
  // Sharing delete: the new file may be renamed while it is open.
  const HANDLE H = OpenPath(Join(D.Path, Name), GENERIC_WRITE, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_DELETE);
  Fd = FdOf(H);
  return H == INVALID_HANDLE_VALUE ? Failed() : ErrNone;
}

int ReadAt(int Fd, uint8_t* Buf, size_t N, uint64_t At, size_t& Got) {
  return ReadAt(HandleOf(Fd), Buf, N, At, Got) ? ErrNone : Failed();
}

Writers WritersAt(const Folder& D, const std::string& Name) {
  // An open that shares reading and delete but not writing is refused
  // while any handle may write the file.
  const std::wstring W = WidePath(Join(D.Path, Name));
  const HANDLE H = CreateFileW(W.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (H != INVALID_HANDLE_VALUE) {
    CloseHandle(H);
    return Writers::None;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? Writers::Some : Writers::Unknown;
}

void PauseFor(unsigned Ms) { Sleep(Ms); }

int FlushFile(int Fd) { return FlushHandle(HandleOf(Fd)) ? ErrNone : Failed(); }

void StartWriteOut(int, uint64_t, uint64_t) {}  // the system writes behind on its own

// No digest goes aside here: it is taken at once.
void StartDigestAside(DigestAside& A, int Fd, uint64_t From) {
  A = DigestAside{};
  A.Fd = Fd;
  A.From = From;
  A.Outcome = DigestRange(Fd, From, UINT64_MAX, A.Digest);
}

int FinishDigestAside(DigestAside& A) { return A.Outcome; }

// Nor any release: the files go at once.
void ReleaseAside(std::vector<int>& Fds) {
  for (int& Fd : Fds) CloseFile(Fd);
  Fds.clear();
}

void FinishReleases() {}

const bool OpenFilesMayBeReplaced = false;  // an open file may refuse to be replaced
const bool WritesShowInLook = false;  // write times are set lazily: the bytes are read last
const bool ProtectionClears = true;  // the read-only attribute, set by a copy tool or attrib +r

int ClearProtectionIn(const Folder& D, const std::string& Name) {
  if (FaultNow()) return Failed();
  const std::wstring W = WidePath(Join(D.Path, Name));
  const DWORD A = GetFileAttributesW(W.c_str());
  if (A == INVALID_FILE_ATTRIBUTES) return Failed();
  if (!(A & FILE_ATTRIBUTE_READONLY)) return ErrNone;
  return SetFileAttributesW(W.c_str(), A & ~DWORD(FILE_ATTRIBUTE_READONLY)) ? ErrNone : Failed();
}

int CloseFile(int& Fd) {
  if (Fd < 0) return ErrNone;
  const int E = CloseHandleFd(Fd);
  if (E) LastError = GetLastError();
  return E;
}

int LinkIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
           const std::string& To) {
  if (HardLink(Join(FromDir.Path, From), Join(ToDir.Path, To))) return ErrNone;
  const int E = Failed();
  LastWasLink = true;
  return E;
}

int RenameIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
             const std::string& To) {
  return MovePath(Join(FromDir.Path, From), Join(ToDir.Path, To), true) ? ErrNone : Failed();
}

int ExchangeIn(const Folder&, const std::string&, const std::string&) {
  return FailedWith(ERROR_CALL_NOT_IMPLEMENTED);  // Windows has no atomic exchange of names
}

int RemoveIn(const Folder& D, const std::string& Name) {
  const std::string Path = Join(D.Path, Name);
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Path, A)) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND ? ErrNone : Failed();
  }
  const std::wstring W = Widen(Path);
  if (A.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(W.c_str(), A.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  // a link goes by its name, never its target
  const bool Folder = (A.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (Folder && !(A.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return FailedWith(ERROR_ACCESS_DENIED);  // a folder is never removed
  const bool Gone = Folder ? RemoveDirectoryW(W.c_str()) != 0 : RemovePath(Path);
  if (Gone || GetLastError() == ERROR_FILE_NOT_FOUND) return ErrNone;
  return Failed();
}

// The moves are written through (MOVEFILE_WRITE_THROUGH): their names
// already stand on the disk.
int FlushFolder(const Folder&) { return ErrNone; }

int MakeFolderIn(const Folder& D, const std::string& Name, uint32_t) {
  return CreateDirectoryW(Widen(Join(D.Path, Name)).c_str(), nullptr) ? ErrNone : Failed();
}

int OpenFolderIn(const Folder& D, const std::string& Name, Folder& Out) {
  Out.Path = Join(D.Path, Name);
  Out.Fd = -1;
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Out.Path, A)) return Failed();
  if ((A.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
      FILE_ATTRIBUTE_DIRECTORY)
    return FailedWith(ERROR_DIRECTORY);  // a link or no folder: never followed
  const HANDLE H = OpenPath(Out.Path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, LookFlags,
                            FILE_SHARE_DELETE);
  if (H == INVALID_HANDLE_VALUE) return Failed();
  Out.Fd = FdOf(H);
  return ErrNone;
}

void CloseFolder(Folder& F) {
  if (F.Fd >= 0) CloseHandleFd(F.Fd);
}

int ListFolder(const Folder& D, std::vector<std::string>& Names) {
  Names.clear();
  WIN32_FIND_DATAW Found;
  const HANDLE H = FindFirstFileExW(Widen(Join(D.Path, "*")).c_str(), FindExInfoBasic, &Found,
                                    FindExSearchNameMatch, nullptr, 0);
  if (H == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ErrNone : Failed();
  do {
    const std::string Name = Narrow(Found.cFileName);
    if (Name != "." && Name != "..") Names.push_back(Name);
  } while (FindNextFileW(H, &Found));
  const DWORD E = GetLastError();
  FindClose(H);
  return E == ERROR_NO_MORE_FILES ? ErrNone : FailedWith(E);
}

// A file gets the board's attributes and explicit permissions; a folder
// keeps what it inherits from the board folder.
int CarryLook(int Fd, const FileLook&, const Folder& D, const std::string& FromName) {
  BY_HANDLE_FILE_INFORMATION I;
  if (!FileInfo(HandleOf(Fd), I)) return Failed();
  if (I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ErrNone;
  const int E = CarryFileLook(Join(D.Path, FromName), HandleOf(Fd));
  if (E) LastError = GetLastError();
  return E;
}

std::string UnguessableName(const char* Stem) {
  uint8_t Bytes[8] = {};
  if (!SystemFunction036(Bytes, sizeof Bytes)) {
    LARGE_INTEGER T{};
    QueryPerformanceCounter(&T);
    const uint64_t X = uint64_t(T.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 40);
    for (size_t I = 0; I < sizeof Bytes; ++I) Bytes[I] = uint8_t(X >> (8 * I));
  }
  static const char Digits[] = "0123456789abcdef";
  std::string Name(Stem);
  for (uint8_t B : Bytes) {
    Name += Digits[B >> 4];
    Name += Digits[B & 15];
  }
  return Name + ".tmp";
}

}  // namespace platform
