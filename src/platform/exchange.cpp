// Putting messages.old back, on every system: MESSAGES.RA and messages.old
// change places in one atomic step where the system has one (renameat2
// with RENAME_EXCHANGE on Linux), else by the safe replacement with a copy
// of messages.old; a messages.old that shares its file with another name
// always goes back as a copy. A missing MESSAGES.RA gets messages.old
// renamed back (a copy of it, when shared). Only a messages.old a user the
// board trusts made is ever put back.
#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {


// messages.old copied into a new messtemp.ra.
int CopyBackupToTemp(BoardFiles& B) {
  if (int E = CreateTempFile(B)) return E;
  int From = -1;
  if (int E = OpenIn(BoardFolder(B), B.BackupName, Access::Read, From)) return E;
  const int E = CopyAll(From, B.TempFd);
  const int C = CloseFile(From);
  return E ? E : C;
}

}  // namespace

// messages.old has a second name (a version kept in the history, or the
// current file after a stopped run): put back by its name it would make
// the live board that other name's file too, which a program that edits
// MESSAGES.RA in place would then change. Such a file goes back as a copy.
// A failing look counts as shared: the copy is the way that is safe.
bool BackupGoesBackAsCopy(const BoardFiles& B) {
  FileLook L;
  return LookAt(BoardFolder(B), B.BackupName, L) != ErrNone || L.Links > 1;
}

BackupState CheckPair(BoardFiles& B, bool AreaMissing, uint64_t& BackupSize) {
  FileLook L;
  if (LookAt(BoardFolder(B), B.BackupName, L) != ErrNone) {
    B.Why = "cannot read " + B.BackupPath + ": " + LastCauseText();
    return BackupState::NotFound;
  }
  if (L.Kind == FileKind::Missing) {
    if (!AreaMissing) return BackupState::NoBackup;
    B.Why = "there is neither MESSAGES.RA nor messages.old in " + B.Dir;
    return BackupState::NotFound;
  }
  if (L.Kind != FileKind::Regular) return BackupState::NotABackup;
  BackupSize = L.Size;
  // Another user's file in a shared folder is never put live: it would
  // become the board, and the board's new files theirs.
  if (!OwnerTrusted(L, B)) {
    B.Why = B.BackupPath + " belongs to " + OwnerText(L) +
            ", neither to you nor to the owner of the board or of " + B.Dir +
            "; it is never put back";
    return BackupState::NotFound;
  }
  if (BackupSize > BoardSizeMax) return BackupState::TooLarge;
  if (BackupSize % RecordSize != 0) return BackupState::Torn;
  if (AreaMissing) return BackupState::AreaMissing;
  return OpenArea(B, true) ? BackupState::Both : BackupState::NotFound;
}

int ExchangeBackup(BoardFiles& B, int& Step) {
  const Folder D = BoardFolder(B);
  Step = 1;
  int E = HoldIfUnchanged(B, "nothing was undone");
  if (E) return E;
  bool Exchanged = false;
  if (!BackupGoesBackAsCopy(B)) {
    E = ExchangeIn(D, B.AreaName, B.BackupName);
    if (E == ErrNone) {
      Exchanged = true;
      // the file now at messages.old is the one compared, or an edit that
      // landed in between is in it
      B.ChangedInReplacement = !ReplacedUnchanged(B, B.BackupName);
      Step = 2;
      E = FlushFolder(D);
    }
  }
  ReleaseSignals();
  if (Exchanged) return E;
  if (E && LastCause() != Cause::NoSuchStep) return E;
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
  const Folder D = BoardFolder(B);
  // A shared messages.old: a flushed copy of it under the temporary name
  // takes the name MESSAGES.RA, then messages.old's own name goes, which
  // ends as the rename would.
  const bool Copy = BackupGoesBackAsCopy(B);
  const std::string& From = Copy ? B.TempName : B.BackupName;
  Step = 3;
  if (Copy) {
    if (int E = RemoveIn(D, B.TempName)) return E;
    if (int E = CopyFlushed(D, B.BackupName, D, B.TempName)) return E;
  }
  Step = 1;
  HoldSignals();
  // Never over a MESSAGES.RA made meanwhile: under the lock no run of ours
  // made one, and another program's stays.
  FileLook Now;
  int E = LookAt(D, B.AreaName, Now);
  if (E == ErrNone && Now.Kind != FileKind::Missing) {
    B.Why = "MESSAGES.RA appeared in " + B.Dir + " while this run worked; it is kept";
    E = ErrAccessDenied;
  }
  if (E == ErrNone) E = RenameIn(D, From, D, B.AreaName);
  if (E == ErrNone && Copy) {
    Step = 4;
    E = RemoveIn(D, B.BackupName);
  }
  if (E == ErrNone) {
    Step = 2;
    E = FlushFolder(D);
  }
  ReleaseSignals();
  return E;
}

}  // namespace platform
