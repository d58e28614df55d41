// What every operation says the same way: the failure line, the reasons
// for an empty selection, a missing board and a group past 255, the stop
// on a failed step of the board's files, and the completion block's lines.
#include <algorithm>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

// Turns outcomes that operations share into the text the user sees. Reasons go out through
// platform::Reason, and a refusal also sets Run.Refused, while StopOnBoard ends in
// platform::RunErrorStop. An empty selection is explained by the first cause that holds: reversed
// range, range below 1, start past the board's records, and only then the group.
void ExplainEmptySelection(int16_t FirstArea, int16_t LastArea, int16_t GroupNumber,
                           bool AltGroups, uint32_t Records) {
  std::string Why = "no area selected: ";
  if (FirstArea > LastArea) {
    Why += "the first area " + std::to_string(FirstArea) + " is above the last area " +
           std::to_string(LastArea);
  } else if (LastArea < 1) {
    Why += "area numbers start at 1";
  } else if (uint32_t(std::max<int>(FirstArea, 1)) > Records) {
    // Raising the start to 1 keeps a negative one from becoming a huge unsigned number; with 0
    // records even start 1 lands here.
    Why += "the board has " + AreaCount(Records) + ", the range starts at " +
           std::to_string(FirstArea);
  } else {
    // GroupMatches compares the low byte too, so group 261 is named as 5.
    Why += "no area from " + std::to_string(FirstArea) + " to " + std::to_string(LastArea) +
           " is in group " + std::to_string(GroupNumber & 0xFF) +
           (AltGroups ? " (alternate groups too)" : "");
  }
  platform::Reason(Why);
}

std::string AreaCount(uint64_t N) { return std::to_string(N) + (N == 1 ? " area" : " areas"); }

std::string BoardReason(const platform::BoardFiles& B, const RunSettings& Run) {
  const std::string& Ra = Run.Env.Ra;
  const std::string& RaPath = Run.RaPath;
  std::string Why = B.Why.empty() ? "cannot open MESSAGES.RA in " + RaPath : B.Why;
  // Tells where the path came from; a path that fits neither case gets no note.
  if (Ra.empty() && RaPath == "/")
    Why += " (RA is not set or empty, so the board is looked for in /)";
  else if (Ra == RaPath)
    Why += " (the directory RA names)";
  return Why;
}

void StopOnBoard(const platform::BoardFiles& B, int E, uint32_t Place) {
  if (!B.Why.empty()) platform::Reason(B.Why);
  platform::RunErrorStop(E, Place);
}

const char* const ChangedMeanwhileText =
    "another program changed MESSAGES.RA during the replacement; its change is in messages.old";

void ReportChangedMeanwhile(RunSettings& Run) {
  platform::Reason(ChangedMeanwhileText);
  Run.Refused = true;
}

// The first line is the same for every cause, a bad selection flag included; Why carries the
// actual one.
void WriteFailureLine(RunSettings& Run, std::string_view Why) {
  WriteLine("MESSAGES.RA not found!! Please check your RA environment setting!!");
  if (!Why.empty()) platform::Reason(Why);
  Run.Refused = true;
}

void NoteGroupBits(int16_t GroupNumber) {
  if (GroupNumber >= 0 && GroupNumber <= 255) return;
  // 300 gives 44, 256 gives 0 and -1 gives 255; the caller's number stays as it was.
  const int Low = GroupNumber & 0xFF;
  platform::Reason("group " + std::to_string(GroupNumber) + " selects by its low eight bits: " +
                   (Low == 0 ? std::string("0, every group") : "group " + std::to_string(Low)));
}

void WriteCompletionHead(uint16_t ChangedCount, bool EmptyLineAfterCount) {
  platform::LineEnd();
  WriteLine("*****  Completed  ***** ");
  // The flag only moves the one empty line from before the count to after it.
  if (!EmptyLineAfterCount) platform::LineEnd();
  platform::WriteNumber(ChangedCount);
  WriteLine(" Message Areas Changed!");
  if (EmptyLineAfterCount) platform::LineEnd();
}

// Leaves the line open for the caller; with group 0 or below, GroupSuffix goes unused.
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
