// Putting messages.old back: MESSAGES.RA and messages.old change places in
// one atomic step (renameat2 with RENAME_EXCHANGE on Linux), or, where the
// system or file system has no such step, by the safe replacement with a
// copy of messages.old. A missing MESSAGES.RA gets messages.old renamed back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>

#include "platform/internal.h"
#include "platform/platform.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace platform {

namespace {

// renameat2 behind the fault countdown; ENOSYS where the system lacks it.
int RenameWithFlags(const std::string& From, const std::string& To, unsigned Flags) {
#if defined(__linux__) && defined(SYS_renameat2)
  long R;
  do R = FaultNow() ? -1
                    : syscall(SYS_renameat2, AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), Flags);
  while (R < 0 && errno == EINTR);
  return int(R);
#else
  (void)From;
  (void)To;
  (void)Flags;
  if (FaultNow()) return -1;
  errno = ENOSYS;
  return -1;
#endif
}

// The kernel or the file system does not know the flag: take the other way.
bool NoSuchStep(int E) { return E == EINVAL || E == ENOSYS; }

// What the lock found about messages.old (and MESSAGES.RA beside it).
BackupState CheckPair(BoardFiles& B, bool AreaMissing, uint64_t& BackupSize) {
  struct stat S;
  if (LstatPath(B.BackupPath, S) != 0)
    return errno == ENOENT && !AreaMissing ? BackupState::NoBackup : BackupState::NotFound;
  if (!S_ISREG(S.st_mode)) return BackupState::NotABackup;
  BackupSize = uint64_t(S.st_size);
  if (AreaMissing) return BackupState::AreaMissing;
  return OpenArea(B, true) ? BackupState::Both : BackupState::NotFound;
}

// messages.old copied into a new, flushed messtemp.ra.
int CopyBackupToTemp(BoardFiles& B) {
  if (int E = CreateTempFile(B)) return E;
  int From = OpenFd(B.BackupPath.c_str(), O_RDONLY | O_NONBLOCK);
  if (From < 0) return ErrorFromErrno(errno);
  static uint8_t Buf[65536];
  int E = ErrNone;
  for (;;) {
    ssize_t Got = ReadFd(From, Buf, sizeof Buf);
    if (Got < 0) E = ErrorFromErrno(errno);
    if (Got <= 0) break;
    if ((E = WriteAll(B.TempFd, Buf, size_t(Got))) != ErrNone) break;
  }
  int C = CloseFd(From);
  return E ? E : C;
}

}  // namespace

BackupState OpenBackupPair(const std::string& RaDir, BoardFiles& B, uint64_t& BackupSize) {
  CloseBoard(B);
  B = BoardFiles{};
  BackupSize = 0;
  const std::string Dir = RaDir.empty() ? std::string("/") : RaDir;
  bool AreaMissing = false;
  if (!Locate(Dir, B, &AreaMissing)) return BackupState::NotFound;
  const std::string LockedDir = B.Dir;
  OpenResult R = LockDir(B);
  // Found again under the lock: a run that waited sees the other's result.
  if (R == OpenResult::Opened && (!Locate(Dir, B, &AreaMissing) || B.Dir != LockedDir))
    R = OpenResult::NotFound;
  BackupState State = R == OpenResult::Busy ? BackupState::Busy : BackupState::NotFound;
  if (R == OpenResult::Opened) State = CheckPair(B, AreaMissing, BackupSize);
  if (State != BackupState::Both && State != BackupState::AreaMissing) CloseBoard(B);
  return State;
}

int ExchangeBackup(BoardFiles& B, int& Step) {
  Step = 1;
  HoldSignals();
  int E = ErrNone;
  if (RenameWithFlags(B.AreaPath, B.BackupPath, RENAME_EXCHANGE) == 0) {
    Step = 2;
    E = FlushDir(B);
    ReleaseSignals();
    return E;
  }
  const int Why = errno;
  ReleaseSignals();
  if (!NoSuchStep(Why)) return ErrorFromErrno(Why);
  // The safe replacement: messages.old's content becomes the new file, the
  // current file the new messages.old.
  Step = 3;
  if ((E = CopyBackupToTemp(B)) != ErrNone) return E;
  int Inner = 0;
  E = ReplaceBoardFiles(B, Inner);
  if (E) Step = 10 + Inner;
  return E;
}

int RestoreBackup(BoardFiles& B, int& Step) {
  Step = 1;
  HoldSignals();
  int R = RenameWithFlags(B.BackupPath, B.AreaPath, RENAME_NOREPLACE);
  // Without the flag a plain rename: under the lock no run of ours made one.
  if (R != 0 && NoSuchStep(errno)) R = RenamePath(B.BackupPath, B.AreaPath);
  int E = R == 0 ? ErrNone : ErrorFromErrno(errno);
  if (E == ErrNone) {
    Step = 2;
    E = FlushDir(B);
  }
  ReleaseSignals();
  return E;
}

}  // namespace platform
