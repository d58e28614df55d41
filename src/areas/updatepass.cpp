// The range dialogue and the update pass: one streaming copy of MESSAGES.RA
// into messtemp.ra that lists and changes the selected areas, then the safe
// replacement of the file with its backup. A dry run reads and lists only.
// What the pass needs of an operation travels in its ChangeStep.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

// "Changing Area # n : name", without its line end. Built whole and written
// in one call: a pass writes one such line per area.
void WriteAreaLine(int Number, const AreaRecord& R) {
  static constexpr std::string_view Lead = "Changing Area # ";
  char Line[96];
  char* End = Line + sizeof Line;
  char* P = std::copy(Lead.begin(), Lead.end(), Line);
  P = std::to_chars(P, End, Number).ptr;
  *P++ = ' ';
  *P++ = ':';
  *P++ = ' ';
  const std::string_view Name = ShownAreaName(R);
  P = std::copy(Name.begin(), Name.end(), P);
  platform::WriteChars(std::string_view(Line, size_t(P - Line)));
}

// What a pass over the records counts.
struct Tally {
  uint16_t Listed = 0;
  uint16_t WouldChange = 0;  // areas the change alters
  uint16_t AlreadyHeld = 0;  // areas that hold the value already
  uint32_t Records = 0;      // whole records read
  bool Written = false;      // messtemp.ra was made: some byte changed
  std::string RoomWhy;       // what making room in the history could not do
  BoardNumbering Numbers;    // the board's own area numbers, as met
};

// The per-area line of a dry run: the line, then " : old -> new".
void PreviewRecord(int Number, const AreaRecord& R, const AreaRecord& After,
                   const ChangeStep& Change) {
  WriteAreaLine(Number, R);
  if (Change.Show) {
    ShownValue Before, Now;
    Change.Show(R, Change, Before);
    Change.Show(After, Change, Now);
    platform::WriteChars(" : " + platform::Utf8ToCp437(ShownText(Before)) + " -> " +
                         platform::Utf8ToCp437(ShownText(Now)));
  }
  platform::LineEnd();
}

// messtemp.ra comes into being at the first change: what stood before it
// is copied from the area file as it is, so a run that changes nothing
// writes nothing.
void StartWriting(const RunSettings& Run, platform::BoardFiles& B, uint64_t BytesBefore,
                  Tally& T) {
  if (int E = platform::CreateTempFile(B)) StopOnBoard(B, E, platform::PlaceCreateTemp);
  if (int E = platform::CopyAreaStart(B, BytesBefore)) {
    platform::DiscardTempFile(B);
    platform::RunErrorStop(E, platform::PlaceWriteRecord);
  }
  T.Written = true;
  // The versions the new one will push out go now: the file system frees
  // them while the pass goes on.
  T.RoomWhy = MakeRoomInHistory(Run, B);
}

// One streaming pass: lists and changes the selected records, drafts their
// audit log lines and, unless this is a dry run, writes every record to
// messtemp.ra once one changed.
void PassRecords(const RunSettings& Run, platform::BoardFiles& B, const Selection& Sel,
                 const ChangeStep& Change, bool DryRun, AuditDraft& Draft, Tally& T) {
  RecordStream S;
  OpenStream(S, B, TornRecord::Stop);
  char Line[SetLineMax];  // SET's line of an area
  int E = platform::ErrNone;
  while (NextBlock(S, E)) {
    T.Records += uint32_t(S.Count);
    NoteBoardNumbers(T.Numbers, S);
    for (size_t I = 0; I < S.Count; ++I) {
      if (!StreamSelected(S, I, Sel)) continue;
      const int Number = S.FirstNumber + int(I);
      AreaRecord& R = S.Block[I];
      if (Change.Takes && !Change.Takes(Change, Number, R)) continue;
      ++T.Listed;
      AreaRecord After = R;
      Change.Apply(After, Change);
      const bool Changes = std::memcmp(R.Bytes, After.Bytes, sizeof After.Bytes) != 0;
      ++(Changes ? T.WouldChange : T.AlreadyHeld);
      if (Change.ChangeLine) {  // a line for each area that changes, nothing for the rest
        if (!Changes) continue;
        const std::string_view Text(Line, Change.ChangeLine(Line, Number, R, After, Change));
        platform::WriteChars(Text);
        platform::LineEnd();
        if (DryRun) continue;
        DraftLine(Draft, Text);
        if (!T.Written) StartWriting(Run, B, S.Offset, T);
        R = After;
        continue;
      }
      if (DryRun) {
        PreviewRecord(Number, R, After, Change);
        continue;
      }
      WriteAreaLine(Number, R);
      platform::LineEnd();
      DraftAreaLine(Draft, Number, R, After, Change);
      if (Changes && !T.Written) StartWriting(Run, B, S.Offset, T);
      R = After;
    }
    if (T.Written)
      if (int W = platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(S.Block.data()),
                                           S.Count * sizeof(AreaRecord)))
        platform::RunErrorStop(W, platform::PlaceWriteRecord);
  }
  if (E == platform::ErrShortRead)  // the last record is incomplete
    platform::RunErrorStop(platform::ErrShortRead, platform::PlaceShortRecord);
  if (E != platform::ErrNone) platform::RunErrorStop(E, platform::PlaceReadRecord);
}

// "37 areas would change, 3 already hold the value." (one of each reads
// "1 area would change, 1 already holds the value.")
void WriteDryRunSummary(const Tally& T) {
  platform::LineEnd();
  platform::WriteNumber(T.WouldChange);
  platform::WriteChars(T.WouldChange == 1 ? " area would change, " : " areas would change, ");
  platform::WriteNumber(T.AlreadyHeld);
  WriteLine(T.AlreadyHeld == 1 ? " already holds the value." : " already hold the value.");
  EndReport();
}

// SET's summary: "N areas changed, M already held the values." ("would
// change" for a dry run), and the reason when nothing was selected.
void WriteSetSummary(const Tally& T, bool DryRun, const SetPlan& Plan) {
  if (T.Listed == 0 && !Plan.RowOf.empty())  // APPLY
    platform::Reason("no area selected: " + Plan.File + " has a header row and no row of an area");
  else if (T.Listed == 0)
    platform::Reason("no area selected: none of the " + AreaCount(T.Records) +
                     " of the board matches every selection flag");
  platform::WriteNumber(T.WouldChange);
  const bool One = T.WouldChange == 1;
  platform::WriteChars(DryRun ? (One ? " area would change, " : " areas would change, ")
                              : (One ? " area changed, " : " areas changed, "));
  platform::WriteNumber(T.AlreadyHeld);
  WriteLine(" already held the values.");
  EndReport();
}

}  // namespace

ChangeStep MakeChangeStep(void (*Apply)(AreaRecord&, const ChangeStep&),
                          void (*Show)(const AreaRecord&, const ChangeStep&, ShownValue&),
                          int Kind, const char* Keyword) {
  ChangeStep S{};
  S.Apply = Apply;
  S.Show = Show;
  S.Kind = Kind;
  S.Keyword = Keyword;
  S.NumberOffset = -1;
  return S;
}

void AskAreaRange(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber) {
  if (FirstArea == 0) {
    platform::WriteChars("Enter first message base to modify : ");
    FirstArea = ReadNumber("Enter first message base to modify");
  } else {
    platform::WriteChars("First Message Base  : ");
    platform::WriteNumber(FirstArea);
    platform::LineEnd();
  }
  if (LastArea == 0) {
    platform::WriteChars("Enter last message base to modify  : ");
    LastArea = ReadNumber("Enter last message base to modify");
  } else {
    platform::WriteChars("Last Message Base   : ");
    platform::WriteNumber(LastArea);
    platform::LineEnd();
  }
  if (GroupNumber < 0) {
    platform::WriteChars("Enter Group Number you would like modify (0 for all) : ");
    GroupNumber = ReadNumber("Enter Group Number you would like modify (0 for all)");
  } else {
    platform::WriteChars("Group Number        : ");
    if (GroupNumber > 0)
      platform::WriteNumber(GroupNumber);
    else
      platform::WriteChars("ALL GROUPS");
    platform::LineEnd();
  }
}

bool OpenBoardToChange(RunSettings& Run, bool Lock, platform::BoardFiles& B) {
  switch (platform::OpenBoard(Run.RaPath, true, Lock, B)) {
    case platform::OpenResult::Opened:
      return true;
    case platform::OpenResult::NotFound:
      WriteFailureLine(Run, BoardReason(B, Run));
      return false;
    case platform::OpenResult::Busy:
      WriteLine("MESSAGES.RA is in use by another run; nothing changed.");
      platform::Reason(B.Why);
      Run.Refused = true;
      return false;
    case platform::OpenResult::Failed:
      platform::Reason(B.Why);
      platform::RunErrorStop(B.Error, platform::PlaceMakeLock);
  }
  return false;
}

bool UpdatePass(RunSettings& Run, int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                bool ValueValid, const ChangeStep& Change, uint16_t& ChangedCount) {
  ChangedCount = 0;
  NoteGroupBits(GroupNumber);
  if (!ValueValid) {
    WriteFailureLine(Run);
    return false;
  }
  // A dry run only reads: no lock, no temporary, backup or log file. It
  // still checks what the real run would refuse (a file or directory that
  // cannot be written, a backup that cannot be replaced), writing nothing.
  const bool DryRun = Run.DryRun;
  const bool AltGroups = Run.AltGroups;
  platform::BoardFiles B;
  if (!OpenBoardToChange(Run, !DryRun, B)) return false;
  if (Change.Settle) {
    std::string Why;
    if (!Change.Settle(B, Change, Why)) {
      platform::CloseBoard(B);
      platform::Reason(Why);
      Run.Refused = true;
      return false;
    }
  }
  const Selection Sel{FirstArea, LastArea, GroupNumber, AltGroups};
  AuditDraft Draft;
  Tally T;
  if (DryRun) {
    if (platform::CheckReplaceable(B) != platform::ErrNone) {
      WriteFailureLine(Run, "the real run would stop here: " + B.Why);
      platform::CloseBoard(B);
      return false;
    }
    PassRecords(Run, B, Sel, Change, true, Draft, T);
    platform::CloseBoard(B);
    WarnRecordPositions(Run, T.Numbers);
    if (Change.Plan) {
      WriteSetSummary(T, true, *Change.Plan);
      return false;
    }
    if (T.Listed == 0) ExplainEmptySelection(FirstArea, LastArea, GroupNumber, AltGroups, T.Records);
    WriteDryRunSummary(T);
    return false;  // in place of the completion block
  }
  StartAuditDraft(Draft, B, Run.Env.Log);
  PassRecords(Run, B, Sel, Change, false, Draft, T);
  WarnRecordPositions(Run, T.Numbers);
  // The pass's own lines are out before anything is replaced: a reader that
  // went away stops the run with the board as it was.
  if (int E = platform::FlushOutputNow()) {
    platform::DiscardTempFile(B);
    platform::RunErrorStop(E, platform::PlaceWriteStdout);
  }
  // A signal during the replacement acts once the edit is logged too, so no
  // completed edit goes unlogged.
  platform::HoldSignals();
  int Step = 0;
  if (T.Written) {
    if (int E = platform::ReplaceBoardFiles(B, Step)) {
      if (E != platform::ErrBoardChanged)
        StopOnBoard(B, E, platform::PlaceReplaceBase + uint32_t(Step));
      platform::ReleaseSignals();
      platform::CloseReadFile(Draft.Lines.Fd);
      WriteFailureLine(Run, B.Why);
      platform::CloseBoard(B);
      return false;
    }
    Draft.Time = platform::UtcTimestamp();
    Draft.NoVersion = !KeepVersion(Run, B, Draft.Time, T.RoomWhy);
    Draft.ChangedMeanwhile = B.ChangedInReplacement;
  }
  // The log block is appended once the new file has its name and flushed
  // before the directory is: the log's flush carries the renames out too
  // (one commit on a journalling file system), and the directory's flush
  // that follows makes them certain. While the disk writes the block, the
  // kernel frees the replaced backup.
  AuditLog Log;
  WriteAuditDraft(Draft, B, Sel, Change, Change.Plan ? T.WouldChange : T.Listed, T.Written,
                  Log);  // under the lock
  platform::ReleaseReplacedBackup(B);
  CloseAuditLog(Log);
  if (T.Written)
    if (int E = platform::FinishReplacement(B, Step))
      StopOnBoard(B, E, platform::PlaceReplaceBase + uint32_t(Step));
  platform::ReleaseSignals();
  platform::CloseBoard(B);
  if (B.ChangedInReplacement) ReportChangedMeanwhile(Run);
  if (Change.Plan) {
    WriteSetSummary(T, false, *Change.Plan);
    ChangedCount = T.WouldChange;
    return true;
  }
  if (T.Listed == 0) ExplainEmptySelection(FirstArea, LastArea, GroupNumber, AltGroups, T.Records);
  // The count line counts the areas the pass went over; what really
  // changed, when less, is said beside it.
  if (!DryRun && T.AlreadyHeld > 0)
    platform::Reason(T.WouldChange == 0
                         ? std::string("nothing written: every selected area already held the value")
                         : std::to_string(T.WouldChange) + " changed, " +
                               std::to_string(T.AlreadyHeld) + " already held the value");
  ChangedCount = T.Listed;
  return true;
}
