// The history folder karvelox.history beside the board: each replaced file
// kept as a version (a hard link to messages.old, or a flushed copy where
// links are refused), the oldest dropped beyond the limits, the versions
// listed and read back. The folder is opened relative to the board
// directory, never through a link and only when a trusted user owns it;
// every name inside it likewise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

int Failed(std::string& Why, const std::string& What) {
  const int E = errno;
  Why = What + ": " + std::strerror(E);
  return ErrorFromErrno(E);
}

// What the folder holds: the versions (regular files, oldest first), the
// highest sequence number a version's name carries, the version names that
// hold a link or another file that is no regular file or directory, and
// whether a stopped run left a copy in the making.
struct FolderContents {
  std::vector<HistoryVersion> Versions;
  uint64_t LastSequence = 0;
  std::vector<std::string> Stale;
  bool CopyLeft = false;
};

int ReadVersions(int Fd, FolderContents& Out, std::string& Why) {
  Out = FolderContents{};
  int StreamFd = OpenAtFd(Fd, ".", O_RDONLY | O_DIRECTORY);
  if (StreamFd < 0) return Failed(Why, "cannot read the folder");
  DIR* D = OpenDirStream(StreamFd);
  if (!D) {
    CloseFd(StreamFd);
    return Failed(Why, "cannot read the folder");
  }
  int E = ErrNone;
  for (;;) {
    dirent* Entry = ReadDirEntry(D);
    if (!Entry) {
      if (errno != 0) E = Failed(Why, "cannot read the folder");
      break;
    }
    HistoryVersion V;
    struct stat S;
    if (!ParseVersionName(Entry->d_name, V)) {
      Out.CopyLeft = Out.CopyLeft || std::strcmp(Entry->d_name, HistoryCopyName) == 0;
      continue;
    }
    if (StatAt(Fd, V.Name, S) != 0) {
      if (errno == ENOENT) continue;  // dropped meanwhile
      E = Failed(Why, "cannot look at " + V.Name);
      break;
    }
    Out.LastSequence = std::max(Out.LastSequence, V.Sequence);
    if (S_ISDIR(S.st_mode)) continue;  // never a version; left as it is
    if (!S_ISREG(S.st_mode)) {
      Out.Stale.push_back(V.Name);
      continue;
    }
    V.Size = uint64_t(S.st_size);
    Out.Versions.push_back(V);
  }
  CloseDirStream(D);
  std::sort(Out.Versions.begin(), Out.Versions.end(),
            [](const HistoryVersion& A, const HistoryVersion& B) { return A.Sequence < B.Sequence; });
  return E;
}

// The folder, opened, never through a link, and only when this user, the
// owner of MESSAGES.RA or that of the board directory owns it: in a shared
// directory another user could have put it there to be written into, or to
// hand UNDO N a board of theirs. Made first when missing and Make, with the
// board's permission classes (read and write as MESSAGES.RA has them,
// search where it reads).
int OpenFolder(const BoardFiles& B, bool Make, int& Fd, std::string& Why, bool* Made = nullptr) {
  constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  struct stat Area;
  if (StatAt(B.DirFd, B.AreaName, Area) != 0) Area.st_uid = uid_t(-1);  // nobody's
  Fd = OpenAtFd(B.DirFd, HistoryName, Flags);
  if (Fd < 0 && errno == ENOENT && Make) {
    mode_t Mode = mode_t(B.AreaMode & 0666);
    Mode |= mode_t((Mode & 0444) >> 2);
    if (MakeDirAt(B.DirFd, HistoryName, Mode) == 0) {
      if ((Fd = OpenAtFd(B.DirFd, HistoryName, Flags)) < 0) return Failed(Why, "cannot open it");
      if (Made) *Made = true;
      if (Area.st_uid != uid_t(-1)) CopyOwner(Fd, Area);
      if (FchmodFd(Fd, Mode) == 0) return ErrNone;
      const int E = Failed(Why, "cannot set its permissions");
      CloseFd(Fd);
      return E;
    }
    if (errno != EEXIST) return Failed(Why, "cannot make it");
    Fd = OpenAtFd(B.DirFd, HistoryName, Flags);  // another's, made meanwhile
  }
  if (Fd < 0) {
    if (errno == ENOENT) return ErrFileNotFound;
    if (errno != ELOOP && errno != ENOTDIR) return Failed(Why, "cannot open it");
    Why = "it is a link or no folder; it is never followed";
    return ErrAccessDenied;
  }
  struct stat S, D;
  if (FstatFd(Fd, S) != 0 || FstatFd(B.DirFd, D) != 0) {
    const int E = Failed(Why, "cannot look at it");
    CloseFd(Fd);
    return E;
  }
  if (!OwnerTrusted(S, Area, D)) {
    Why = "it belongs to user " + std::to_string(unsigned(S.st_uid)) +
          ", neither to you nor to the owner of " + B.AreaPath + " or of " + B.Dir +
          "; it is never used";
    CloseFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

// The oldest versions go while more than MaxVersions or MaxBytes are kept
// (with those still to come).
int Prune(int Folder, const std::vector<HistoryVersion>& All, const VersionsToCome& Coming,
          uint32_t MaxVersions, uint64_t MaxBytes, std::string& Why) {
  const size_t Drop = OldestToDrop(All, Coming, MaxVersions, MaxBytes);
  for (size_t I = 0; I < Drop; ++I)
    if (UnlinkAt(Folder, All[I].Name) != 0 && errno != ENOENT)
      return Failed(Why, "cannot drop " + All[I].Name);
  return ErrNone;
}

// What stopped runs and other programs left: a copy in the making, and
// links or other files under a version's name, whose names go (never
// followed); Note names the latter.
int ClearLeftovers(int Folder, const FolderContents& C, std::string& Note, std::string& Why) {
  if (C.CopyLeft && UnlinkAt(Folder, HistoryCopyName) != 0 && errno != ENOENT)
    return Failed(Why, "cannot clear " + std::string(HistoryCopyName));
  for (const std::string& Name : C.Stale) {
    if (UnlinkAt(Folder, Name) != 0 && errno != ENOENT)
      return Failed(Why, Name + " is a link or no regular file and cannot be removed");
    Note += (Note.empty() ? "" : ", ") + Name;
  }
  if (!Note.empty())
    Note += C.Stale.size() == 1
                ? " held a link or no regular file; the name was removed, never followed"
                : " held links or no regular files; the names were removed, never followed";
  return ErrNone;
}

// messages.old kept as the version Name: a second hard link, or a flushed
// copy where the file system refuses one; its size into V.
int KeepAs(const BoardFiles& B, int Folder, HistoryVersion& V, std::string& Why) {
  if (LinkBetween(B.DirFd, B.BackupName, Folder, V.Name) != 0) {
    const int L = errno;
    if (L != EPERM && L != EXDEV && L != ENOTSUP && L != EMLINK && L != EOPNOTSUPP)
      return Failed(Why, "cannot link " + B.BackupPath);
    if (CopyFileFlushed(B.DirFd, B.BackupName, Folder, HistoryCopyName) != ErrNone) {
      const int E = Failed(Why, "cannot copy " + B.BackupPath);
      UnlinkAt(Folder, HistoryCopyName);
      return E;
    }
    if (RenameAt(Folder, HistoryCopyName, V.Name) != 0) {
      const int E = Failed(Why, "cannot name the copy");
      UnlinkAt(Folder, HistoryCopyName);
      return E;
    }
  }
  struct stat S;
  if (StatAt(Folder, V.Name, S) != 0) return Failed(Why, "cannot look at " + V.Name);
  V.Size = uint64_t(S.st_size);
  return ErrNone;
}

}  // namespace

int KeepHistoryVersion(const BoardFiles& B, const std::string& Time, uint32_t MaxVersions,
                       uint64_t MaxBytes, std::string& Note, std::string& Why) {
  int Folder = -1;
  bool Made = false;
  if (int E = OpenFolder(B, true, Folder, Why, &Made)) return E;
  FolderContents C;
  int E = ReadVersions(Folder, C, Why);
  if (!E) E = ClearLeftovers(Folder, C, Note, Why);
  HistoryVersion V = NextVersion(C.LastSequence, Time);
  if (!E) E = KeepAs(B, Folder, V, Why);
  if (!E) {
    C.Versions.push_back(V);
    E = Prune(Folder, C.Versions, VersionsToCome{}, MaxVersions, MaxBytes, Why);
  }
  if (!E && FsyncFd(Folder) != 0 && errno != EINVAL) E = Failed(Why, "cannot flush it");
  // a new folder's own name stands only once the board directory is flushed
  if (!E && Made && FlushDir(B) != ErrNone) E = Failed(Why, "cannot flush " + B.Dir);
  CloseFd(Folder);
  return E;
}

int MakeRoomForVersion(const BoardFiles& B, uint32_t MaxVersions, uint64_t MaxBytes,
                       std::string& Why) {
  if (AreaUnchanged(B) != ErrNone) return ErrNone;  // the run will be refused: nothing goes
  int Folder = -1;
  std::string Unused;  // KeepHistoryVersion meets the same again and says it
  if (OpenFolder(B, false, Folder, Unused) != ErrNone) return ErrNone;
  FolderContents C;
  int E = ErrNone;
  if (ReadVersions(Folder, C, Unused) == ErrNone)
    E = Prune(Folder, C.Versions, VersionsToCome{1, B.AreaSize}, MaxVersions, MaxBytes, Why);
  CloseFd(Folder);
  return E;
}

int ListHistory(const BoardFiles& B, std::vector<HistoryVersion>& Out, std::string& Why) {
  Out.clear();
  int Folder = -1;
  int E = OpenFolder(B, false, Folder, Why);
  if (E == ErrFileNotFound) return ErrNone;
  if (E) return E;
  FolderContents C;
  E = ReadVersions(Folder, C, Why);
  CloseFd(Folder);
  Out.assign(C.Versions.rbegin(), C.Versions.rend());
  return E;
}

int OpenHistoryFile(const BoardFiles& B, const std::string& Name, int& Fd) {
  int Folder = -1;
  std::string Why;
  if (int E = OpenFolder(B, false, Folder, Why)) return E;
  Fd = OpenAtFd(Folder, Name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  int E = Fd < 0 ? ErrorFromErrno(errno) : ErrNone;
  CloseFd(Folder);
  struct stat S;
  if (!E && FstatFd(Fd, S) != 0) E = ErrorFromErrno(errno);
  // only a whole board: a name that now holds a FIFO or a cut file is refused
  if (!E && (!S_ISREG(S.st_mode) || uint64_t(S.st_size) % RecordSize != 0 ||
             uint64_t(S.st_size) > BoardSizeMax))
    E = ErrAccessDenied;
  if (E && Fd >= 0) CloseFd(Fd);
  return E;
}

int CopyHistoryToTemp(BoardFiles& B, const std::string& Name) {
  int From = -1;
  if (int E = OpenHistoryFile(B, Name, From)) return E;
  int E = CopyFileBytes(From, B.TempFd, UINT64_MAX);
  CloseFd(From);
  return E;
}

}  // namespace platform
