// The audit log: opened for appending beside the board (never through a
// link, only a regular file) or at the user's own path (never one of the
// board's files), written, flushed and closed; the text of its last failure
// for the warning; and the nameless scratch file a pass drafts its block in.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr const char* LogName = "karvelox.log";
int LastErrno = 0;  // of the last failing call, for LastStreamError

int Fail() {
  LastErrno = errno;
  return ErrorFromErrno(errno);
}

// True when S is one of the board's own files.
bool IsBoardFile(const BoardFiles& B, const struct stat& S) {
  for (const std::string& Name : BoardNames(B)) {
    struct stat F;
    if (StatAt(B.DirFd, Name, F) == 0 && F.st_dev == S.st_dev && F.st_ino == S.st_ino)
      return true;
  }
  return uint64_t(S.st_dev) == B.AreaDevice && uint64_t(S.st_ino) == B.AreaInode;
}

// True when Path, not there yet, would make one of the board's own names
// (messtemp.ra, say) in the board directory.
bool NamesACompanion(const BoardFiles& B, const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  const std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  struct stat D, Board;
  int Fd = OpenFd(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return false;
  const bool Same = FstatFd(Fd, D) == 0 && FstatFd(B.DirFd, Board) == 0 &&
                    D.st_dev == Board.st_dev && D.st_ino == Board.st_ino;
  CloseFd(Fd);
  if (!Same) return false;
  return IsBoardName(B, Base);
}

// karvelox.log beside the board: opened without following a link, only a
// regular file, made with no more access than MESSAGES.RA has.
int OpenLogBeside(const BoardFiles& B, int& Fd, std::string& Why) {
  for (int Try = 0; Try < 2; ++Try) {
    struct stat S;
    if (StatAt(B.DirFd, LogName, S) == 0) {
      if (!S_ISREG(S.st_mode)) {
        Why = "it is not a regular file";
        return ErrAccessDenied;
      }
      Fd = OpenAtFd(B.DirFd, LogName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
    } else if (errno == ENOENT) {
      const mode_t Mode = mode_t(B.AreaMode & 0666);
      Fd = OpenAtFd(B.DirFd, LogName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, Mode);
      if (Fd < 0 && errno == EEXIST) continue;  // made meanwhile: look again
      if (Fd >= 0) {
        struct stat Area;
        if (StatAt(B.DirFd, B.AreaName, Area) == 0) CopyOwner(Fd, Area);
      }
    } else {
      return Fail();
    }
    if (Fd < 0) return Fail();
    struct stat Opened;
    if (FstatFd(Fd, Opened) != 0 || !S_ISREG(Opened.st_mode)) {
      Why = "it is not a regular file";
      CloseFd(Fd);
      return ErrAccessDenied;
    }
    return ErrNone;
  }
  Why = "it keeps changing";
  return ErrAccessDenied;
}

}  // namespace

int OpenBoardLog(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Path,
                 std::string& Why) {
  Fd = -1;
  Why.clear();
  if (Setting.empty()) {
    Path = Join(B.Dir, LogName);
    int E = OpenLogBeside(B, Fd, Why);
    if (E && Why.empty()) Why = LastStreamError();
    return E;
  }
  Path = Setting;
  // The user's own path, links and all; but never a file of the board.
  // O_NONBLOCK: a log that is a FIFO nobody reads fails at once instead of
  // blocking the edit
  Fd = OpenFd(Setting.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
  if (Fd < 0 && errno == ENOENT) {
    if (NamesACompanion(B, Setting)) {
      Why = "it is a file of the board";
      return ErrAccessDenied;
    }
    Fd = OpenFd(Setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK,
                mode_t(B.AreaMode & 0666) | 0600);
  }
  if (Fd < 0) {
    int E = Fail();
    Why = LastStreamError();
    return E;
  }
  struct stat S;
  if (FstatFd(Fd, S) == 0 && IsBoardFile(B, S)) {
    CloseFd(Fd);
    Why = "it is a file of the board";
    return ErrAccessDenied;
  }
  return ErrNone;
}

int OpenBoardLogForReading(const BoardFiles& B, const std::string& Setting, int& Fd) {
  // O_NONBLOCK: a FIFO of that name must not hang the run
  Fd = Setting.empty() ? OpenAtFd(B.DirFd, LogName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK)
                       : OpenFd(Setting.c_str(), O_RDONLY | O_NONBLOCK);
  if (Fd < 0) return Fail();
  struct stat S;
  if (FstatFd(Fd, S) != 0 || !S_ISREG(S.st_mode)) {
    CloseFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

int OpenScratchFile(const BoardFiles& B, int& Fd) {
#ifdef O_TMPFILE
  Fd = OpenAtFd(B.DirFd, ".", O_TMPFILE | O_RDWR, 0600);
  if (Fd >= 0) return ErrNone;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    return Fail();
#endif
  // Where the file system has no nameless files: a name, removed at once.
  static const char* const ScratchName = ".karvelox-draft.tmp";
  if (int E = ClearStaleName(B, ScratchName)) return E;
  if (UnlinkAt(B.DirFd, ScratchName) != 0 && errno != ENOENT) return Fail();
  Fd = OpenAtFd(B.DirFd, ScratchName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (Fd < 0) return Fail();
  if (UnlinkAt(B.DirFd, ScratchName) != 0) {
    const int E = Fail();
    CloseFd(Fd);
    return E;
  }
  return ErrNone;
}

int AppendWholeFile(int From, int To) {
  const int E = CopyFileBytes(From, To, UINT64_MAX);
  if (E != ErrNone) LastErrno = errno ? errno : EIO;
  return E;
}

int AppendFileText(int Fd, std::string_view Text) {
  const int E = WriteAll(Fd, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  if (E) LastErrno = errno;
  return E;
}

int CloseAppendFile(int& Fd) {
  if (Fd < 0) return ErrNone;
  int E = ErrNone;
  if (FsyncFd(Fd) != 0 && errno != EINVAL) E = Fail();
  const int C = CloseFd(Fd);
  if (E == ErrNone && C != ErrNone) {
    LastErrno = EIO;
    E = C;
  }
  return E;
}

void StartAppendWriteOut(int Fd) {
  if (Fd >= 0) AdviseWriteOut(Fd, 0, 0);  // 0: to the end of the file
}

std::string LastStreamError() { return std::strerror(LastErrno); }

}  // namespace platform
