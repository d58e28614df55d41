// Board file services: finding MESSAGES.RA and its companions whatever their
// case, the directory lock, block reads and writes, and the replacement that
// keeps MESSAGES.RA whole at every instant. Every system call goes through a
// wrapper that first consults the fault countdown, so tests can fail any one.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

int FailCountdown = 0;
int FailErrno = 0;

namespace {

const char* const AreaName = "MESSAGES.RA";
const char* const TempName = "messtemp.ra";
const char* const BackupName = "messages.old";
// The hard link to the current file waits under this name until it is
// renamed onto messages.old; a stale one from a crash is removed first.
const char* const LinkName = ".karvelox-backup.tmp";

}  // namespace

// ---- system calls, each behind the fault countdown --------------------------
// Shared with exchange.cpp through internal.h.

// True when the countdown makes this system call fail; errno then holds the
// injected error. An injected EINTR is retried like a real one.
bool FaultNow() {
  if (FailCountdown <= 0 || --FailCountdown > 0) return false;
  errno = FailErrno;
  return true;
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

int OpenFd(const char* Path, int Flags, mode_t Perm) {
  int Fd;
  do Fd = FaultNow() ? -1 : open(Path, Flags | O_CLOEXEC | O_NOCTTY, Perm);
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

int LstatPath(const std::string& Path, struct stat& S) {
  int R;
  do R = FaultNow() ? -1 : lstat(Path.c_str(), &S);
  while (R < 0 && errno == EINTR);
  return R;
}

int FsyncFd(int Fd) {
  int R;
  do R = FaultNow() ? -1 : fsync(Fd);
  while (R < 0 && errno == EINTR);
  return R;
}

int UnlinkPath(const std::string& Path) {
  int R;
  do R = FaultNow() ? -1 : unlink(Path.c_str());
  while (R < 0 && errno == EINTR);
  return R;
}

int LinkPath(const std::string& From, const std::string& To) {
  int R;
  do R = FaultNow() ? -1 : link(From.c_str(), To.c_str());
  while (R < 0 && errno == EINTR);
  return R;
}

int RenamePath(const std::string& From, const std::string& To) {
  int R;
  do R = FaultNow() ? -1 : rename(From.c_str(), To.c_str());
  while (R < 0 && errno == EINTR);
  return R;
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

ssize_t ReadFd(int Fd, uint8_t* Buf, size_t N) {
  ssize_t R;
  do R = FaultNow() ? -1 : read(Fd, Buf, N);
  while (R < 0 && errno == EINTR);
  return R;
}

ssize_t WriteFd(int Fd, const uint8_t* Buf, size_t N) {
  ssize_t R;
  do R = FaultNow() ? -1 : write(Fd, Buf, N);
  while (R < 0 && errno == EINTR);
  return R;
}

namespace {

bool RealPath(const std::string& Path, std::string& Out) {
  char* R;
  do R = FaultNow() ? nullptr : realpath(Path.c_str(), nullptr);
  while (!R && errno == EINTR);
  if (!R) return false;
  Out = R;
  std::free(R);
  return true;
}

// One directory entry; nullptr at the end (errno 0) or on an error. A
// readdir that failed keeps its place, so an EINTR is read again.
dirent* ReadEntry(DIR* D) {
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

DIR* OpenDirStream(int Fd) {
  DIR* D;
  do D = fdopendir(Fd);  // its fstat may be interrupted
  while (!D && errno == EINTR);
  return D;
}

void CloseDir(DIR* D) {
  while (FaultNow())
    if (errno != EINTR) break;  // the directory is closed all the same
  closedir(D);
}

}  // namespace

// ---- names ---------------------------------------------------------------------

std::string Join(const std::string& Dir, const std::string& Name) {
  if (!Dir.empty() && Dir.back() == '/') return Dir + Name;
  return Dir + "/" + Name;
}

namespace {

bool SameIgnoringCase(const char* A, const char* B) {
  for (; *A && *B; ++A, ++B) {
    char X = (*A >= 'a' && *A <= 'z') ? char(*A - 32) : *A;
    char Y = (*B >= 'a' && *B <= 'z') ? char(*B - 32) : *B;
    if (X != Y) return false;
  }
  return *A == *B;
}

// What a directory holds under one wanted name: the exact name, or the
// names that match it ignoring case (the first in byte order kept).
struct NameFound {
  bool Exact = false;
  int Others = 0;
  std::string Other;
};

enum NameIndex { IxArea, IxTemp, IxBackup, NameCount };
const char* const Wanted[NameCount] = {AreaName, TempName, BackupName};

// False when the directory cannot be listed; a directory that may be
// searched but not read counts as holding only the names that lstat finds.
bool ScanDir(const std::string& Dir, NameFound (&Found)[NameCount]) {
  for (NameFound& F : Found) F = NameFound{};
  int Fd = OpenFd(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0 && errno == EACCES) {
    for (int I = 0; I < NameCount; ++I) {
      struct stat S;
      if (LstatPath(Join(Dir, Wanted[I]), S) == 0) Found[I].Exact = true;
      else if (errno != ENOENT) return false;
    }
    return true;
  }
  if (Fd < 0) return false;
  DIR* D = OpenDirStream(Fd);
  if (!D) {
    CloseFd(Fd);
    return false;
  }
  dirent* Ent;
  while ((Ent = ReadEntry(D)) != nullptr) {
    for (int I = 0; I < NameCount; ++I) {
      NameFound& F = Found[I];
      if (std::strcmp(Ent->d_name, Wanted[I]) == 0) {
        F.Exact = true;
      } else if (SameIgnoringCase(Ent->d_name, Wanted[I])) {
        if (F.Others++ == 0 || F.Other > Ent->d_name) F.Other = Ent->d_name;
      }
    }
  }
  const bool Listed = errno == 0;
  CloseDir(D);
  return Listed;
}

// The name to use for a companion file: the one that exists, else exact.
std::string CompanionName(const NameFound& F, int I) {
  return F.Exact || F.Others == 0 ? std::string(Wanted[I]) : F.Other;
}

std::string BaseName(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string DirName(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

}  // namespace

bool Locate(const std::string& RaDir, BoardFiles& B, bool* AreaMissing) {
  NameFound Found[NameCount];
  if (!ScanDir(RaDir, Found)) return false;
  const NameFound& A = Found[IxArea];
  if (AreaMissing) *AreaMissing = !A.Exact && A.Others == 0;
  if (AreaMissing && *AreaMissing) {
    // Nothing to follow: the new MESSAGES.RA gets exactly that name.
    B.Dir = RaDir;
    B.AreaPath = Join(RaDir, AreaName);
    B.TempPath = Join(RaDir, CompanionName(Found[IxTemp], IxTemp));
    B.BackupPath = Join(RaDir, CompanionName(Found[IxBackup], IxBackup));
    return true;
  }
  if (!A.Exact && A.Others != 1) return false;
  const std::string Path = Join(RaDir, A.Exact ? std::string(AreaName) : A.Other);
  struct stat S;
  if (LstatPath(Path, S) != 0) return false;
  B.Dir = RaDir;
  B.AreaPath = Path;
  if (S_ISLNK(S.st_mode)) {
    // The link stays a link: its target is replaced, next to the target.
    if (!RealPath(Path, B.AreaPath)) return false;
    B.Dir = DirName(B.AreaPath);
    const std::string Target = BaseName(B.AreaPath);
    // A target that is itself a companion file would be destroyed by the pass.
    for (const char* Name : {TempName, BackupName, LinkName})
      if (SameIgnoringCase(Target.c_str(), Name)) return false;
    if (!ScanDir(B.Dir, Found)) return false;
  }
  B.TempPath = Join(B.Dir, CompanionName(Found[IxTemp], IxTemp));
  B.BackupPath = Join(B.Dir, CompanionName(Found[IxBackup], IxBackup));
  return true;
}

// ---- the lock -------------------------------------------------------------------

namespace {

// The longest wait for the lock in seconds: 10, or KARVELOX_LOCK_WAIT given
// as digits with an optional fraction (read by hand: no locale's comma).
double LockWait() {
  const std::string V = GetEnv("KARVELOX_LOCK_WAIT");
  double W = 0, Scale = 0;
  for (char C : V) {
    if (C == '.' && Scale == 0) {
      Scale = 1;
    } else if (C >= '0' && C <= '9' && W < 3600) {
      if (Scale > 0) W += (C - '0') * (Scale /= 10);
      else W = W * 10 + (C - '0');
    } else {
      return 10;
    }
  }
  return V.empty() ? 10 : W;
}

double Now() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

}  // namespace

OpenResult LockDir(BoardFiles& B) {
  B.DirFd = OpenFd(B.Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (B.DirFd < 0) return OpenResult::NotFound;
  const double Deadline = Now() + LockWait();
  for (;;) {
    if (TryLock(B.DirFd) == 0) return OpenResult::Opened;
    if (errno != EWOULDBLOCK) return OpenResult::NotFound;
    if (Now() >= Deadline) return OpenResult::Busy;
    CheckBreak();  // a break while waiting ends the run at once
    if (Mode == ConsoleMode::Terminal && TerminalActive) PollTerminalInput();
    timespec Pause{0, 50 * 1000 * 1000};
    nanosleep(&Pause, nullptr);
  }
}

// ---- opening ----------------------------------------------------------------------

bool OpenArea(BoardFiles& B, bool ForWriting) {
  // O_NONBLOCK: a FIFO of that name must not hang the run
  B.AreaFd = OpenFd(B.AreaPath.c_str(), O_RDONLY | O_NONBLOCK);
  if (B.AreaFd < 0) return false;
  struct stat S;
  if (FstatFd(B.AreaFd, S) != 0 || !S_ISREG(S.st_mode)) return false;
  B.AreaSize = uint64_t(S.st_size);
  B.AreaDevice = uint64_t(S.st_dev);
  B.AreaInode = uint64_t(S.st_ino);
  if (!ForWriting) return true;
  if ((S.st_mode & 0222) == 0) return false;
  int Fd = OpenFd(B.AreaPath.c_str(), O_RDWR | O_NONBLOCK);
  if (Fd < 0) return false;
  CloseFd(Fd);
  return true;
}

namespace {

// The permission bits, owner and group of the area file onto Fd; owner and
// group only where the system permits. A user who may not give the file
// away may still keep its group when it is one of the user's own.
int CopyOwnership(int Fd, const struct stat& S) {
  if (FchownFd(Fd, S.st_uid, S.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) return ErrorFromErrno(errno);
    if (FchownFd(Fd, uid_t(-1), S.st_gid) != 0 && errno != EPERM && errno != EINVAL)
      return ErrorFromErrno(errno);
  }
  if (FchmodFd(Fd, S.st_mode & 0777) != 0) return ErrorFromErrno(errno);
  return ErrNone;
}

}  // namespace

int WriteAll(int Fd, const uint8_t* Buf, size_t N) {
  while (N > 0) {
    ssize_t Done = WriteFd(Fd, Buf, N);
    if (Done < 0) return ErrorFromErrno(errno);
    if (Done == 0) return ErrShortWrite;
    Buf += Done;
    N -= size_t(Done);
  }
  return ErrNone;
}

// Each MiB written is handed to the disk at once (Linux), so the flush at
// the end of the pass waits for little: the disk writes while the pass lists
// the next areas. Only advice, so outside the fault countdown; a failure
// shows at the flush.
void StartWriteOut(int Fd, uint64_t& From, uint64_t To) {
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr uint64_t Step = 1024 * 1024;
  if (To - From < Step) return;
  sync_file_range(Fd, off_t(From), off_t(To - From), SYNC_FILE_RANGE_WRITE);
  From = To;
#else
  (void)Fd, (void)From, (void)To;
#endif
}

// ---- the replacement ----------------------------------------------------------------

namespace {

// A messages.old that exists must be replaceable: openable for reading and
// writing and not write-protected for everyone. IsArea tells that it is
// already the current MESSAGES.RA: a run stopped between keeping the backup
// and the last rename leaves the two names on one file.
int CheckBackup(const BoardFiles& B, bool& IsArea) {
  IsArea = false;
  int Fd = OpenFd(B.BackupPath.c_str(), O_RDWR | O_NONBLOCK);
  if (Fd < 0) return errno == ENOENT ? ErrNone : ErrorFromErrno(errno);
  struct stat S;
  int E = FstatFd(Fd, S) != 0 ? ErrorFromErrno(errno) : ErrNone;
  if (E == ErrNone && (!S_ISREG(S.st_mode) || (S.st_mode & 0222) == 0)) E = ErrAccessDenied;
  if (E == ErrNone)
    IsArea = uint64_t(S.st_dev) == B.AreaDevice && uint64_t(S.st_ino) == B.AreaInode;
  int C = CloseFd(Fd);
  return E ? E : C;
}

// A flushed copy of the area file at LinkPath, for file systems that
// refuse hard links.
int CopyAreaFile(const BoardFiles& B, const std::string& To) {
  int From = OpenFd(B.AreaPath.c_str(), O_RDONLY);
  if (From < 0) return ErrorFromErrno(errno);
  int Out = -1;
  int E = ErrNone;
  struct stat S;
  if (FstatFd(From, S) != 0) E = ErrorFromErrno(errno);
  if (!E && (Out = OpenFd(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600)) < 0)
    E = ErrorFromErrno(errno);
  if (!E) E = CopyOwnership(Out, S);
  static uint8_t Buf[65536];
  while (!E) {
    ssize_t Got = ReadFd(From, Buf, sizeof Buf);
    if (Got < 0) E = ErrorFromErrno(errno);
    if (Got <= 0) break;
    E = WriteAll(Out, Buf, size_t(Got));
  }
  if (!E && FsyncFd(Out) != 0) E = ErrorFromErrno(errno);
  if (Out >= 0) {
    int C = CloseFd(Out);
    if (!E) E = C;
  }
  int C = CloseFd(From);
  return E ? E : C;
}

// The current MESSAGES.RA becomes messages.old, without a moment in which
// either name is missing or torn.
int KeepBackup(const BoardFiles& B) {
  const std::string Tmp = Join(B.Dir, LinkName);
  if (UnlinkPath(Tmp) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  if (LinkPath(B.AreaPath, Tmp) != 0) {
    const int E = errno;
    if (E != EPERM && E != EXDEV && E != ENOTSUP && E != EMLINK && E != EOPNOTSUPP)
      return ErrorFromErrno(E);
    if (int C = CopyAreaFile(B, Tmp)) return C;
  }
  if (RenamePath(Tmp, B.BackupPath) != 0) return ErrorFromErrno(errno);
  return ErrNone;
}

}  // namespace

int FlushDir(BoardFiles& B) {
  int Fd = B.DirFd >= 0 ? B.DirFd : OpenFd(B.Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return ErrorFromErrno(errno);
  // EINVAL: a file system that cannot flush directories has nothing to flush
  int E = FsyncFd(Fd) != 0 && errno != EINVAL ? ErrorFromErrno(errno) : ErrNone;
  if (Fd != B.DirFd) {
    int C = CloseFd(Fd);
    if (!E) E = C;
  }
  return E;
}

namespace {

// Steps 4 to 6, with the signals held by the caller. A backup that is
// already the current file stays as it is: renaming a second link onto it
// would do nothing and leave the temporary name behind.
int SwapFiles(BoardFiles& B, bool BackupIsArea, int& Step) {
  Step = 4;
  if (!BackupIsArea)
    if (int E = KeepBackup(B)) return E;
  Step = 5;
  if (RenamePath(B.TempPath, B.AreaPath) != 0) return ErrorFromErrno(errno);
  Step = 6;
  return FlushDir(B);
}

}  // namespace

OpenResult OpenBoard(const std::string& RaDir, bool ForWriting, bool Lock, BoardFiles& B) {
  CloseBoard(B);  // a record still open from an earlier pass
  B = BoardFiles{};
  const std::string Dir = RaDir.empty() ? std::string("/") : RaDir;
  if (!Locate(Dir, B)) return OpenResult::NotFound;
  if (Lock) {
    const std::string LockedDir = B.Dir;
    OpenResult R = LockDir(B);
    // Found again under the lock: a run that waited sees the other's result.
    if (R == OpenResult::Opened && (!Locate(Dir, B) || B.Dir != LockedDir))
      R = OpenResult::NotFound;
    if (R != OpenResult::Opened) {
      CloseBoard(B);
      return R;
    }
  }
  if (!OpenArea(B, ForWriting)) {
    CloseBoard(B);
    return OpenResult::NotFound;
  }
  return OpenResult::Opened;
}

int CreateTempFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  struct stat Area, Old;
  if (FstatFd(B.AreaFd, Area) != 0) return ErrorFromErrno(errno);
  if (LstatPath(B.TempPath, Old) == 0) {
    if (S_ISDIR(Old.st_mode)) return ErrAccessDenied;
    if (UnlinkPath(B.TempPath) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  } else if (errno != ENOENT) {
    return ErrorFromErrno(errno);
  }
  // 0600 first: the file is never readable by more than the area file is
  B.TempFd = OpenFd(B.TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (B.TempFd < 0) return ErrorFromErrno(errno, true);  // ENOENT: the directory went away
  return CopyOwnership(B.TempFd, Area);
}

int ReadAreaBlock(BoardFiles& B, uint8_t* Buf, size_t Max, size_t& Got) {
  CheckBreak();  // a break stops a pass that lists nothing, before anything is renamed
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  while (Got < Max) {
    ssize_t N = ReadFd(B.AreaFd, Buf + Got, Max - Got);
    if (N < 0) return ErrorFromErrno(errno);
    if (N == 0) break;
    Got += size_t(N);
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
  HoldSignals();
  int E = SwapFiles(B, BackupIsArea, Step);
  ReleaseSignals();
  return E;
}

void CloseBoard(BoardFiles& B) {
  if (B.AreaFd >= 0) CloseFd(B.AreaFd);
  if (B.TempFd >= 0) CloseFd(B.TempFd);
  if (B.DirFd >= 0) CloseFd(B.DirFd);  // releases the lock
}

std::string UserName() {
  if (const passwd* P = getpwuid(geteuid()); P && P->pw_name && *P->pw_name)
    return P->pw_name;
  for (const char* Name : {"USER", "LOGNAME"}) {
    std::string V = GetEnv(Name);
    if (!V.empty()) return V;
  }
  return std::to_string(unsigned(geteuid()));
}

}  // namespace platform
