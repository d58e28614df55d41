// The audit log: opened for appending beside the board (never through a
// link, only a regular file) or at the user's own path (never one of the
// board's files), written, flushed and closed; the text of its last failure
// for the warning; and the nameless scratch file a pass drafts its block in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

namespace {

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

// Why an existing log may not be written or read: not a regular file, a
// second name (another user's file linked in), or the file of a user the
// board does not trust (planted to receive the board's names and values,
// or to feed HISTORY forged lines). Empty when it may.
std::string UntrustedLog(const BoardFiles& B, const struct stat& S) {
  if (!S_ISREG(S.st_mode)) return "it is not a regular file";
  if (S.st_nlink > 1) return "it has another name besides this one";
  FileLook L;
  L.Owner = int64_t(S.st_uid);
  if (!OwnerTrusted(L, B))
    return "it belongs to " + OwnerText(L) + ", neither to you nor to the owner of the board";
  return std::string();
}

}  // namespace

// karvelox.log beside the board: opened without following a link, only a
// regular file of a trusted owner, made with no more access than
// MESSAGES.RA has and with its owner.
int OpenLogBeside(const BoardFiles& B, int& Fd, std::string& Why) {
  for (int Try = 0; Try < 2; ++Try) {
    struct stat S;
    if (StatAt(B.DirFd, LogName, S) == 0) {
      if (!(Why = UntrustedLog(B, S)).empty()) return ErrAccessDenied;
      Fd = OpenAtFd(B.DirFd, LogName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
    } else if (errno == ENOENT) {
      const mode_t Perm = mode_t(B.AreaMode & 0666);
      Fd = OpenAtFd(B.DirFd, LogName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, Perm);
      if (Fd < 0 && errno == EEXIST) continue;  // made meanwhile: look again
      if (Fd >= 0) {
        struct stat Area;
        if (StatAt(B.DirFd, B.AreaName, Area) == 0) CopyOwner(Fd, Area);
      }
    } else {
      return Fail();
    }
    if (Fd < 0) return Fail();
    // the file opened is the one looked at, or one as trusted
    struct stat Opened;
    if (FstatFd(Fd, Opened) != 0 || !(Why = UntrustedLog(B, Opened)).empty()) {
      if (Why.empty()) Why = "it is not a regular file";
      CloseFd(Fd);
      return ErrAccessDenied;
    }
    return ErrNone;
  }
  Why = "it keeps changing";
  return ErrAccessDenied;
}

namespace {

// The folder of a path, and its last name.
void SplitPath(const std::string& Path, std::string& Dir, std::string& Base) {
  const size_t Slash = Path.rfind('/');
  Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The user's own log path in a folder that others may write: a link there
// is followed only when this user or the folder's owner made it, and an
// existing file only used when a user the board trusts owns it (another
// user could have planted either to receive the board's names and values).
// Empty when the path may be used.
std::string SharedFolderRefusal(const BoardFiles& B, const std::string& Path) {
  std::string Dir, Base;
  SplitPath(Path, Dir, Base);
  struct stat D, S;
  int Fd = OpenFd(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return std::string();  // the open that follows says why
  std::string Why;
  if (FstatFd(Fd, D) == 0 && (D.st_mode & 022) != 0 && StatAt(Fd, Base, S) == 0) {
    if (S_ISLNK(S.st_mode)) {
      if (S.st_uid != geteuid() && S.st_uid != D.st_uid)
        Why = "it is a link that belongs to user " + std::to_string(unsigned(S.st_uid)) +
              ", in " + Dir + ", which others may write; it is never followed";
    } else if (S_ISREG(S.st_mode)) {
      FileLook L;
      L.Owner = int64_t(S.st_uid);
      if (S.st_uid != D.st_uid && !OwnerTrusted(L, B))
        Why = "it belongs to " + OwnerText(L) + ", in " + Dir + ", which others may write";
    }
  }
  CloseFd(Fd);
  return Why;
}

}  // namespace

int LookAtParent(const std::string& Path, FileLook& L) {
  std::string Dir, Base;
  SplitPath(Path, Dir, Base);
  int Fd = OpenFd(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return Fail();
  const int E = LookAtOpen(Fd, L);
  CloseFd(Fd);
  return E;
}

int OpenLogAt(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Why) {
  // The user's own path, links and all; but never a file of the board, nor
  // one planted in a folder others may write.
  if (!(Why = SharedFolderRefusal(B, Setting)).empty()) return ErrAccessDenied;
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
  // beside the board only a log the run would write: another user's lines
  // are never shown as the board's history
  if (FstatFd(Fd, S) != 0 || !S_ISREG(S.st_mode) ||
      (Setting.empty() && !UntrustedLog(B, S).empty()) ||
      (!Setting.empty() && !SharedFolderRefusal(B, Setting).empty())) {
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
  // Where the file system has no nameless files: a name nobody can guess,
  // removed at once.
  const std::string ScratchName = UnguessableName(".karvelox-draft-");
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
  const int E = CopyAll(From, To);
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
