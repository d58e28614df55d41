// UNDO: messages.old goes back as MESSAGES.RA and the current file becomes
// messages.old, in one exchange under the lock, so a second UNDO redoes.
// The areas that differ are counted and listed before the exchange (a file
// that cannot be read stops the run with nothing changed) and logged after.
#include <cstring>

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
  uint32_t Number = 0;
  const AreaRecord* OldRecord = nullptr;
  const AreaRecord* NewRecord = nullptr;
  bool OldPartial = false;
  BoardNumbering* Numbers = nullptr;  // noted from the first file that has the area
};

// Which board file stands on each side; None for a file that is not there.
enum class Side { None, Area, Backup };

int OpenSide(const platform::BoardFiles& B, Side S, int& Fd) {
  if (S == Side::None) return platform::ErrNone;
  return platform::OpenBoardFile(
      B, S == Side::Area ? platform::BoardFile::Area : platform::BoardFile::Backup, Fd);
}

int OpenPair(FilePair& P, const platform::BoardFiles& B, Side Old, Side New) {
  P = FilePair{};
  int E = OpenSide(B, Old, P.OldFd);
  if (E == platform::ErrNone) E = OpenSide(B, New, P.NewFd);
  OpenStream(P.Old, P.OldFd, TornRecord::Pad);
  OpenStream(P.New, P.NewFd, TornRecord::Pad);
  return E;
}

void ClosePair(FilePair& P) {
  platform::CloseReadFile(P.OldFd);
  platform::CloseReadFile(P.NewFd);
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
                         BoardNumbering* Numbers = nullptr) {
  FilePair P;
  int E = OpenPair(P, B, Old, New);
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
                          BoardNumbering& Numbers) {
  const uint32_t Count = WalkDifferences(B, Old, New, false, &Numbers);
  platform::WriteNumber(Count);
  if (Count == 0) {
    platform::WriteChars(" areas differ.");
  } else {
    platform::WriteChars(Count == 1 ? " area differs:" : " areas differ:");
    WalkDifferences(B, Old, New, true);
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
void LogUndo(const platform::BoardFiles& B, bool AreaWasMissing, uint32_t Count) {
  AuditLog L;
  if (!OpenAuditLog(L, B)) return;
  AuditLine(L, AuditHeader("UNDO", "", Count));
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
    case platform::BackupState::NotFound:
      WriteFailureLine(Run, BoardReason(B, Run.RaPath));
      return;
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
  BoardNumbering Numbers;
  const uint32_t Count =
      WriteDifferences(B, AreaMissing ? Side::None : Side::Area, Side::Backup, Numbers);
  WarnRecordPositions(Run, Numbers);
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
      platform::RunErrorStop(E, platform::PlaceUndoRestoreBase + uint32_t(Step));
  } else if (int E = platform::ExchangeBackup(B, Step)) {
    if (E != platform::ErrBoardChanged)
      platform::RunErrorStop(E, platform::PlaceUndoExchangeBase + uint32_t(Step));
    WriteFailureLine(Run, B.Why);
    platform::CloseBoard(B);
    return;
  }
  LogUndo(B, AreaMissing, Count);
  platform::CloseBoard(B);
  platform::WriteChars("UNDO done.");
  platform::LineEnd();
  EndReport();
}
