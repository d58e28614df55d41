// The board's files: MESSAGES.RA opened (and the files a run reads again),
// read in blocks, messtemp.ra written, and the safe replacement that keeps
// MESSAGES.RA whole at every instant, with the one copy loop it shares with
// UNDO. Every call goes through the wrappers of syscalls.cpp, relative to
// the board directory's descriptor, and never follows a link at a
// companion's name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

// ---- copies -----------------------------------------------------------------

int CopyOwner(int Fd, const struct stat& S) {
  if (FchownFd(Fd, S.st_uid, S.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) return ErrorFromErrno(errno);
    if (FchownFd(Fd, uid_t(-1), S.st_gid) != 0 && errno != EPERM && errno != EINVAL)
      return ErrorFromErrno(errno);
  }
  return ErrNone;
}

int CopyFileBytes(int From, int To, uint64_t Len) {
  static uint8_t Buf[65536];
  uint64_t At = 0;
  while (At < Len) {
    const size_t Want = Len - At < sizeof Buf ? size_t(Len - At) : sizeof Buf;
    ssize_t Got = PreadFd(From, Buf, Want, At);
    if (Got < 0) return ErrorFromErrno(errno);
    if (Got == 0) return Len == UINT64_MAX ? ErrNone : ErrShortRead;
    if (int E = WriteAll(To, Buf, size_t(Got))) return E;
    At += uint64_t(Got);
  }
  return ErrNone;
}

namespace {

// The permission bits, owner and group of the area file onto Fd.
int CopyOwnership(int Fd, const struct stat& S) {
  if (int E = CopyOwner(Fd, S)) return E;
  if (FchmodFd(Fd, S.st_mode & 0777) != 0) return ErrorFromErrno(errno);
  return ErrNone;
}

}  // namespace

int CopyFileFlushed(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  int Fd = OpenAtFd(FromDir, From, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (Fd < 0) return ErrorFromErrno(errno);
  int Out = -1;
  int E = ErrNone, Cause = 0;  // the first failure and its errno
  struct stat S;
  if (FstatFd(Fd, S) != 0) {
    Cause = errno;
  } else if (!S_ISREG(S.st_mode)) {
    Cause = EACCES;
  } else if ((Out = OpenAtFd(ToDir, To, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)) < 0) {
    Cause = errno;
  } else if ((E = CopyOwnership(Out, S)) != ErrNone ||
             (E = CopyFileBytes(Fd, Out, UINT64_MAX)) != ErrNone || FsyncFd(Out) != 0) {
    Cause = errno;
  }
  if (!E && Cause) E = ErrorFromErrno(Cause);
  if (Out >= 0 && CloseFd(Out) != ErrNone && !E) E = ErrorFromErrno(Cause = errno);
  CloseFd(Fd);
  errno = Cause;
  return E;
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

int ReadAreaBlock(BoardFiles& B, uint8_t* Buf, size_t Max, size_t& Got) {
  CheckBreak();  // a break stops a pass that lists nothing, before anything is renamed
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  return ReadAll(B.AreaFd, Buf, Max, Got);
}

int RewindAreaFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  return lseek(B.AreaFd, 0, SEEK_SET) < 0 ? ErrorFromErrno(errno) : ErrNone;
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

// ---- messtemp.ra ------------------------------------------------------------

namespace {

// Each MiB written is handed to the disk at once, so the flush at the end
// of the pass waits for little: the disk writes while the pass lists the
// next areas.
void StartWriteOut(int Fd, uint64_t& From, uint64_t To) {
  constexpr uint64_t Step = 1024 * 1024;
  if (To - From < Step) return;
  AdviseWriteOut(Fd, From, To - From);
  From = To;
}

}  // namespace

int CreateTempFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  struct stat Area, Old;
  if (FstatFd(B.AreaFd, Area) != 0) return ErrorFromErrno(errno);
  if (StatAt(B.DirFd, B.TempName, Old) == 0) {
    if (S_ISDIR(Old.st_mode)) return ErrAccessDenied;
    // a stale file, or a link or FIFO in its place: the name goes, never its target
    if (UnlinkAt(B.DirFd, B.TempName) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  } else if (errno != ENOENT) {
    return ErrorFromErrno(errno);
  }
  // 0600 first: the file is never readable by more than the area file is
  B.TempFd = OpenAtFd(B.DirFd, B.TempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (B.TempFd < 0) return ErrorFromErrno(errno, true);  // ENOENT: the directory went away
  B.TempMade = true;
  B.TempWritten = 0;
  B.TempWrittenOut = 0;
  return CopyOwnership(B.TempFd, Area);
}

int CopyAreaStart(BoardFiles& B, uint64_t Bytes) {
  if (B.AreaFd < 0 || B.TempFd < 0) return ErrFileNotOpen;
  if (int E = CopyFileBytes(B.AreaFd, B.TempFd, Bytes)) return E;
  B.TempWritten += Bytes;
  return ErrNone;
}

int ReadAreaAt(const BoardFiles& B, uint64_t At, uint8_t* Buf, size_t N, size_t& Got) {
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  while (Got < N) {
    const ssize_t R = PreadFd(B.AreaFd, Buf + Got, N - Got, At + Got);
    if (R < 0) return ErrorFromErrno(errno);
    if (R == 0) break;
    Got += size_t(R);
  }
  return ErrNone;
}

int WriteTempBlock(BoardFiles& B, const uint8_t* Buf, size_t N) {
  if (B.TempFd < 0) return ErrFileNotOpen;
  if (int E = WriteAll(B.TempFd, Buf, N)) return E;
  B.TempWritten += N;
  StartWriteOut(B.TempFd, B.TempWrittenOut, B.TempWritten);
  return ErrNone;
}

void DiscardTempFile(BoardFiles& B) {
  if (B.TempFd >= 0) CloseFd(B.TempFd);
  if (B.TempMade && B.DirFd >= 0) UnlinkAt(B.DirFd, B.TempName);
  B.TempMade = false;
}

// ---- the replacement --------------------------------------------------------

int AreaUnchanged(const BoardFiles& B) {
  struct stat S;
  if (StatAt(B.DirFd, B.AreaName, S) != 0)
    return errno == ENOENT ? ErrBoardChanged : ErrorFromErrno(errno);
  const bool Same =
      uint64_t(S.st_dev) == B.AreaDevice && uint64_t(S.st_ino) == B.AreaInode &&
      uint64_t(S.st_size) == B.AreaSize && int64_t(S.st_mtim.tv_sec) == B.AreaMtimeSec &&
      int64_t(S.st_mtim.tv_nsec) == B.AreaMtimeNsec;
  return Same ? ErrNone : ErrBoardChanged;
}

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

namespace {

// A messages.old that exists must be replaceable: a regular file openable
// for reading and writing and not write-protected for everyone; a link or
// other file in its place is stale and removed by its name. IsArea tells
// that it is already the current MESSAGES.RA: a run stopped between keeping
// the backup and the last rename leaves the two names on one file.
int CheckBackup(BoardFiles& B, bool& IsArea) {
  IsArea = false;
  if (int E = ClearStaleName(B, B.BackupName)) return E;
  int Fd = OpenAtFd(B.DirFd, B.BackupName, O_RDWR | O_NONBLOCK | O_NOFOLLOW);
  if (Fd < 0) {
    if (errno == ENOENT) return ErrNone;
    B.Why = "cannot replace " + B.BackupPath + ": " + std::strerror(errno);
    return ErrorFromErrno(errno);
  }
  struct stat S;
  int E = FstatFd(Fd, S) != 0 ? ErrorFromErrno(errno) : ErrNone;
  if (E == ErrNone && (!S_ISREG(S.st_mode) || (S.st_mode & 0222) == 0)) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected or no regular file";
    E = ErrAccessDenied;
  }
  if (E == ErrNone)
    IsArea = uint64_t(S.st_dev) == B.AreaDevice && uint64_t(S.st_ino) == B.AreaInode;
  if (E == ErrNone && !IsArea) {
    B.ReplacedFd = Fd;  // let go after the rename (ReleaseReplacedBackup)
    return ErrNone;
  }
  int C = CloseFd(Fd);
  return E ? E : C;
}

// The current MESSAGES.RA becomes messages.old, without a moment in which
// either name is missing or torn.
int KeepBackup(const BoardFiles& B) {
  if (UnlinkAt(B.DirFd, LinkName) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  if (LinkAt(B.DirFd, B.AreaName, LinkName) != 0) {
    const int E = errno;
    if (E != EPERM && E != EXDEV && E != ENOTSUP && E != EMLINK && E != EOPNOTSUPP)
      return ErrorFromErrno(E);
    if (int C = CopyFileFlushed(B.DirFd, B.AreaName, B.DirFd, LinkName)) return C;
  }
  if (RenameAt(B.DirFd, LinkName, B.BackupName) != 0) return ErrorFromErrno(errno);
  return ErrNone;
}

// Steps 4 and 5, with the signals held by the caller. A backup that is
// already the current file stays as it is: renaming a second link onto it
// would do nothing and leave the temporary name behind.
int SwapFiles(BoardFiles& B, bool BackupIsArea, int& Step) {
  Step = 4;
  if (!BackupIsArea)
    if (int E = KeepBackup(B)) return E;
  Step = 5;
  if (RenameAt(B.DirFd, B.TempName, B.AreaName) != 0) return ErrorFromErrno(errno);
  B.TempMade = false;
  return ErrNone;
}

}  // namespace

int ReplaceBoardFiles(BoardFiles& B, int& Step) {
  CheckBreak();  // the last moment a break leaves MESSAGES.RA as it was
  Step = 1;
  if (int E = CloseFd(B.AreaFd)) return E;
  Step = 2;
  if (B.TempFd < 0) return ErrFileNotOpen;
  if (FsyncFd(B.TempFd) != 0) {
    int E = ErrorFromErrno(errno);
    CloseFd(B.TempFd);
    return E;
  }
  if (int E = CloseFd(B.TempFd)) return E;
  Step = 3;
  bool BackupIsArea = false;
  if (int E = CheckBackup(B, BackupIsArea)) return E;
  // As late as it can be: another program's edit since the read is kept.
  if (int E = HoldIfUnchanged(B, "nothing of this run was written")) {
    if (E == ErrBoardChanged) DiscardTempFile(B);
    return E;
  }
  int E = SwapFiles(B, BackupIsArea, Step);
  ReleaseSignals();
  return E;
}

int FinishReplacement(BoardFiles& B, int& Step) {
  Step = 6;
  const int E = FlushDir(B);
  ReleaseReplacedBackup(B);
  return E;
}

void ReleaseReplacedBackup(BoardFiles& B) {
  if (B.ReplacedFd >= 0) CloseFd(B.ReplacedFd);  // read nothing, wrote nothing: nothing to report
}

void CloseBoard(BoardFiles& B) {
  ReleaseReplacedBackup(B);
  if (B.AreaFd >= 0) CloseFd(B.AreaFd);
  if (B.TempFd >= 0) CloseFd(B.TempFd);
  UnlockBoard(B);
  if (B.DirFd >= 0) CloseFd(B.DirFd);
}

}  // namespace platform
