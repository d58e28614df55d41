// The board's files on POSIX: MESSAGES.RA opened (and the files a run
// reads again), the dry run's look at what the replacement would refuse,
// and the copy loop the history and the exchange share. Every call goes
// through the wrappers of syscalls.cpp, relative to the board directory's
// descriptor, and never follows a link at a companion's name. The
// replacement itself is replace.cpp's, on every system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

// ---- owners -----------------------------------------------------------------

int CopyOwner(int Fd, const struct stat& S) {
  if (FchownFd(Fd, S.st_uid, S.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) return ErrorFromErrno(errno);
    if (FchownFd(Fd, uid_t(-1), S.st_gid) != 0 && errno != EPERM && errno != EINVAL)
      return ErrorFromErrno(errno);
  }
  return ErrNone;
}

// ---- opening and reading ----------------------------------------------------

bool OpenArea(BoardFiles& B, bool ForWriting) {
  // O_NONBLOCK: a FIFO of that name must not hang the run
  B.AreaFd = OpenAtFd(B.DirFd, B.AreaName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (B.AreaFd < 0) {
    B.Why = "cannot open " + B.AreaPath + ": " + std::strerror(errno);
    return false;
  }
  struct stat S;
  if (FstatFd(B.AreaFd, S) != 0) {
    B.Why = "cannot read " + B.AreaPath + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(S.st_mode)) {
    B.Why = B.AreaPath + " is not a regular file";
    return false;
  }
  if (uint64_t(S.st_size) > BoardSizeMax) {
    B.Why = B.AreaPath + " is " + std::to_string(uint64_t(S.st_size)) +
            " bytes, more than the 64 MiB any board needs; nothing copied";
    return false;
  }
  B.AreaSize = uint64_t(S.st_size);
  B.AreaDevice = uint64_t(S.st_dev);
  B.AreaInode = uint64_t(S.st_ino);
  B.AreaMtimeSec = int64_t(S.st_mtim.tv_sec);
  B.AreaMtimeNsec = int64_t(S.st_mtim.tv_nsec);
  B.AreaMode = uint32_t(S.st_mode & 07777);
  B.AreaOwner = int64_t(S.st_uid);
  B.AreaGroup = int64_t(S.st_gid);
  if (!ForWriting) return true;
  if ((S.st_mode & 0222) == 0) {
    B.Why = B.AreaPath + " is write-protected (no write bit for anyone)";
    return false;
  }
  int Fd = OpenAtFd(B.DirFd, B.AreaName, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
  if (Fd < 0) {
    B.Why = "cannot write " + B.AreaPath + ": " + std::strerror(errno);
    return false;
  }
  CloseFd(Fd);
  return true;
}

void CloseAreaFile(BoardFiles& B) {
  if (B.AreaFd >= 0) CloseFd(B.AreaFd);
}

int OpenBoardFile(const BoardFiles& B, BoardFile Which, int& Fd) {
  const std::string& Name = Which == BoardFile::Area ? B.AreaName : B.BackupName;
  // O_NONBLOCK: a FIFO of that name must not hang the run
  Fd = OpenAtFd(B.DirFd, Name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  return Fd < 0 ? ErrorFromErrno(errno) : ErrNone;
}

int ReadFileBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got) {
  return ReadAll(Fd, Buf, Max, Got);
}

void CloseReadFile(int& Fd) {
  if (Fd >= 0) CloseFd(Fd);
}

int OpenRegularFile(const std::string& Path, int& Fd, std::string& Why) {
  Fd = OpenFd(Path.c_str(), O_RDONLY | O_NONBLOCK);
  if (Fd < 0) {
    const int E = errno;
    Why = std::string(std::strerror(E));
    return ErrorFromErrno(E);
  }
  struct stat St {};
  if (FstatFd(Fd, St) != 0) {  // an interrupted call is tried again
    const int E = errno;
    Why = std::string(std::strerror(E));
    CloseFd(Fd);
    return ErrorFromErrno(E);
  }
  if (!S_ISREG(St.st_mode)) {
    Why = S_ISDIR(St.st_mode) ? "a directory, not a file" : "not a regular file";
    CloseFd(Fd);
    return ErrAccessDenied;
  }
  return ErrNone;
}

int ReadTextBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got, std::string& Why) {
  const int E = ReadAll(Fd, Buf, Max, Got);
  if (E != ErrNone) Why = std::string(std::strerror(errno));
  return E;
}

int TextFileSize(int Fd, uint64_t& Size) {
  struct stat St {};
  if (FstatFd(Fd, St) != 0) return ErrorFromErrno(errno);
  Size = uint64_t(St.st_size);
  return ErrNone;
}

// The system call itself, not the fault seam: this runs on a second thread,
// which no test's fault reaches (none runs while one is armed).
int ReadTextAt(int Fd, uint64_t At, uint8_t* Buf, size_t Max, size_t& Got) {
  for (Got = 0; Got < Max;) {
    const ssize_t R = pread(Fd, Buf + Got, Max - Got, off_t(At + Got));
    if (R < 0 && errno == EINTR) continue;
    if (R < 0) return ErrorFromErrno(errno);
    if (R == 0) break;
    Got += size_t(R);
  }
  return ErrNone;
}

// ---- the replacement --------------------------------------------------------

int FlushDir(const BoardFiles& B) {
  // EINVAL: a file system that cannot flush directories has nothing to flush
  return FsyncFd(B.DirFd) != 0 && errno != EINVAL ? ErrorFromErrno(errno) : ErrNone;
}

int CheckReplaceable(BoardFiles& B) {
  if (AccessAt(B.DirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    B.Why = "the board directory " + B.Dir + " cannot be written: " + std::strerror(errno);
    return ErrorFromErrno(errno);
  }
  struct stat S;
  if (StatAt(B.DirFd, B.TempName, S) == 0 && S_ISDIR(S.st_mode)) {
    B.Why = B.TempPath + " is a directory";
    return ErrAccessDenied;
  }
  // A directory in its place stops the real run; a missing name is made, a
  // link or other file replaced. (errno is not read after a stat that
  // succeeded: it may still hold an earlier call's ENOENT.)
  struct stat Old;
  if (StatAt(B.DirFd, B.BackupName, Old) != 0) return ErrNone;
  if (S_ISDIR(Old.st_mode)) {
    B.Why = B.BackupPath + " is a directory";
    return ErrAccessDenied;
  }
  if (!S_ISREG(Old.st_mode)) return ErrNone;
  if ((Old.st_mode & 0222) == 0 ||
      AccessAt(B.DirFd, B.BackupName, R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected";
    return ErrAccessDenied;
  }
  return ErrNone;
}

}  // namespace platform
