// The history folder karvelox.history beside the board on Windows: each
// replaced file kept as a version (a hard link to messages.old, or a
// flushed copy where links are refused), the oldest dropped beyond the
// limits, the versions listed and read back. The folder and the names in
// it are never followed when they are links (reparse points).
#include <algorithm>

#include "platform/windows/windows.h"

namespace platform {

namespace {

constexpr DWORD LinkOrFolder = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;

int Failed(std::string& Why, const std::string& What) {
  const DWORD E = GetLastError();
  Why = What + ": " + Win32Text(E);
  return ErrorFromWin32(E);
}

struct FolderContents {
  std::vector<HistoryVersion> Versions;
  uint64_t LastSequence = 0;
  std::vector<std::string> Stale;  // version names that hold a link
  bool CopyLeft = false;
};

int ReadVersions(const std::string& Folder, FolderContents& Out, std::string& Why) {
  Out = FolderContents{};
  WIN32_FIND_DATAW D;
  const HANDLE H = FindFirstFileExW(Widen(Join(Folder, "*")).c_str(), FindExInfoBasic, &D,
                                    FindExSearchNameMatch, nullptr, 0);
  if (H == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ErrNone : Failed(Why, "cannot read the folder");
  do {
    const std::string Name = Narrow(D.cFileName);
    HistoryVersion V;
    if (!ParseVersionName(Name, V)) {
      Out.CopyLeft = Out.CopyLeft || Name == HistoryCopyName;
      continue;
    }
    Out.LastSequence = std::max(Out.LastSequence, V.Sequence);
    if (D.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      Out.Stale.push_back(Name);
    } else if (!(D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {  // a folder is left as it is
      V.Size = uint64_t(D.nFileSizeHigh) << 32 | D.nFileSizeLow;
      Out.Versions.push_back(V);
    }
  } while (FindNextFileW(H, &D));
  const DWORD E = GetLastError();
  FindClose(H);
  if (E != ERROR_NO_MORE_FILES) {
    SetLastError(E);
    return Failed(Why, "cannot read the folder");
  }
  std::sort(Out.Versions.begin(), Out.Versions.end(),
            [](const HistoryVersion& A, const HistoryVersion& B) { return A.Sequence < B.Sequence; });
  return ErrNone;
}

// The folder's path; made first when missing and Make. Never a link.
int OpenFolder(const BoardFiles& B, bool Make, std::string& Folder, std::string& Why) {
  Folder = Join(B.Dir, HistoryName);
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(Folder, A)) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return Failed(Why, "cannot look at it");
    if (!Make) return ErrFileNotFound;
    if (!CreateDirectoryW(Widen(Folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return Failed(Why, "cannot make it");
    if (!AttributesOf(Folder, A)) return Failed(Why, "cannot look at it");
  }
  if ((A.dwFileAttributes & LinkOrFolder) != FILE_ATTRIBUTE_DIRECTORY) {
    Why = "it is a link or no folder; it is never followed";
    return ErrAccessDenied;
  }
  return ErrNone;
}

// The oldest versions go while more than MaxVersions or MaxBytes are kept
// (with those still to come).
int Prune(const std::string& Folder, const std::vector<HistoryVersion>& All,
          const VersionsToCome& Coming, uint32_t MaxVersions, uint64_t MaxBytes, std::string& Why) {
  const size_t Drop = OldestToDrop(All, Coming, MaxVersions, MaxBytes);
  for (size_t I = 0; I < Drop; ++I)
    if (!RemovePath(Join(Folder, All[I].Name)) && GetLastError() != ERROR_FILE_NOT_FOUND)
      return Failed(Why, "cannot drop " + All[I].Name);
  return ErrNone;
}

// A copy in the making that a stopped run left, and links under a
// version's name: the names go, never followed; Note names the latter.
int ClearLeftovers(const std::string& Folder, const FolderContents& C, std::string& Note,
                   std::string& Why) {
  if (C.CopyLeft && !RemovePath(Join(Folder, HistoryCopyName)) &&
      GetLastError() != ERROR_FILE_NOT_FOUND)
    return Failed(Why, "cannot clear " + std::string(HistoryCopyName));
  for (const std::string& Name : C.Stale) {
    if (int E = RemoveIfLink(Join(Folder, Name))) {
      Why = Name + " is a link and cannot be removed";
      return E;
    }
    Note += (Note.empty() ? "" : ", ") + Name;
  }
  if (!Note.empty())
    Note += C.Stale.size() == 1
                ? " held a link or no regular file; the name was removed, never followed"
                : " held links or no regular files; the names were removed, never followed";
  return ErrNone;
}

// messages.old kept as the version V: a second hard link, or a flushed
// copy where the file system makes none; its size into V.
int KeepAs(const BoardFiles& B, const std::string& Folder, HistoryVersion& V, std::string& Why) {
  const std::string To = Join(Folder, V.Name);
  if (!HardLink(B.BackupPath, To)) {
    if (!NoHardLinks(GetLastError())) return Failed(Why, "cannot link " + B.BackupPath);
    const std::string Copy = Join(Folder, HistoryCopyName);
    if (int E = CopyFileFlushed(B.BackupPath, Copy)) {
      Why = "cannot copy " + B.BackupPath + ": " + Win32Text(GetLastError());
      RemovePath(Copy);
      return E;
    }
    if (!MovePath(Copy, To, false)) {
      const int E = Failed(Why, "cannot name the copy");
      RemovePath(Copy);
      return E;
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (!AttributesOf(To, A)) return Failed(Why, "cannot look at " + V.Name);
  V.Size = uint64_t(A.nFileSizeHigh) << 32 | A.nFileSizeLow;
  return ErrNone;
}

}  // namespace

int KeepHistoryVersion(const BoardFiles& B, const std::string& Time, uint32_t MaxVersions,
                       uint64_t MaxBytes, std::string& Note, std::string& Why) {
  std::string Folder;
  if (int E = OpenFolder(B, true, Folder, Why)) return E;
  FolderContents C;
  int E = ReadVersions(Folder, C, Why);
  if (!E) E = ClearLeftovers(Folder, C, Note, Why);
  HistoryVersion V = NextVersion(C.LastSequence, Time);
  if (!E) E = KeepAs(B, Folder, V, Why);
  if (!E) {
    C.Versions.push_back(V);
    E = Prune(Folder, C.Versions, VersionsToCome{}, MaxVersions, MaxBytes, Why);
  }
  return E;
}

int MakeRoomForVersion(const BoardFiles& B, uint32_t MaxVersions, uint64_t MaxBytes,
                       std::string& Why) {
  if (AreaUnchanged(B) != ErrNone) return ErrNone;  // the run will be refused: nothing goes
  std::string Folder, Unused;  // KeepHistoryVersion meets the same again and says it
  if (OpenFolder(B, false, Folder, Unused) != ErrNone) return ErrNone;
  FolderContents C;
  if (ReadVersions(Folder, C, Unused) != ErrNone) return ErrNone;
  return Prune(Folder, C.Versions, VersionsToCome{1, B.AreaSize}, MaxVersions, MaxBytes, Why);
}

int ListHistory(const BoardFiles& B, std::vector<HistoryVersion>& Out, std::string& Why) {
  Out.clear();
  std::string Folder;
  int E = OpenFolder(B, false, Folder, Why);
  if (E == ErrFileNotFound) return ErrNone;
  if (E) return E;
  FolderContents C;
  E = ReadVersions(Folder, C, Why);
  Out.assign(C.Versions.rbegin(), C.Versions.rend());
  return E;
}

int OpenHistoryFile(const BoardFiles& B, const std::string& Name, int& Fd) {
  std::string Folder, Why;
  Fd = -1;
  if (int E = OpenFolder(B, false, Folder, Why)) return E;
  const std::string Path = Join(Folder, Name);
  WIN32_FILE_ATTRIBUTE_DATA A;
  if (AttributesOf(Path, A) && (A.dwFileAttributes & LinkOrFolder)) return ErrAccessDenied;
  const HANDLE H = OpenForReading(Path);
  if (H == INVALID_HANDLE_VALUE) return ErrorFromWin32(GetLastError());
  Fd = FdOf(H);
  BY_HANDLE_FILE_INFORMATION I;
  int E = FileInfo(H, I) ? ErrNone : ErrorFromWin32(GetLastError());
  // only a whole board: a name that now holds a device or a cut file is refused
  const uint64_t Size = MarkOf(I).Size;
  if (!E && (GetFileType(H) != FILE_TYPE_DISK || Size % RecordSize != 0 || Size > BoardSizeMax))
    E = ErrAccessDenied;
  if (E) CloseHandleFd(Fd);
  return E;
}

int CopyHistoryToTemp(BoardFiles& B, const std::string& Name) {
  int From = -1;
  if (int E = OpenHistoryFile(B, Name, From)) return E;
  const int E = CopyFileBytes(HandleOf(From), HandleOf(B.TempFd), UINT64_MAX);
  CloseHandleFd(From);
  return E;
}

}  // namespace platform
