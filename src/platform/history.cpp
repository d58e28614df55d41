// The history folder karvelox.history beside the board: each replaced file
// kept as a version (a hard link to messages.old, or a flushed copy where
// links are refused), the oldest dropped beyond the limits, the versions
// listed and read back. The folder is opened relative to the board
// directory and never through a link; so is every name inside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

const char* const HistoryName = "karvelox.history";

namespace {

// A copy in the making, renamed onto its version's name once flushed.
constexpr const char* CopyName = ".karvelox-version.tmp";

int Failed(std::string& Why, const std::string& What) {
  const int E = errno;
  Why = What + ": " + std::strerror(E);
  return ErrorFromErrno(E);
}

// "2026-12-24 20:01:02" as "20261224T200102Z", and back; false when Stamp
// is not of that form.
std::string StampOf(const std::string& Time) {
  std::string S;
  for (char C : Time)
    if (C >= '0' && C <= '9') S += C;
  return S.size() == 14 ? S.substr(0, 8) + "T" + S.substr(8) + "Z" : std::string();
}

bool TimeOf(std::string_view Stamp, std::string& Time) {
  if (Stamp.size() != 16 || Stamp[8] != 'T' || Stamp[15] != 'Z') return false;
  for (size_t I = 0; I < 15; ++I)
    if (I != 8 && (Stamp[I] < '0' || Stamp[I] > '9')) return false;
  Time = std::string(Stamp.substr(0, 4)) + "-" + std::string(Stamp.substr(4, 2)) + "-" +
         std::string(Stamp.substr(6, 2)) + " " + std::string(Stamp.substr(9, 2)) + ":" +
         std::string(Stamp.substr(11, 2)) + ":" + std::string(Stamp.substr(13, 2));
  return true;
}

// "<sequence>-<stamp>.ra": a version's name; false for any other name.
bool ParseVersionName(const std::string& Name, HistoryVersion& V) {
  const size_t Dash = Name.find('-');
  if (Dash == 0 || Dash == std::string::npos || Dash > 9 || !Name.ends_with(".ra")) return false;
  uint32_t N = 0;
  for (size_t I = 0; I < Dash; ++I) {
    if (Name[I] < '0' || Name[I] > '9') return false;
    N = N * 10 + uint32_t(Name[I] - '0');
  }
  if (!TimeOf(std::string_view(Name).substr(Dash + 1, Name.size() - Dash - 4), V.Time))
    return false;
  V.Sequence = N;
  V.Name = Name;
  return true;
}

// The versions in the folder open at Fd, oldest first; only regular files.
int ReadVersions(int Fd, std::vector<HistoryVersion>& Out, std::string& Why) {
  Out.clear();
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
    if (!ParseVersionName(Entry->d_name, V)) continue;
    if (StatAt(Fd, V.Name, S) != 0) {
      if (errno == ENOENT) continue;  // dropped meanwhile
      E = Failed(Why, "cannot look at " + V.Name);
      break;
    }
    if (!S_ISREG(S.st_mode)) continue;
    V.Size = uint64_t(S.st_size);
    Out.push_back(V);
  }
  CloseDirStream(D);
  std::sort(Out.begin(), Out.end(), [](const HistoryVersion& A, const HistoryVersion& B) {
    return A.Sequence < B.Sequence;
  });
  return E;
}

// The folder, opened (made first when missing, with the board's permission
// classes: read and write as MESSAGES.RA has them, search where it reads).
int OpenFolder(const BoardFiles& B, bool Make, int& Fd, std::string& Why, bool* Made = nullptr) {
  constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
  Fd = OpenAtFd(B.DirFd, HistoryName, Flags);
  if (Fd >= 0 || errno != ENOENT || !Make) {
    if (Fd < 0 && errno == ENOENT) return ErrFileNotFound;
    if (Fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      Why = "it is a link or no folder; it is never followed";
      return ErrAccessDenied;
    }
    return Fd < 0 ? Failed(Why, "cannot open it") : ErrNone;
  }
  mode_t Mode = mode_t(B.AreaMode & 0666);
  Mode |= mode_t((Mode & 0444) >> 2);
  if (MakeDirAt(B.DirFd, HistoryName, Mode) != 0 && errno != EEXIST)
    return Failed(Why, "cannot make it");
  if (Made) *Made = true;
  Fd = OpenAtFd(B.DirFd, HistoryName, Flags);
  if (Fd < 0) return Failed(Why, "cannot open it");
  struct stat Area;
  if (StatAt(B.DirFd, B.AreaName, Area) == 0) CopyOwner(Fd, Area);
  if (FchmodFd(Fd, Mode) != 0) return Failed(Why, "cannot set its permissions");
  return ErrNone;
}

// A flushed copy of messages.old under the version's name, for file
// systems that refuse hard links.
int CopyVersion(const BoardFiles& B, int Folder, const std::string& Name, std::string& Why) {
  if (UnlinkAt(Folder, CopyName) != 0 && errno != ENOENT) return Failed(Why, "cannot clear");
  int From = OpenAtFd(B.DirFd, B.BackupName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (From < 0) return Failed(Why, "cannot read " + B.BackupPath);
  struct stat S;
  int Out = -1;
  int E = ErrNone;
  if (FstatFd(From, S) != 0) E = Failed(Why, "cannot read " + B.BackupPath);
  if (!E && (Out = OpenAtFd(Folder, CopyName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                            0600)) < 0)
    E = Failed(Why, "cannot make a copy");
  if (!E) CopyOwner(Out, S);
  if (!E && FchmodFd(Out, S.st_mode & 0777) != 0) E = Failed(Why, "cannot set permissions");
  if (!E && (E = CopyFileBytes(From, Out, UINT64_MAX)) != ErrNone) Why = "cannot copy";
  if (!E && FsyncFd(Out) != 0) E = Failed(Why, "cannot flush the copy");
  if (Out >= 0 && CloseFd(Out) != ErrNone && !E) E = Failed(Why, "cannot close the copy");
  CloseFd(From);
  if (!E && RenameAt(Folder, CopyName, Name) != 0) E = Failed(Why, "cannot name the copy");
  if (E) UnlinkAt(Folder, CopyName);
  return E;
}

// The oldest versions go while more than MaxVersions or MaxBytes are kept.
int Prune(int Folder, uint32_t MaxVersions, uint64_t MaxBytes, std::string& Why) {
  std::vector<HistoryVersion> All;
  if (int E = ReadVersions(Folder, All, Why)) return E;
  uint64_t Total = 0;
  for (const HistoryVersion& V : All) Total += V.Size;
  for (size_t I = 0; I < All.size(); ++I) {
    if (All.size() - I <= MaxVersions && Total <= MaxBytes) break;
    if (UnlinkAt(Folder, All[I].Name) != 0 && errno != ENOENT)
      return Failed(Why, "cannot drop " + All[I].Name);
    Total -= All[I].Size;
  }
  return ErrNone;
}

}  // namespace

int KeepHistoryVersion(const BoardFiles& B, const std::string& Time, uint32_t MaxVersions,
                       uint64_t MaxBytes, std::string& Why) {
  int Folder = -1;
  bool Made = false;
  if (int E = OpenFolder(B, true, Folder, Why, &Made)) return E;
  std::vector<HistoryVersion> All;
  int E = ReadVersions(Folder, All, Why);
  if (!E) {
    const uint32_t Next = All.empty() ? 1 : All.back().Sequence + 1;
    std::string Name = std::to_string(Next);
    if (Name.size() < 6) Name.insert(0, 6 - Name.size(), '0');  // names sort as numbers
    Name += "-" + StampOf(Time) + ".ra";
    if (LinkBetween(B.DirFd, B.BackupName, Folder, Name) != 0) {
      const int L = errno;
      if (L != EPERM && L != EXDEV && L != ENOTSUP && L != EMLINK && L != EOPNOTSUPP)
        E = Failed(Why, "cannot link " + B.BackupPath);
      else
        E = CopyVersion(B, Folder, Name, Why);
    }
  }
  if (!E) E = Prune(Folder, MaxVersions, MaxBytes, Why);
  if (!E && FsyncFd(Folder) != 0 && errno != EINVAL) E = Failed(Why, "cannot flush it");
  // a new folder's own name stands only once the board directory is flushed
  if (!E && Made && FlushDir(B) != ErrNone)
    E = Failed(Why, "cannot flush " + B.Dir);
  CloseFd(Folder);
  return E;
}

int ListHistory(const BoardFiles& B, std::vector<HistoryVersion>& Out, std::string& Why) {
  Out.clear();
  int Folder = -1;
  int E = OpenFolder(B, false, Folder, Why);
  if (E == ErrFileNotFound) return ErrNone;
  if (E) return E;
  E = ReadVersions(Folder, Out, Why);
  CloseFd(Folder);
  std::reverse(Out.begin(), Out.end());
  return E;
}

int OpenHistoryFile(const BoardFiles& B, const std::string& Name, int& Fd) {
  int Folder = -1;
  std::string Why;
  if (int E = OpenFolder(B, false, Folder, Why)) return E;
  Fd = OpenAtFd(Folder, Name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  const int E = Fd < 0 ? ErrorFromErrno(errno) : ErrNone;
  CloseFd(Folder);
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
