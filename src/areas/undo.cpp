// UNDO: messages.old goes back as MESSAGES.RA and the current file becomes
// messages.old, in one exchange under the lock, so a second UNDO redoes.
// The areas that differ are counted and listed before the exchange (a file
// that cannot be read stops the run with nothing changed) and logged after.
#include <cstring>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

// Two area files side by side: the records of area Number, nullptr past
// the end of a file. A cut last record comes padded and marked partial.
struct FilePair {
  RecordStream Old, New;
  int OldFd = -1, NewFd = -1;
  int VersionFd = -1;  // the caller's, left open
  uint32_t Number = 0;
  const AreaRecord* OldRecord = nullptr;
  const AreaRecord* NewRecord = nullptr;
  bool OldPartial = false;
  BoardNumbering* Numbers = nullptr;  // noted from the first file that has the area
};

// Which board file stands on each side; None for a file that is not there,
// Version for the kept version the caller opened (read, never closed here:
// UNDO N compares and copies from that one descriptor).
enum class Side { None, Area, Backup, Version };

int OpenSide(const platform::BoardFiles& B, Side S, int VersionFd, int& Fd) {
  if (S == Side::None) return platform::ErrNone;
  if (S == Side::Version) {
    Fd = VersionFd;
    return platform::ErrNone;
  }
  return platform::OpenBoardFile(
      B, S == Side::Area ? platform::BoardFile::Area : platform::BoardFile::Backup, Fd);
}

int OpenPair(FilePair& P, const platform::BoardFiles& B, Side Old, Side New,
             int VersionFd = -1) {
  P = FilePair{};
  P.VersionFd = VersionFd;
  int E = OpenSide(B, Old, VersionFd, P.OldFd);
  if (E == platform::ErrNone) E = OpenSide(B, New, VersionFd, P.NewFd);
  OpenStream(P.Old, P.OldFd, TornRecord::Pad);
  OpenStream(P.New, P.NewFd, TornRecord::Pad);
  return E;
}

void ClosePair(FilePair& P) {
  if (P.OldFd != P.VersionFd) platform::CloseReadFile(P.OldFd);
  if (P.NewFd != P.VersionFd) platform::CloseReadFile(P.NewFd);
}

// Moves to the next area that differs; false at the end of both files or
// on a read error (E set).
bool NextDifference(FilePair& P, int& E) {
  for (;;) {
    bool NewPartial = false;
    int Number = 0;
    E = platform::ErrNone;
    P.OldRecord = NextRecord(P.Old, Number, P.OldPartial, E);
    if (E == platform::ErrNone) P.NewRecord = NextRecord(P.New, Number, NewPartial, E);
    if (E != platform::ErrNone || (!P.OldRecord && !P.NewRecord)) return false;
    ++P.Number;
    if (P.Numbers)
      NoteBoardNumber(*P.Numbers, int(P.Number), P.OldRecord ? *P.OldRecord : *P.NewRecord);
    if (!P.OldRecord || !P.NewRecord || P.OldPartial || NewPartial ||
        std::memcmp(P.OldRecord->Bytes, P.NewRecord->Bytes, sizeof(AreaRecord)) != 0)
      return true;
  }
}

// Counts the areas that differ, writing " n" for each when Write; notes
// the board's own numbers in Numbers when given.
uint32_t WalkDifferences(const platform::BoardFiles& B, Side Old, Side New, bool Write,
                         int VersionFd, BoardNumbering* Numbers = nullptr) {
  FilePair P;
  int E = OpenPair(P, B, Old, New, VersionFd);
  P.Numbers = Numbers;
  if (E) platform::RunErrorStop(E, platform::PlaceUndoRead);
  uint32_t Count = 0;
  while (NextDifference(P, E)) {
    ++Count;
    if (Write) {
      platform::WriteChar(' ');
      platform::WriteNumber(P.Number);
    }
  }
  if (E) platform::RunErrorStop(E, platform::PlaceUndoRead);
  ClosePair(P);
  return Count;
}

// "3 areas differ: 1 2 7", "1 area differs: 5", "0 areas differ."
uint32_t WriteDifferences(const platform::BoardFiles& B, Side Old, Side New,
                          BoardNumbering& Numbers, int VersionFd = -1) {
  const uint32_t Count = WalkDifferences(B, Old, New, false, VersionFd, &Numbers);
  platform::WriteNumber(Count);
  if (Count == 0) {
    platform::WriteChars(" areas differ.");
  } else {
    platform::WriteChars(Count == 1 ? " area differs:" : " areas differ:");
    WalkDifferences(B, Old, New, true, VersionFd);
  }
  platform::LineEnd();
  return Count;
}

// The log text of one area: each field that differs as "name old -> new",
// "other bytes" for changes no field shows.
std::string DifferenceText(const FilePair& P) {
  if (!P.OldRecord) return "record added";
  if (!P.NewRecord) return "record removed";
  if (P.OldPartial) return "incomplete record replaced";
  std::string S;
  AreaRecord Shown = *P.OldRecord;  // the old record with the changes named so far
  for (int F = 0; F < FieldCount; ++F) {
    const std::string Before = AreaFieldText(*P.OldRecord, F);
    const std::string After = AreaFieldText(*P.NewRecord, F);
    if (Before == After) continue;
    S += (S.empty() ? "" : ", ") + std::string(AreaFields[F].Name) + " " +
         platform::Cp437ToUtf8Text(Before) + " -> " + platform::Cp437ToUtf8Text(After);
    std::memcpy(Shown.Bytes + AreaFields[F].Offset, P.NewRecord->Bytes + AreaFields[F].Offset,
                size_t(AreaFields[F].Size));
  }
  if (std::memcmp(Shown.Bytes, P.NewRecord->Bytes, sizeof Shown.Bytes) != 0)
    S += S.empty() ? "other bytes" : ", other bytes";
  return S;
}

// After the exchange, under the lock: messages.old now holds what UNDO
// replaced, MESSAGES.RA what it put back. A read failure only ends the log.
// Parameters: the version number of UNDO N; Time: that of the version kept;
// LastLine, when given, ends the block (no version kept).
void LogUndo(const RunSettings& Run, const platform::BoardFiles& B, bool AreaWasMissing,
             uint32_t Count, const std::string& Parameters = {}, const std::string& Time = {},
             const char* LastLine = nullptr) {
  AuditLog L;
  if (!OpenAuditLog(L, B, Run.Env.Log)) return;
  AuditLine(L, AuditHeader("UNDO", Parameters, Count, Time));
  FilePair P;
  if (OpenPair(P, B, AreaWasMissing ? Side::None : Side::Backup, Side::Area) ==
      platform::ErrNone) {
    int E = platform::ErrNone;
    while (NextDifference(P, E)) {
      const AreaRecord& Named = P.NewRecord ? *P.NewRecord : *P.OldRecord;
      AuditLine(L, "  " + std::to_string(P.Number) + " " +
                       platform::Cp437ToUtf8Text(AreaFieldText(Named, FieldName)) + ": " +
                       DifferenceText(P));
    }
  }
  ClosePair(P);
  if (LastLine) AuditLine(L, LastLine);
  if (B.ChangedInReplacement) AuditLine(L, "  " + std::string(ChangedMeanwhileText));
  CloseAuditLog(L);
}

void WriteRefusal(RunSettings& Run, const char* Line) {
  platform::WriteChars(Line);
  platform::LineEnd();
  Run.Refused = true;
}

}  // namespace

void UndoLastChange(RunSettings& Run) {
  const bool DryRun = Run.DryRun;
  platform::BoardFiles B;
  uint64_t BackupSize = 0;
  const platform::BackupState State =
      platform::OpenBackupPair(Run.RaPath, DryRun, B, BackupSize);
  switch (State) {
    case platform::BackupState::Both:
    case platform::BackupState::AreaMissing:
      break;
    case platform::BackupState::NoBackup:
      WriteRefusal(Run, "No messages.old to undo with; nothing changed.");
      platform::Reason("there is no messages.old in " + B.Dir + " to put back");
      return;
    case platform::BackupState::NotABackup:
      WriteRefusal(Run, "messages.old is not a regular file; nothing changed.");
      platform::Reason(B.BackupPath + " is a directory, a link or another kind of file; it is never followed");
      return;
    case platform::BackupState::Torn:
      WriteRefusal(Run, "messages.old is not a whole number of records; nothing changed.");
      platform::Reason(B.BackupPath + " is " + std::to_string(BackupSize) +
                       " bytes, not a multiple of the 224 bytes of a record");
      return;
    case platform::BackupState::TooLarge:
      WriteRefusal(Run, "messages.old is larger than any board; nothing changed.");
      platform::Reason(B.BackupPath + " is " + std::to_string(BackupSize) +
                       " bytes, more than the 64 MiB any board needs");
      return;
    case platform::BackupState::NotFound:
      WriteFailureLine(Run, BoardReason(B, Run));
      return;
    case platform::BackupState::Failed:
      platform::Reason(B.Why);
      platform::RunErrorStop(B.Error, platform::PlaceUndoMakeLock);
    case platform::BackupState::Busy:
      WriteRefusal(Run, "MESSAGES.RA is in use by another run; nothing changed.");
      platform::Reason(B.Why);
      return;
  }

  const bool AreaMissing = State == platform::BackupState::AreaMissing;
  if (AreaMissing && !DryRun) {
    platform::WriteChars("MESSAGES.RA is missing; messages.old is put back as MESSAGES.RA.");
    platform::LineEnd();
  }
  // The change this takes back, as the log names it: after a run that
  // wrote nothing, it is the one before that run.
  const std::string Undone = LastLoggedChange(B, Run.Env.Log);
  if (!Undone.empty()) {
    platform::WriteChars((DryRun ? "UNDO would take back " : "UNDO takes back ") +
                         platform::Utf8ToCp437(Undone));
    platform::LineEnd();
  }
  BoardNumbering Numbers;
  const uint32_t Count =
      WriteDifferences(B, AreaMissing ? Side::None : Side::Area, Side::Backup, Numbers);
  WarnRecordPositions(Run, Numbers);
  // A messages.old that goes back as a copy goes through the replacement,
  // which refuses what it cannot replace: so does the dry run.
  if (DryRun && !AreaMissing && platform::BackupGoesBackAsCopy(B) &&
      platform::CheckReplaceable(B) != platform::ErrNone) {
    WriteFailureLine(Run, "the real run would stop here: " + B.Why);
    platform::CloseBoard(B);
    return;
  }
  if (DryRun) {
    platform::CloseBoard(B);
    platform::WriteChars("Dry run: nothing changed.");
    platform::LineEnd();
    EndReport();
    return;
  }
  // The lines are out before the names change: a reader that went away
  // stops the run with the pair as it was.
  if (int E = platform::FlushOutputNow()) platform::RunErrorStop(E, platform::PlaceWriteStdout);
  int Step = 0;
  if (AreaMissing) {
    if (int E = platform::RestoreBackup(B, Step))
      StopOnBoard(B, E, platform::PlaceUndoRestoreBase + uint32_t(Step));
  } else if (int E = platform::ExchangeBackup(B, Step)) {
    if (E != platform::ErrBoardChanged)
      StopOnBoard(B, E, platform::PlaceUndoExchangeBase + uint32_t(Step));
    WriteFailureLine(Run, B.Why);
    platform::CloseBoard(B);
    return;
  }
  // messages.old is now the file the exchange replaced (none when there was
  // no MESSAGES.RA to replace)
  std::string Time;
  const char* LastLine = AreaMissing && Run.Env.History ? NothingReplacedLine : nullptr;
  if (!AreaMissing) {
    Time = platform::UtcTimestamp();
    platform::HoldSignals();
    if (!KeepVersion(Run, B, Time)) LastLine = NoVersionLine;
  }
  LogUndo(Run, B, AreaMissing, Count, {}, Time, LastLine);
  if (!AreaMissing) platform::ReleaseSignals();
  platform::CloseBoard(B);
  if (B.ChangedInReplacement) ReportChangedMeanwhile(Run);
  platform::WriteChars("UNDO done.");
  platform::LineEnd();
  EndReport();
}

namespace {

// The board opened (and locked when Lock) and its versions listed; false
// when refused (the refusal written).
bool OpenVersions(RunSettings& Run, platform::BoardFiles& B, bool Lock,
                  std::vector<platform::HistoryVersion>& All) {
  if (!OpenBoardToChange(Run, Lock, B)) return false;
  std::string Why;
  if (platform::ListHistory(B, All, Why) != platform::ErrNone) {
    WriteRefusal(Run, "The history cannot be read; nothing changed.");
    platform::Reason(platform::Join(B.Dir, platform::HistoryName) + ": " + Why);
    return false;
  }
  return true;
}

// The version UNDO N names, with the reason it cannot be used; nullptr
// when refused (the refusal written).
const platform::HistoryVersion* PickVersion(RunSettings& Run, const platform::BoardFiles& B,
                                            const std::vector<platform::HistoryVersion>& All,
                                            int32_t N) {
  const std::string Folder = platform::Join(B.Dir, platform::HistoryName);
  if (N < 1 || uint32_t(N) > All.size()) {
    WriteRefusal(Run, "No such version in the history; nothing changed.");
    platform::Reason(Folder + " keeps " + std::to_string(All.size()) +
                     (All.size() == 1 ? " version" : " versions") + ", numbered as HISTORY lists them");
    return nullptr;
  }
  const platform::HistoryVersion& V = All[size_t(N - 1)];
  if (V.Size % platform::RecordSize != 0 || V.Size > platform::BoardSizeMax) {
    WriteRefusal(Run, "That version is not a whole board; nothing changed.");
    platform::Reason(Folder + "/" + V.Name + " is " + std::to_string(V.Size) +
                     " bytes, not a whole number of 224-byte records up to 64 MiB");
    return nullptr;
  }
  return &V;
}

// The chosen version (open as VersionFd, the one the differences were
// read from) copied into messtemp.ra and put in place, the file it
// replaces kept in the history, the change logged; false when another
// program changed the board meanwhile (the failure line written).
bool PutVersionBack(RunSettings& Run, platform::BoardFiles& B, int VersionFd, int32_t N,
                    uint32_t Count) {
  platform::HoldSignals();
  if (int E = platform::CreateTempFile(B)) StopOnBoard(B, E, platform::PlaceUndoVersionTemp);
  if (int E = platform::CopyFileToTemp(B, VersionFd)) {
    platform::DiscardTempFile(B);
    platform::RunErrorStop(E, platform::PlaceUndoVersionCopy);
  }
  int Step = 0;
  if (int E = platform::ReplaceBoardFiles(B, Step)) {
    if (E != platform::ErrBoardChanged)
      StopOnBoard(B, E, platform::PlaceUndoVersionBase + uint32_t(Step));
    platform::ReleaseSignals();
    WriteFailureLine(Run, B.Why);
    return false;
  }
  const std::string Time = platform::UtcTimestamp();
  const bool Kept = KeepVersion(Run, B, Time);
  LogUndo(Run, B, false, Count, std::to_string(N), Time, Kept ? nullptr : NoVersionLine);
  if (int E = platform::FinishReplacement(B, Step))
    StopOnBoard(B, E, platform::PlaceUndoVersionBase + uint32_t(Step));
  platform::ReleaseSignals();
  if (B.ChangedInReplacement) ReportChangedMeanwhile(Run);
  return true;
}

}  // namespace

void UndoVersion(RunSettings& Run, const Text& NumberText) {
  int ErrorPos = 0;
  const int32_t N = TextToNumber(NumberText, ErrorPos);
  if (ErrorPos != 0) {
    WriteRefusal(Run, "UNDO takes a version number as HISTORY lists it; nothing changed.");
    platform::Reason("not a number: " +
                     platform::EscapeControls(platform::Cp437ToUtf8Text(View(NumberText))));
    return;
  }
  const bool DryRun = Run.DryRun;
  platform::BoardFiles B;
  std::vector<platform::HistoryVersion> All;
  const platform::HistoryVersion* V = nullptr;
  // Refused before the lock when it would be refused, so a refusal leaves
  // the directory as it was; then found again under the lock: a run that
  // waited sees the other's result.
  for (const bool Lock : {false, true}) {
    if (Lock && DryRun) break;
    if (Lock) platform::CloseBoard(B);
    if (!OpenVersions(Run, B, Lock, All) || !(V = PickVersion(Run, B, All, N))) {
      platform::CloseBoard(B);
      return;
    }
  }
  if (DryRun && platform::CheckReplaceable(B) != platform::ErrNone) {
    WriteFailureLine(Run, "the real run would stop here: " + B.Why);
    platform::CloseBoard(B);
    return;
  }
  // what the replacement replaces must still be what was compared
  if (!DryRun)
    if (int E = platform::NoteAreaContent(B)) platform::RunErrorStop(E, platform::PlaceUndoRead);
  // One descriptor of the version: what is listed is what is written, even
  // if its name is given to another file meanwhile.
  int VersionFd = -1;
  if (int E = platform::OpenHistoryFile(B, V->Name, VersionFd))
    platform::RunErrorStop(E, platform::PlaceUndoRead);
  BoardNumbering Numbers;
  const uint32_t Count = WriteDifferences(B, Side::Area, Side::Version, Numbers, VersionFd);
  WarnRecordPositions(Run, Numbers);
  if (DryRun || Count == 0) {
    platform::CloseReadFile(VersionFd);
    platform::CloseBoard(B);
    WriteLine(DryRun ? "Dry run: nothing changed." : "The board already is that version; nothing changed.");
    EndReport();
    return;
  }
  // The lines are out before anything is replaced: a reader that went away
  // stops the run with the board as it was.
  if (int E = platform::FlushOutputNow()) platform::RunErrorStop(E, platform::PlaceWriteStdout);
  const bool Done = PutVersionBack(Run, B, VersionFd, N, Count);
  platform::CloseReadFile(VersionFd);
  platform::CloseBoard(B);
  if (!Done) return;
  WriteLine("UNDO " + std::to_string(N) + " done.");
  EndReport();
}
