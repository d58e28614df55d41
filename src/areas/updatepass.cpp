// The range dialogue and the update pass: one streaming copy of MESSAGES.RA
// into messtemp.ra that lists and changes the selected areas, then the safe
// replacement of the file with its backup. A dry run reads and lists only.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace {

constexpr int BlockRecords = 512;  // 112 KiB a read and a write
static_assert(sizeof(AreaRecord) == platform::RecordSize);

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
  std::string_view Name = AreaNameView(R);
  if (Name.empty()) Name = "[Unused]";
  P = std::copy(Name.begin(), Name.end(), P);
  platform::WriteChars(std::string_view(Line, size_t(P - Line)));
}

// What a pass over the records counts.
struct Tally {
  uint16_t Listed = 0;
  uint16_t WouldChange = 0;  // dry run: areas the change alters
  uint16_t AlreadyHeld = 0;  // dry run: areas that hold the value already
};

// The per-area line of a dry run: the line, then " : old -> new".
void PreviewRecord(int Number, const AreaRecord& R, const ChangeStep& Change, Tally& T) {
  AreaRecord After = R;
  Change.Apply(After, Change);
  WriteAreaLine(Number, R);
  if (Change.Show) {
    std::string Before, Now;
    Change.Show(R, Change, Before);
    Change.Show(After, Change, Now);
    platform::WriteChars(" : " + platform::Utf8ToCp437(Before) + " -> " +
                         platform::Utf8ToCp437(Now));
  }
  platform::LineEnd();
  if (std::memcmp(R.Bytes, After.Bytes, sizeof R.Bytes) != 0)
    ++T.WouldChange;
  else
    ++T.AlreadyHeld;
}

// One streaming pass: lists and changes the selected records and, unless
// this is a dry run, writes every record to messtemp.ra.
void PassRecords(platform::BoardFiles& B, int16_t FirstArea, int16_t LastArea,
                 int16_t GroupNumber, const ChangeStep& Change, bool DryRun, Tally& T) {
  size_t Records = 0;
  AreaRecord* const Block = PassBlock(Records);
  const size_t BlockBytes = Records * sizeof(AreaRecord);
  int Number = 1;
  for (;;) {
    size_t Got = 0;
    if (int E = platform::ReadAreaBlock(B, Block[0].Bytes, BlockBytes, Got))
      platform::RunErrorStop(E, platform::PlaceReadRecord);
    const size_t Whole = Got / sizeof(AreaRecord);
    for (size_t I = 0; I < Whole; ++I, ++Number) {
      if (!AreaSelected(Number, Block[I], FirstArea, LastArea, GroupNumber)) continue;
      ++T.Listed;
      if (DryRun) {
        PreviewRecord(Number, Block[I], Change, T);
        continue;
      }
      WriteAreaLine(Number, Block[I]);
      platform::LineEnd();
      Change.Apply(Block[I], Change);
    }
    if (!DryRun)
      if (int E = platform::WriteTempBlock(B, Block[0].Bytes, Whole * sizeof(AreaRecord)))
        platform::RunErrorStop(E, platform::PlaceWriteRecord);
    if (Got % sizeof(AreaRecord) != 0)  // the last record is incomplete
      platform::RunErrorStop(platform::ErrShortRead, platform::PlaceShortRecord);
    if (Got < BlockBytes) return;
  }
}

void ReplaceAreaFile(platform::BoardFiles& B) {
  int Step = 0;
  if (int E = platform::ReplaceBoardFiles(B, Step))
    platform::RunErrorStop(E, platform::PlaceReplaceBase + uint32_t(Step));
}

void WriteDryRunSummary(const Tally& T) {
  platform::LineEnd();
  platform::WriteNumber(T.WouldChange);
  platform::WriteChars(" areas would change, ");
  platform::WriteNumber(T.AlreadyHeld);
  WriteLine(" already hold the value.");
  EndReport();
}

}  // namespace

AreaRecord* PassBlock(size_t& Records) {
  static AreaRecord Block[BlockRecords];
  Records = BlockRecords;
  return Block;
}

bool AreaSelected(int Number, const AreaRecord& R, int16_t FirstArea, int16_t LastArea,
                  int16_t GroupNumber) {
  // Area numbers are 16-bit: records past 32767 are copied, never selected.
  return Number <= 32767 && FirstArea <= Number && Number <= LastArea &&
         GroupMatches(R, GroupNumber, Params.AltGroups);
}

void AskAreaRange(int16_t& FirstArea, int16_t& LastArea, int16_t& GroupNumber) {
  if (FirstArea == 0) {
    platform::WriteChars("Enter first message base to modify : ");
    FirstArea = ReadNumber();
  } else {
    platform::WriteChars("First Message Base  : ");
    platform::WriteNumber(FirstArea);
    platform::LineEnd();
  }
  if (LastArea == 0) {
    platform::WriteChars("Enter last message base to modify  : ");
    LastArea = ReadNumber();
  } else {
    platform::WriteChars("Last Message Base   : ");
    platform::WriteNumber(LastArea);
    platform::LineEnd();
  }
  if (GroupNumber < 0) {
    platform::WriteChars("Enter Group Number you would like modify (0 for all) : ");
    GroupNumber = ReadNumber();
  } else {
    platform::WriteChars("Group Number        : ");
    if (GroupNumber > 0)
      platform::WriteNumber(GroupNumber);
    else
      platform::WriteChars("ALL GROUPS");
    platform::LineEnd();
  }
}

void WriteFailureLine(std::string_view Why) {
  WriteLine("MESSAGES.RA not found!! Please check your RA environment setting!!");
  if (!Why.empty()) platform::Reason(Why);
  Params.Refused = true;
}

bool UpdatePass(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber, bool ValueValid,
                const ChangeStep& Change, uint16_t& ChangedCount) {
  ChangedCount = 0;
  if (!ValueValid) {
    WriteFailureLine();
    return false;
  }
  // A dry run only reads: no lock, no temporary, backup or log file. It
  // still checks that the file could be written, so it refuses what the
  // real run refuses (a check that opens and closes, writing nothing).
  const bool DryRun = Params.DryRun;
  platform::BoardFiles B;
  switch (platform::OpenBoard(Params.RaPath, true, !DryRun, B)) {
    case platform::OpenResult::Opened:
      break;
    case platform::OpenResult::NotFound:
      WriteFailureLine();
      return false;
    case platform::OpenResult::Busy:
      WriteLine("MESSAGES.RA is in use by another run; nothing changed.");
      Params.Refused = true;
      return false;
  }
  Tally T;
  if (DryRun) {
    PassRecords(B, FirstArea, LastArea, GroupNumber, Change, true, T);
    platform::CloseBoard(B);
    WriteDryRunSummary(T);
    return false;  // in place of the completion block
  }
  if (int E = platform::CreateTempFile(B)) platform::RunErrorStop(E, platform::PlaceCreateTemp);
  PassRecords(B, FirstArea, LastArea, GroupNumber, Change, false, T);
  // A signal during the replacement acts once the edit is logged too, so no
  // completed edit goes unlogged.
  platform::HoldSignals();
  ReplaceAreaFile(B);
  LogCompletedChange(B, FirstArea, LastArea, GroupNumber, Change, T.Listed);  // under the lock
  platform::ReleaseSignals();
  platform::CloseBoard(B);
  ChangedCount = T.Listed;
  return true;
}

void WriteCompletionHead(uint16_t ChangedCount, bool EmptyLineAfterCount) {
  platform::LineEnd();
  WriteLine("*****  Completed  ***** ");
  if (!EmptyLineAfterCount) platform::LineEnd();
  platform::WriteNumber(ChangedCount);
  WriteLine(" Message Areas Changed!");
  if (EmptyLineAfterCount) platform::LineEnd();
}

void WriteAreasPhrase(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                      const char* GroupSuffix) {
  platform::WriteChars("Message Areas ");
  platform::WriteNumber(FirstArea);
  platform::WriteChars(" through ");
  platform::WriteNumber(LastArea);
  if (GroupNumber > 0) {
    platform::WriteChars(" in Group # ");
    platform::WriteNumber(GroupNumber);
    platform::WriteChars(GroupSuffix);
  }
}
