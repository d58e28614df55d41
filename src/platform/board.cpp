// What finding and opening the board means on every system: the names of
// the board's files and the choice among names that differ only in case,
// the longest wait for the lock, the check that MESSAGES.RA is still the
// file read, and the order of work of OpenBoard and OpenBackupPair
// (refused before the lock, found again under it). The
// system's side (listing a directory, opening, the lock itself) is
// locate.cpp, files.cpp and exchange.cpp, or their windows/ versions.
#include <algorithm>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

const char* const LinkName = ".karvelox-backup.tmp";
const char* const LockName = ".karvelox.lock";
const char* const AreaName = "MESSAGES.RA";
const char* const WantedNames[NameCount] = {AreaName, "messtemp.ra", "messages.old"};

bool SameIgnoringCase(const char* A, const char* B) {
  for (; *A && *B; ++A, ++B) {
    char X = (*A >= 'a' && *A <= 'z') ? char(*A - 32) : *A;
    char Y = (*B >= 'a' && *B <= 'z') ? char(*B - 32) : *B;
    if (X != Y) return false;
  }
  return *A == *B;
}

bool IsTemporaryName(const std::string& Name) {
  std::string Lower(Name);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = char(C + 32);
  return Lower.starts_with(".karvelox-") && Lower.ends_with(".tmp");
}

bool IsCompanionName(const std::string& Name) {
  for (const char* Companion : {WantedNames[IxTemp], WantedNames[IxBackup], LinkName, LockName})
    if (SameIgnoringCase(Name.c_str(), Companion)) return true;
  return IsTemporaryName(Name);
}

std::array<std::string, 5> BoardNames(const BoardFiles& B) {
  return {B.AreaName, B.BackupName, B.TempName, LinkName, LockName};
}

bool IsBoardName(const BoardFiles& B, const std::string& Name) {
  for (const std::string& Own : BoardNames(B))
    if (SameIgnoringCase(Name.c_str(), Own.c_str())) return true;
  return IsTemporaryName(Name);
}

void NoteName(NameFound (&Found)[NameCount], const std::string& Name) {
  for (int I = 0; I < NameCount; ++I) {
    NameFound& F = Found[I];
    if (Name == WantedNames[I]) {
      F.Exact = true;
    } else if (SameIgnoringCase(Name.c_str(), WantedNames[I])) {
      if (F.Others++ == 0 || F.Other > Name) F.Other = Name;
      F.AllOthers.push_back(Name);
    }
  }
}

namespace {

// The name to use for a companion file: the one that exists, else exact.
std::string CompanionName(const NameFound& F, int I) {
  return F.Exact || F.Others == 0 ? std::string(WantedNames[I]) : F.Other;
}

}  // namespace

namespace {

// Two or more names of one board file that differ only in case: another
// user may have planted one beside the real file, to be changed or put
// live in its place. Each is named with its owner.
std::string CaseVariants(const BoardFiles& B, const NameFound& F, int I) {
  std::vector<std::string> Names = F.AllOthers;
  if (F.Exact) Names.insert(Names.begin(), WantedNames[I]);
  std::sort(Names.begin(), Names.end());
  std::string Why;
  for (const std::string& Name : Names) {
    FileLook L;
    LookAt(BoardFolder(B), Name, L);
    Why += (Why.empty() ? "" : ", ") + Join(B.Dir, Name) + " (" +
           (L.Owner < 0 ? std::string("owner unknown") : OwnerText(L)) + ")";
  }
  return std::to_string(Names.size()) + " names in " + B.Dir + " differ only in case: " + Why +
         "; rename or remove all but one";
}

}  // namespace

bool SetNames(BoardFiles& B, const NameFound (&Found)[NameCount], const std::string& Area) {
  const NameFound& Old = Found[IxBackup];
  if (Old.Others + (Old.Exact ? 1 : 0) > 1) {
    B.Why = CaseVariants(B, Old, IxBackup);
    return false;
  }
  B.AreaName = Area;
  B.TempName = CompanionName(Found[IxTemp], IxTemp);
  B.BackupName = CompanionName(Found[IxBackup], IxBackup);
  B.AreaPath = Join(B.Dir, B.AreaName);
  B.TempPath = Join(B.Dir, B.TempName);
  B.BackupPath = Join(B.Dir, B.BackupName);
  return true;
}

NamePick PickAreaName(const NameFound (&Found)[NameCount], BoardFiles& B, bool* AreaMissing,
                      std::string& Name) {
  const NameFound& A = Found[IxArea];
  const bool Missing = !A.Exact && A.Others == 0;
  if (AreaMissing) *AreaMissing = Missing;
  if (Missing && AreaMissing)  // the new MESSAGES.RA gets exactly that name
    return SetNames(B, Found, AreaName) ? NamePick::NewArea : NamePick::Refused;
  if (Missing) {
    B.Why = "there is no MESSAGES.RA in " + B.Dir;
    return NamePick::Refused;
  }
  if (A.Others + (A.Exact ? 1 : 0) > 1) {
    B.Why = CaseVariants(B, A, IxArea);
    return NamePick::Refused;
  }
  Name = A.Exact ? std::string(AreaName) : A.Other;
  return NamePick::Found;
}

namespace {

double LockWaitLimit = 10;

}  // namespace

void SetLockWait(double Seconds) { LockWaitLimit = Seconds; }

double LockWait() { return LockWaitLimit; }

void SayChanged(BoardFiles& B, const char* Outcome) {
  B.Why = std::string("MESSAGES.RA was changed by another program during this run; its "
                      "change is kept and ") + Outcome;
}

int HoldIfUnchanged(BoardFiles& B, const char* Outcome, const FileLook* Seen) {
  HoldSignals();
  const int E = Seen ? AreaUnchangedSince(B, *Seen) : AreaUnchanged(B);
  if (E == ErrNone) return ErrNone;
  ReleaseSignals();
  if (E == ErrBoardChanged) SayChanged(B, Outcome);
  return E;
}

OpenResult OpenBoard(const std::string& RaDir, bool ForWriting, bool Lock, BoardFiles& B) {
  CloseBoard(B);  // a record still open from an earlier pass
  B = BoardFiles{};
  const std::string Dir = BoardDirectory(RaDir);
  if (!Locate(Dir, B) || !OpenArea(B, ForWriting)) {
    CloseBoard(B);
    return OpenResult::NotFound;
  }
  if (Lock) {
    // Refused before the lock when it would be refused, so a refusal leaves
    // the directory as it was; then found again under the lock: a run that
    // waited sees the other's result.
    CloseAreaFile(B);
    OpenResult R = LockBoard(B);
    if (R == OpenResult::Opened && (!LocateAgain(Dir, B) || !OpenArea(B, ForWriting)))
      R = OpenResult::NotFound;
    if (R == OpenResult::Opened && ForWriting) SettleLeftovers(B);
    if (R != OpenResult::Opened) {
      CloseBoard(B);
      return R;
    }
  }
  return OpenResult::Opened;
}

BackupState OpenBackupPair(const std::string& RaDir, bool DryRun, BoardFiles& B,
                           uint64_t& BackupSize) {
  CloseBoard(B);
  B = BoardFiles{};
  BackupSize = 0;
  const std::string Dir = BoardDirectory(RaDir);
  bool AreaMissing = false;
  if (!Locate(Dir, B, &AreaMissing)) {
    CloseBoard(B);
    return BackupState::NotFound;
  }
  // What is refused is refused before the lock: a refusal leaves the
  // directory as it was, the lock file included.
  BackupState State = CheckPair(B, AreaMissing, BackupSize);
  if ((State == BackupState::Both || State == BackupState::AreaMissing) && !DryRun) {
    CloseAreaFile(B);
    const OpenResult R = LockBoard(B);
    // Found again under the lock: a run that waited sees the other's result.
    if (R != OpenResult::Opened)
      State = R == OpenResult::Busy     ? BackupState::Busy
              : R == OpenResult::Failed ? BackupState::Failed
                                        : BackupState::NotFound;
    else if (!LocateAgain(Dir, B, &AreaMissing))
      State = BackupState::NotFound;
    else {
      SettleLeftovers(B);
      State = CheckPair(B, AreaMissing, BackupSize);
      // what the exchange replaces must still be what UNDO compared
      if (State == BackupState::Both && NoteAreaContent(B) != ErrNone) {
        B.Why = "cannot read " + B.AreaPath;
        State = BackupState::NotFound;
      }
    }
  }
  if (State != BackupState::Both && State != BackupState::AreaMissing) CloseBoard(B);
  return State;
}

}  // namespace platform
