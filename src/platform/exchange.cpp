// Putting messages.old back: MESSAGES.RA and messages.old change places in
// one atomic step (renameat2 with RENAME_EXCHANGE on Linux), or, where the
// system or file system has no such step, by the safe replacement with a
// copy of messages.old; a messages.old that shares its file with another
// name always goes back as a copy. A missing MESSAGES.RA gets messages.old
// renamed back (a copy of it, when shared).
#include <fcntl.h>
#include <sys/stat.h>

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

// The kernel or the file system does not know the flag: take the other way.
bool NoSuchStep(int E) { return E == EINVAL || E == ENOSYS; }

// What the lock found about messages.old (and MESSAGES.RA beside it).
BackupState CheckPair(BoardFiles& B, bool AreaMissing, uint64_t& BackupSize) {
  struct stat S;
  if (StatAt(B.DirFd, B.BackupName, S) != 0) {
    if (errno == ENOENT && !AreaMissing) return BackupState::NoBackup;
    B.Why = errno == ENOENT ? "there is neither MESSAGES.RA nor messages.old in " + B.Dir
                            : "cannot read " + B.BackupPath;
    return BackupState::NotFound;
  }
  if (!S_ISREG(S.st_mode)) return BackupState::NotABackup;
  BackupSize = uint64_t(S.st_size);
  if (BackupSize % RecordSize != 0) return BackupState::Torn;
  if (AreaMissing) return BackupState::AreaMissing;
  return OpenArea(B, true) ? BackupState::Both : BackupState::NotFound;
}

// messages.old has a second name (a version kept in the history, or the
// current file after a stopped run): put back by its name it would make
// the live board that other name's file too, which a program that edits
// MESSAGES.RA in place would then change. Such a file goes back as a copy.
// A failing look counts as shared: the copy is the way that is safe.
bool SharesItsFile(const BoardFiles& B) {
  struct stat S;
  return StatAt(B.DirFd, B.BackupName, S) != 0 || S.st_nlink > 1;
}

// messages.old copied into a new messtemp.ra.
int CopyBackupToTemp(BoardFiles& B) {
  if (int E = CreateTempFile(B)) return E;
  int From = OpenAtFd(B.DirFd, B.BackupName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (From < 0) return ErrorFromErrno(errno);
  int E = CopyFileBytes(From, B.TempFd, UINT64_MAX);
  int C = CloseFd(From);
  return E ? E : C;
}

}  // namespace

BackupState OpenBackupPair(const std::string& RaDir, bool DryRun, BoardFiles& B,
                           uint64_t& BackupSize) {
  CloseBoard(B);
  B = BoardFiles{};
  BackupSize = 0;
  const std::string Dir = RaDir.empty() ? std::string("/") : RaDir;
  bool AreaMissing = false;
  if (!Locate(Dir, B, &AreaMissing)) {
    CloseBoard(B);
    return BackupState::NotFound;
  }
  // What is refused is refused before the lock: a refusal leaves the
  // directory as it was, the lock file included.
  BackupState State = CheckPair(B, AreaMissing, BackupSize);
  if ((State == BackupState::Both || State == BackupState::AreaMissing) && !DryRun) {
    if (B.AreaFd >= 0) CloseFd(B.AreaFd);
    const OpenResult R = LockBoard(B);
    // Found again under the lock: a run that waited sees the other's result.
    if (R != OpenResult::Opened)
      State = R == OpenResult::Busy ? BackupState::Busy : BackupState::NotFound;
    else if (!LocateAgain(Dir, B, &AreaMissing))
      State = BackupState::NotFound;
    else
      State = CheckPair(B, AreaMissing, BackupSize);
  }
  if (State != BackupState::Both && State != BackupState::AreaMissing) CloseBoard(B);
  return State;
}

int ExchangeBackup(BoardFiles& B, int& Step) {
  Step = 1;
  int E = HoldIfUnchanged(B, "nothing was undone");
  if (E) return E;
  int Why = EINVAL;
  if (!SharesItsFile(B)) {
    if (RenameWithFlags(B.DirFd, B.AreaName, B.BackupName, RENAME_EXCHANGE) == 0) {
      Step = 2;
      E = FlushDir(B);
      ReleaseSignals();
      return E;
    }
    Why = errno;
  }
  ReleaseSignals();
  if (!NoSuchStep(Why)) return ErrorFromErrno(Why);
  // The safe replacement: messages.old's content becomes the new file, the
  // current file the new messages.old.
  Step = 3;
  if ((E = CopyBackupToTemp(B)) != ErrNone) return E;
  int Inner = 0;
  E = ReplaceBoardFiles(B, Inner);
  if (E == ErrNone) E = FinishReplacement(B, Inner);
  if (E) Step = 10 + Inner;
  return E;
}

int RestoreBackup(BoardFiles& B, int& Step) {
  // A shared messages.old: a flushed copy of it under the temporary name
  // takes the name MESSAGES.RA, then messages.old's own name goes, which
  // ends as the rename would.
  const bool Copy = SharesItsFile(B);
  const std::string& From = Copy ? B.TempName : B.BackupName;
  Step = 3;
  if (Copy) {
    if (UnlinkAt(B.DirFd, B.TempName) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
    if (int E = CopyFileFlushed(B.DirFd, B.BackupName, B.DirFd, B.TempName)) {
      UnlinkAt(B.DirFd, B.TempName);
      return E;
    }
  }
  Step = 1;
  HoldSignals();
  int R = RenameWithFlags(B.DirFd, From, B.AreaName, RENAME_NOREPLACE);
  // Without the flag a plain rename: under the lock no run of ours made one.
  if (R != 0 && NoSuchStep(errno)) R = RenameAt(B.DirFd, From, B.AreaName);
  int E = R == 0 ? ErrNone : ErrorFromErrno(errno);
  if (E == ErrNone && Copy) {
    Step = 4;
    if (UnlinkAt(B.DirFd, B.BackupName) != 0) E = ErrorFromErrno(errno);
  }
  if (E == ErrNone) {
    Step = 2;
    E = FlushDir(B);
  }
  ReleaseSignals();
  return E;
}

}  // namespace platform
