// The safe replacement of MESSAGES.RA, on every system, over the file
// calls of filecalls.h: messtemp.ra made under a name nobody can guess and
// given its own name at once, written in large blocks and flushed; the
// current board kept under another such name; messtemp.ra renamed onto
// MESSAGES.RA; only then the kept board renamed onto messages.old. A
// failed rename into place so never costs the backup, and at every
// instant MESSAGES.RA is whole, old or new. Before the rename MESSAGES.RA
// must still hold the bytes the run read (its look, then its content),
// and after it the replaced file is compared once more, so an edit that
// landed in between is known to be in messages.old.
#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr const char* KeptStem = ".karvelox-kept-";
constexpr const char* NewStem = ".karvelox-new-";

}  // namespace

// ---- trust ------------------------------------------------------------------

bool OwnerTrusted(const FileLook& File, const BoardFiles& B) {
  if (File.Owner < 0 || File.Owner == RunnerId() || File.Owner == B.AreaOwner) return true;
  FileLook Dir;
  return LookAtFolder(BoardFolder(B), Dir) == ErrNone && File.Owner == Dir.Owner;
}

std::string OwnerText(const FileLook& L) {
  return L.Owner < 0 ? std::string("another user") : OwnerName(L.Owner);
}

// ---- copies and digests -----------------------------------------------------

int ReadFullAt(int Fd, uint8_t* Buf, size_t N, uint64_t At, size_t& Got) {
  Got = 0;
  while (Got < N) {
    size_t R = 0;
    if (int E = ReadAt(Fd, Buf + Got, N - Got, At + Got, R)) return E;
    if (R == 0) break;
    Got += R;
  }
  return ErrNone;
}

int ReadFileAt(int Fd, uint64_t At, uint8_t* Buf, size_t Max, size_t& Got) {
  return ReadFullAt(Fd, Buf, Max, At, Got);
}

namespace {

uint8_t CopyBuffer[1 << 16];

}  // namespace

int CopyAll(int From, int To) {
  for (uint64_t At = 0;;) {
    size_t Got = 0;
    if (int E = ReadFullAt(From, CopyBuffer, sizeof CopyBuffer, At, Got)) return E;
    if (Got == 0) return ErrNone;
    if (int E = WriteAll(To, CopyBuffer, Got)) return E;
    At += Got;
  }
}

int DigestRange(int Fd, uint64_t From, uint64_t To, ContentDigest& D) {
  D = DigestFrom(From);
  for (uint64_t At = D.Total; At < To;) {
    const size_t Want = To - At < sizeof CopyBuffer ? size_t(To - At) : sizeof CopyBuffer;
    size_t Got = 0;
    if (int E = ReadFullAt(Fd, CopyBuffer, Want, At, Got)) return E;
    if (Got == 0) break;
    DigestAdd(D, CopyBuffer, Got);
    At += Got;
  }
  return ErrNone;
}

int DigestOf(int Fd, uint64_t Size, ContentDigest& D) {
  // the second half read and digested beside the first
  const uint64_t Split = DigestSplit(Size);
  if (Split == 0) return DigestRange(Fd, 0, UINT64_MAX, D);
  DigestAside Back;
  StartDigestAside(Back, Fd, Split);
  const int Front = DigestRange(Fd, 0, Split, D);
  const int E = FinishDigestAside(Back);
  if (Front || E) return Front ? Front : E;
  DigestJoin(D, Back.Digest);
  return ErrNone;
}

int CopyFlushed(const Folder& FromDir, const std::string& From, const Folder& ToDir,
                const std::string& To) {
  int In = -1, Out = -1;
  FileLook L;
  int E = OpenIn(FromDir, From, Access::Read, In);
  if (!E) E = LookAtOpen(In, L);
  if (!E) E = CreateIn(ToDir, To, 0600, Out);
  if (!E) E = CarryLook(Out, L, FromDir, From);
  if (!E) E = CopyAll(In, Out);
  if (!E) E = FlushFile(Out);
  if (Out >= 0) {
    const int C = CloseFile(Out);
    if (!E) E = C;
    if (E) RemoveIn(ToDir, To);
  }
  CloseFile(In);
  return E;
}

// ---- MESSAGES.RA, read --------------------------------------------------------

int ReadAreaBlock(BoardFiles& B, uint8_t* Buf, size_t Max, size_t& Got) {
  CheckBreak();  // a break stops a pass that lists nothing, before anything is renamed
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  const int E = ReadFullAt(B.AreaFd, Buf, Max, B.AreaReadAt, Got);
  if (E) return E;
  if (B.AreaDigest.Total == B.AreaReadAt) DigestAdd(B.AreaDigest, Buf, Got);
  B.AreaReadAt += Got;
  return ErrNone;
}

int RewindAreaFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  B.AreaReadAt = 0;
  B.AreaDigest = ContentDigest{};
  return ErrNone;
}

int ReadAreaAt(const BoardFiles& B, uint64_t At, uint8_t* Buf, size_t N, size_t& Got) {
  Got = 0;
  if (B.AreaFd < 0) return ErrFileNotOpen;
  return ReadFullAt(B.AreaFd, Buf, N, At, Got);
}

int NoteAreaContent(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  return DigestOf(B.AreaFd, B.AreaSize, B.AreaDigest);
}

// ---- messtemp.ra ------------------------------------------------------------

int CreateTempFile(BoardFiles& B) {
  if (B.AreaFd < 0) return ErrFileNotOpen;
  const Folder D = BoardFolder(B);
  FileLook Area, Old;
  if (int E = LookAtOpen(B.AreaFd, Area)) return E;
  if (int E = LookAt(D, B.TempName, Old)) return E;
  if (Old.Kind == FileKind::Directory) {
    B.Why = B.TempPath + " is a directory";
    return ErrAccessDenied;
  }
  // Made under a name nobody can plant ahead of the run (0600 first: the
  // file is never readable by more than the board is), given the board's
  // look, then renamed onto messtemp.ra: whatever stood there goes in the
  // same step, and no other user can slip a file in between.
  const std::string Fresh = UnguessableName(NewStem);
  int Fd = -1;
  if (int E = CreateIn(D, Fresh, 0600, Fd)) {
    B.Why = "cannot make a new file in " + B.Dir + ": " + LastCauseText();
    if (LastCause() == Cause::Missing) return ErrPathNotFound;  // the directory went away
    return E;
  }
  int E = CarryLook(Fd, Area, D, B.AreaName);
  FileLook Made;
  if (!E) E = LookAtOpen(Fd, Made);
  if (!E) {
    E = RenameIn(D, Fresh, D, B.TempName);
    if (E) {
      FileLook Now;
      LookAt(D, B.TempName, Now);
      if (Now.Kind == FileKind::Directory) {
        B.Why = B.TempPath + " is a directory";
      } else if (Now.Kind != FileKind::Missing && Now.Owner >= 0 && Now.Owner != RunnerId()) {
        B.Why = "cannot replace " + B.TempPath + ", which belongs to " + OwnerText(Now) + ": " +
                LastCauseText();
      } else {
        B.Why = "cannot name " + B.TempPath + ": " + LastCauseText();
      }
    }
  }
  if (E) {
    CloseFile(Fd);
    RemoveIn(D, Fresh);
    return E;
  }
  B.TempFd = Fd;
  B.TempMade = true;
  B.TempVolume = Made.Volume;
  B.TempIndex = Made.Index;
  B.TempWritten = 0;
  B.TempWrittenOut = 0;
  return ErrNone;
}

int CopyAreaStart(BoardFiles& B, uint64_t Bytes) {
  if (B.AreaFd < 0 || B.TempFd < 0) return ErrFileNotOpen;
  for (uint64_t At = 0; At < Bytes;) {
    const size_t Want = Bytes - At < sizeof CopyBuffer ? size_t(Bytes - At) : sizeof CopyBuffer;
    size_t Got = 0;
    if (int E = ReadFullAt(B.AreaFd, CopyBuffer, Want, At, Got)) return E;
    if (Got < Want) return ErrShortRead;
    if (int E = WriteAll(B.TempFd, CopyBuffer, Got)) return E;
    At += Got;
  }
  B.TempWritten += Bytes;
  return ErrNone;
}

int WriteTempBlock(BoardFiles& B, const uint8_t* Buf, size_t N) {
  if (B.TempFd < 0) return ErrFileNotOpen;
  if (int E = WriteAll(B.TempFd, Buf, N)) return E;
  B.TempWritten += N;
  // Each MiB is handed to the disk at once, so the flush at the end of the
  // pass waits for little: the disk writes while the pass lists on.
  constexpr uint64_t Step = 1024 * 1024;
  if (B.TempWritten - B.TempWrittenOut >= Step) {
    StartWriteOut(B.TempFd, B.TempWrittenOut, B.TempWritten - B.TempWrittenOut);
    B.TempWrittenOut = B.TempWritten;
  }
  return ErrNone;
}

void DiscardTempFile(BoardFiles& B) {
  if (B.TempFd >= 0) CloseFile(B.TempFd);
  if (B.TempMade && B.DirFd >= 0) {
    // only the file this run made: another's at that name stays
    FileLook Now;
    if (LookAt(BoardFolder(B), B.TempName, Now) == ErrNone && Now.Volume == B.TempVolume &&
        Now.Index == B.TempIndex)
      RemoveIn(BoardFolder(B), B.TempName);
  }
  B.TempMade = false;
}

// ---- the replacement --------------------------------------------------------

int AreaLookUnchanged(const BoardFiles& B, FileLook* Seen) {
  FileLook Own;
  FileLook& L = Seen ? *Seen : Own;
  if (int E = LookAt(BoardFolder(B), B.AreaName, L)) return E;
  if (L.Kind != FileKind::Regular || L.Volume != B.AreaDevice || L.Index != B.AreaInode ||
      L.Size != B.AreaSize || L.Sec != B.AreaMtimeSec || L.Nsec != B.AreaMtimeNsec)
    return ErrBoardChanged;
  return ErrNone;
}

namespace {

// MESSAGES.RA's look checked and the file opened to compare its bytes; Fd
// stays -1 when they need no comparing.
int OpenAreaToCompare(const BoardFiles& B, FileLook* Seen, int& Fd) {
  Fd = -1;
  if (int E = AreaLookUnchanged(B, Seen)) return E;
  // The same look may hide an edit (coarse or lazy times): the bytes too,
  // when the run read all of them.
  if (B.AreaDigest.Total != B.AreaSize) return ErrNone;
  if (int E = OpenIn(BoardFolder(B), B.AreaName, Access::Read, Fd))
    return LastCause() == Cause::Missing ? ErrBoardChanged : E;
  return ErrNone;
}

int CompareArea(const BoardFiles& B, int ReadError, const ContentDigest& Now) {
  if (ReadError) return ReadError;
  return SameContent(Now, B.AreaDigest) ? ErrNone : ErrBoardChanged;
}

}  // namespace

int AreaUnchanged(const BoardFiles& B, FileLook* Seen) {
  int Fd = -1;
  if (int E = OpenAreaToCompare(B, Seen, Fd)) return E;
  if (Fd < 0) return ErrNone;
  ContentDigest Now;
  const int E = DigestOf(Fd, B.AreaSize, Now);
  CloseFile(Fd);
  return CompareArea(B, E, Now);
}

int AreaUnchangedSince(const BoardFiles& B, const FileLook& Seen) {
  FileLook Now;
  if (int E = LookAt(BoardFolder(B), B.AreaName, Now)) return E;
  const bool Same = Now.Kind == Seen.Kind && SameFile(Now, Seen) && Now.Size == Seen.Size &&
                    Now.Sec == Seen.Sec && Now.Nsec == Seen.Nsec &&
                    Now.ChangeSec == Seen.ChangeSec && Now.ChangeNsec == Seen.ChangeNsec;
  return Same ? ErrNone : AreaUnchanged(B);
}

namespace {

// A messages.old that exists must be replaceable: a regular file openable
// for reading and writing and not write-protected for everyone; a link or
// other file in its place is stale and removed by its name. IsArea tells
// that it is already the current MESSAGES.RA (a run of an earlier version
// stopped between its two renames left the two names on one file).
int CheckBackup(BoardFiles& B, bool& IsArea) {
  IsArea = false;
  const Folder D = BoardFolder(B);
  FileLook L;
  if (int E = LookAt(D, B.BackupName, L)) return E;
  if (L.Kind == FileKind::Missing) return ErrNone;
  if (L.Kind == FileKind::Link || L.Kind == FileKind::Other) return RemoveIn(D, B.BackupName);
  if (L.Kind == FileKind::Directory) {
    B.Why = "cannot replace " + B.BackupPath + ": it is a directory";
    return ErrAccessDenied;
  }
  if ((L.Mode & 0222) == 0 &&
      !(ProtectionClears && OwnerTrusted(L, B) && ClearProtectionIn(D, B.BackupName) == ErrNone)) {
    B.Why = "cannot replace " + B.BackupPath + ": it is write-protected";
    return ErrAccessDenied;
  }
  int Fd = -1;
  if (int E = OpenIn(D, B.BackupName, Access::ReadWrite, Fd)) {
    if (LastCause() == Cause::Missing) return ErrNone;
    B.Why = "cannot replace " + B.BackupPath + ": " + LastCauseText();
    return E;
  }
  IsArea = L.Volume == B.AreaDevice && L.Index == B.AreaInode;
  if (!IsArea && OpenFilesMayBeReplaced) {
    B.ReplacedFd = Fd;  // let go after the rename (ReleaseReplacedBackup)
    return ErrNone;
  }
  return CloseFile(Fd);
}

// The current MESSAGES.RA kept under a name of this run: a second hard
// link, or a flushed copy where the file system makes none.
int KeepCurrent(BoardFiles& B) {
  const Folder D = BoardFolder(B);
  B.KeptName = UnguessableName(KeptStem);
  const int L = LinkIn(D, B.AreaName, D, B.KeptName);
  if (L == ErrNone) return ErrNone;
  int E = L;
  if (LastCause() == Cause::NoLinks) E = CopyFlushed(D, B.AreaName, D, B.KeptName);
  if (E) {
    B.Why = "cannot keep " + B.AreaPath + " aside: " + LastCauseText() + "; nothing was replaced";
    B.KeptName.clear();
  }
  return E;
}

// messtemp.ra still holds the file this run made: in a folder others may
// write, another user could have put a file of theirs there meanwhile.
int CheckTempStillOurs(BoardFiles& B) {
  FileLook L;
  if (int E = LookAt(BoardFolder(B), B.TempName, L)) return E;
  if (L.Kind == FileKind::Regular && L.Volume == B.TempVolume && L.Index == B.TempIndex)
    return ErrNone;
  B.Why = B.TempPath + " was replaced by another program during this run; nothing of this run "
          "was written";
  return ErrAccessDenied;
}

// Steps 4 and 5, with the signals held by the caller.
int SwapFiles(BoardFiles& B, bool BackupIsArea, int& Step) {
  const Folder D = BoardFolder(B);
  Step = 4;
  if (!BackupIsArea)
    if (int E = KeepCurrent(B)) return E;
  Step = 5;
  int E = CheckTempStillOurs(B);
  if (!E && (E = RenameIn(D, B.TempName, D, B.AreaName)))
    B.Why = "cannot rename " + B.TempPath + " onto " + B.AreaPath + ": " + LastCauseText() +
            "; messages.old is as it was";
  if (E) {
    // messages.old is as it was; only what this run made goes
    if (!B.KeptName.empty()) RemoveIn(D, B.KeptName);
    B.KeptName.clear();
    return E;
  }
  B.TempMade = false;
  const std::string& Replaced = BackupIsArea ? B.BackupName : B.KeptName;
  B.ChangedInReplacement = !ReplacedUnchanged(B, Replaced);
  if (BackupIsArea) return ErrNone;
  Step = 4;
  if (int R = RenameIn(D, B.KeptName, D, B.BackupName)) {
    B.Why = "the new board is in place, but the one it replaced cannot be renamed onto " +
            B.BackupPath + ": " + LastCauseText() + "; it is kept as " + Join(B.Dir, B.KeptName) +
            ", and the next run puts it there";
    return R;
  }
  B.KeptName.clear();
  return ErrNone;
}

}  // namespace

// A program that opened MESSAGES.RA before the rename may still be about
// to write to it: the look waits, a quarter of a second at most, until no
// program holds the file open for writing, so that such a write lands
// before the look, not unseen after it.
bool ReplacedUnchanged(const BoardFiles& B, const std::string& Name) {
  if (B.AreaDigest.Total != B.AreaSize) return true;
  const Folder D = BoardFolder(B);
  for (int Waits = 0; Waits < 250 && WritersAt(D, Name) == Writers::Some; ++Waits) PauseFor(1);
  int Fd = -1;
  if (OpenIn(D, Name, Access::Read, Fd) != ErrNone) return true;
  ContentDigest Now;
  const int E = DigestOf(Fd, B.AreaSize, Now);
  CloseFile(Fd);
  return E != ErrNone || SameContent(Now, B.AreaDigest);
}

int ReplaceBoardFiles(BoardFiles& B, int& Step) {
  CheckBreak();  // the last moment a break leaves MESSAGES.RA as it was
  Step = 1;
  if (int E = CloseFile(B.AreaFd)) return E;
  Step = 2;
  if (B.TempFd < 0) return ErrFileNotOpen;
  // Where a write always shows in the look, the bytes are read and compared
  // on a second thread while this one flushes the new file, and the look
  // they were compared under is compared again just before the rename;
  // elsewhere the bytes are compared there.
  FileLook Seen;
  int CheckFd = -1;
  DigestAside Check;
  int Compared = WritesShowInLook ? OpenAreaToCompare(B, &Seen, CheckFd) : ErrNone;
  if (CheckFd >= 0) StartDigestAside(Check, CheckFd, 0);
  const int Flushed = FlushFile(B.TempFd);
  if (Flushed) B.Why = "cannot flush " + B.TempPath + ": " + LastCauseText();
  if (CheckFd >= 0) {
    Compared = CompareArea(B, FinishDigestAside(Check), Check.Digest);
    CloseFile(CheckFd);
  }
  if (Flushed) {
    CloseFile(B.TempFd);
    return Flushed;
  }
  if (Compared) {
    Step = 3;  // the place of the comparison, wherever it runs
    if (Compared == ErrBoardChanged) {
      SayChanged(B, "nothing of this run was written");
      DiscardTempFile(B);
    }
    return Compared;
  }
  if (int E = CloseFile(B.TempFd)) return E;
  Step = 3;
  bool BackupIsArea = false;
  if (int E = CheckBackup(B, BackupIsArea)) return E;
  // As late as it can be: another program's edit since the read is kept.
  if (int E = HoldIfUnchanged(B, "nothing of this run was written",
                               WritesShowInLook ? &Seen : nullptr)) {
    if (E == ErrBoardChanged) DiscardTempFile(B);
    return E;
  }
  const int E = SwapFiles(B, BackupIsArea, Step);
  ReleaseSignals();
  return E;
}

int FinishReplacement(BoardFiles& B, int& Step) {
  Step = 6;
  const int E = FlushFolder(BoardFolder(B));
  if (E) B.Why = "cannot flush the directory " + B.Dir + ": " + LastCauseText();
  ReleaseReplacedBackup(B);
  return E;
}

void ReleaseReplacedBackup(BoardFiles& B) {
  if (B.ReplacedFd >= 0) CloseFile(B.ReplacedFd);  // read nothing, wrote nothing: nothing to report
}

// ---- what stopped runs left -------------------------------------------------

void SettleLeftovers(BoardFiles& B) {
  const Folder D = BoardFolder(B);
  std::vector<std::string> Names;
  if (ListFolder(D, Names) != ErrNone) return;
  for (const std::string& Name : Names) {
    if (!IsTemporaryName(Name)) continue;
    FileLook L;
    if (LookAt(D, Name, L) != ErrNone || L.Kind == FileKind::Missing) continue;
    if (L.Kind != FileKind::Regular) {
      if (L.Kind != FileKind::Directory) RemoveIn(D, Name);  // a link goes by its name
      continue;
    }
    if (!OwnerTrusted(L, B)) continue;  // another user's: never used, left to them
    // A kept board with no other name is the board a stopped run replaced:
    // it belongs at messages.old. One that still has another name (or a
    // copy that equals MESSAGES.RA) was kept by a run stopped before its
    // rename, and goes.
    const bool Kept = Name.starts_with(KeptStem) || Name == LinkName;
    bool Previous = Kept && L.Links == 1;
    if (Previous) {
      FileLook Area;
      int Fd = -1;
      ContentDigest A, K;
      if (LookAt(D, B.AreaName, Area) != ErrNone || Area.Kind != FileKind::Regular) continue;
      if (Area.Size == L.Size &&
          OpenIn(D, Name, Access::Read, Fd) == ErrNone) {
        const bool Read = DigestOf(Fd, L.Size, K) == ErrNone;
        CloseFile(Fd);
        if (Read && OpenIn(D, B.AreaName, Access::Read, Fd) == ErrNone) {
          if (DigestOf(Fd, Area.Size, A) == ErrNone && SameContent(A, K)) Previous = false;
          CloseFile(Fd);
        }
      }
    }
    if (Previous)
      RenameIn(D, Name, D, B.BackupName);
    else
      RemoveIn(D, Name);
  }
}

void CloseBoard(BoardFiles& B) {
  ReleaseReplacedBackup(B);
  FinishReleases();
  if (B.AreaFd >= 0) CloseFile(B.AreaFd);
  if (B.TempFd >= 0) CloseFile(B.TempFd);
  UnlockBoard(B);
  if (B.DirFd >= 0) CloseFile(B.DirFd);
}

}  // namespace platform
