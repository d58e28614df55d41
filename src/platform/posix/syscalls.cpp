// The system calls of the file services, each behind the fault countdown
// (FaultNow) and retried on EINTR; the one write loop (files, standard
// output and error, the terminal) and the one read loop; errno turned into
// the error numbers of the run-time error stop. Every file call of the
// program goes through here; elsewhere only the key readers (keys.cpp,
// input.cpp) call read, on the terminal or standard input.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

int FailCountdown = 0;
int FailErrno = 0;

// True when the countdown makes this system call fail; errno then holds the
// injected error. An injected EINTR is retried like a real one.
bool FaultNow() {
  if (FailCountdown <= 0 || --FailCountdown > 0) return false;
  errno = FailErrno;
  return true;
}

int ErrorFromErrno(int E, bool DirMissing) {
  switch (E) {
    case 0:
      return ErrNone;
    case ENOENT:
      return DirMissing ? ErrPathNotFound : ErrFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP:
      return ErrPathNotFound;
    case EMFILE: case ENFILE:
      return ErrTooManyFiles;
    case EACCES: case EPERM: case EISDIR: case EEXIST: case EBUSY:
      return ErrAccessDenied;
    case EBADF:
      return ErrBadHandle;
    case EXDEV:
      return ErrNotSameDevice;
    case ENOSPC: case EFBIG: case EDQUOT:
      return ErrShortWrite;  // disk full
    case EROFS:
      return ErrWriteProtected;
    default:
      return ErrGeneralFailure;  // EIO and the rest
  }
}

namespace {

// Descriptors 0 to 2 are never used for a board file: text meant for the
// screen would land in it.
int KeepAbove2(int Fd) {
  if (Fd < 0 || Fd > 2) return Fd;
  int High = fcntl(Fd, F_DUPFD_CLOEXEC, 3);
  int E = errno;
  close(Fd);
  errno = E;
  return High;
}

}  // namespace

void FillStandardDescriptors() {
  // Standard output gets the null device read-only: writing then fails,
  // and the run reports it instead of succeeding in silence.
  const int Flags[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int Fd = 0; Fd < 3; ++Fd) {
    if (fcntl(Fd, F_GETFD) != -1) continue;
    int New = open("/dev/null", Flags[Fd]);
    if (New >= 0 && New != Fd) {
      dup2(New, Fd);
      close(New);
    }
  }
}

int OpenFd(const char* Path, int Flags, mode_t Perm) {
  int Fd;
  do Fd = FaultNow() ? -1 : open(Path, Flags | O_CLOEXEC | O_NOCTTY, Perm);
  while (Fd < 0 && errno == EINTR);
  return KeepAbove2(Fd);
}

int OpenAtFd(int DirFd, const std::string& Name, int Flags, mode_t Perm) {
  int Fd;
  do Fd = FaultNow() ? -1 : openat(DirFd, Name.c_str(), Flags | O_CLOEXEC | O_NOCTTY, Perm);
  while (Fd < 0 && errno == EINTR);
  return KeepAbove2(Fd);
}

// Closes and forgets Fd; the descriptor is released even when close fails.
int CloseFd(int& Fd) {
  if (Fd < 0) return ErrFileNotOpen;
  int E = 0;
  while (FaultNow()) {
    if (errno != EINTR) {
      E = errno;
      break;
    }
  }
  if (close(Fd) != 0 && errno != EINTR && E == 0) E = errno;  // Linux: closed after EINTR
  Fd = -1;
  return ErrorFromErrno(E);
}

int FstatFd(int Fd, struct stat& S) {
  int R;
  do R = FaultNow() ? -1 : fstat(Fd, &S);
  while (R < 0 && errno == EINTR);
  return R;
}

int StatAt(int DirFd, const std::string& Name, struct stat& S) {
  int R;
  do R = FaultNow() ? -1 : fstatat(DirFd, Name.c_str(), &S, AT_SYMLINK_NOFOLLOW);
  while (R < 0 && errno == EINTR);
  return R;
}

bool ReadLinkAt(int DirFd, const std::string& Name, std::string& Out) {
  char Buf[4096];
  ssize_t N;
  do N = FaultNow() ? -1 : readlinkat(DirFd, Name.c_str(), Buf, sizeof Buf);
  while (N < 0 && errno == EINTR);
  if (N < 0) return false;
  if (size_t(N) >= sizeof Buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  Out.assign(Buf, size_t(N));
  return true;
}

int FsyncFd(int Fd) {
  int R;
  do R = FaultNow() ? -1 : fsync(Fd);
  while (R < 0 && errno == EINTR);
  return R;
}

int UnlinkAt(int DirFd, const std::string& Name) {
  int R;
  do R = FaultNow() ? -1 : unlinkat(DirFd, Name.c_str(), 0);
  while (R < 0 && errno == EINTR);
  return R;
}

void RemoveNameUncounted(int DirFd, const char* Name) { unlinkat(DirFd, Name, 0); }

int LinkAt(int DirFd, const std::string& From, const std::string& To) {
  int R;
  do R = FaultNow() ? -1 : linkat(DirFd, From.c_str(), DirFd, To.c_str(), 0);
  while (R < 0 && errno == EINTR);
  return R;
}

int LinkBetween(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  int R;
  do R = FaultNow() ? -1 : linkat(FromDir, From.c_str(), ToDir, To.c_str(), 0);
  while (R < 0 && errno == EINTR);
  return R;
}

int RenameBetween(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  int R;
  do R = FaultNow() ? -1 : renameat(FromDir, From.c_str(), ToDir, To.c_str());
  while (R < 0 && errno == EINTR);
  return R;
}

int MakeDirAt(int DirFd, const std::string& Name, mode_t Perm) {
  int R;
  do R = FaultNow() ? -1 : mkdirat(DirFd, Name.c_str(), Perm);
  while (R < 0 && errno == EINTR);
  return R;
}

int RenameWithFlags(int DirFd, const std::string& From, const std::string& To, unsigned Flags) {
#if defined(__linux__) && defined(SYS_renameat2)
  long R;
  do R = FaultNow() ? -1
                    : syscall(SYS_renameat2, DirFd, From.c_str(), DirFd, To.c_str(), Flags);
  while (R < 0 && errno == EINTR);
  return int(R);
#else
  (void)DirFd;
  (void)From;
  (void)To;
  (void)Flags;
  if (FaultNow()) return -1;
  errno = ENOSYS;
  return -1;
#endif
}

int AccessAt(int DirFd, const std::string& Name, int Access, int Flags) {
  return faccessat(DirFd, Name.c_str(), Access, Flags);
}

void AdviseWriteOut(int Fd, uint64_t From, uint64_t Len) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(Fd, off_t(From), off_t(Len), SYNC_FILE_RANGE_WRITE);
#else
  (void)Fd, (void)From, (void)Len;
#endif
}

int FchmodFd(int Fd, mode_t Perm) {
  int R;
  do R = FaultNow() ? -1 : fchmod(Fd, Perm);
  while (R < 0 && errno == EINTR);
  return R;
}

int FchownFd(int Fd, uid_t Uid, gid_t Gid) {
  int R;
  do R = FaultNow() ? -1 : fchown(Fd, Uid, Gid);
  while (R < 0 && errno == EINTR);
  return R;
}

int TryLock(int Fd) {
  int R;
  do R = FaultNow() ? -1 : flock(Fd, LOCK_EX | LOCK_NB);
  while (R < 0 && errno == EINTR);
  return R;
}

DIR* OpenDirStream(int Fd) {
  DIR* D;
  do D = fdopendir(Fd);  // its fstat may be interrupted
  while (!D && errno == EINTR);
  return D;
}

dirent* ReadDirEntry(DIR* D) {
  for (;;) {
    if (FaultNow()) {
      if (errno != EINTR) return nullptr;
      continue;
    }
    errno = 0;
    dirent* E = readdir(D);
    if (E || errno != EINTR) return E;
  }
}

void CloseDirStream(DIR* D) {
  while (FaultNow())
    if (errno != EINTR) break;  // the directory is closed all the same
  closedir(D);
}

namespace {

ssize_t ReadFd(int Fd, uint8_t* Buf, size_t N) {
  ssize_t R;
  do R = FaultNow() ? -1 : read(Fd, Buf, N);
  while (R < 0 && errno == EINTR);
  return R;
}

}  // namespace

ssize_t PreadFd(int Fd, uint8_t* Buf, size_t N, uint64_t At) {
  ssize_t R;
  do R = FaultNow() ? -1 : pread(Fd, Buf, N, off_t(At));
  while (R < 0 && errno == EINTR);
  return R;
}

int ReadAll(int Fd, uint8_t* Buf, size_t Max, size_t& Got) {
  Got = 0;
  while (Got < Max) {
    ssize_t N = ReadFd(Fd, Buf + Got, Max - Got);
    if (N < 0) return ErrorFromErrno(errno);
    if (N == 0) break;
    Got += size_t(N);
  }
  return ErrNone;
}

// Signal-safe: the terminal's exit bytes are written from a handler too.
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To) {
  while (N > 0) {
    const ssize_t Done = To == Sink::File && FaultNow() ? -1 : write(Fd, Buf, N);
    if (Done < 0 && errno == EINTR) continue;
    if (Done < 0 && To == Sink::Terminal && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd P{Fd, POLLOUT, 0};  // left non-blocking by another program
      poll(&P, 1, -1);
      continue;
    }
    if (Done < 0) return ErrorFromErrno(errno);
    if (Done == 0) {
      errno = ENOSPC;
      return ErrShortWrite;
    }
    Buf += Done;
    N -= size_t(Done);
  }
  return ErrNone;
}

}  // namespace platform
