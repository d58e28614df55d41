// The names of the kept versions in karvelox.history, on every system:
// "<sequence>-<stamp>.ra", the sequence at least six digits so that names
// sort as numbers (any width up to 19 is read), the stamp the UTC time of the change that replaced the
// file. The folder itself is history.cpp's (or windows/history.cpp's).
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

const char* const HistoryName = "karvelox.history";
const char* const HistoryCopyName = ".karvelox-version.tmp";

namespace {

// "2026-12-24 20:01:02" as "20261224T200102Z", and back; false when Stamp
// is not of that form.
std::string StampOf(const std::string& Time) {
  std::string S;
  for (char C : Time)
    if (C >= '0' && C <= '9') S += C;
  return S.size() == 14 ? S.substr(0, 8) + "T" + S.substr(8) + "Z" : std::string();
}

bool TimeOf(std::string_view Stamp, std::string& Time) {
  if (Stamp.size() != 16 || Stamp[8] != 'T' || Stamp[15] != 'Z') return false;
  for (size_t I = 0; I < 15; ++I)
    if (I != 8 && (Stamp[I] < '0' || Stamp[I] > '9')) return false;
  Time = std::string(Stamp.substr(0, 4)) + "-" + std::string(Stamp.substr(4, 2)) + "-" +
         std::string(Stamp.substr(6, 2)) + " " + std::string(Stamp.substr(9, 2)) + ":" +
         std::string(Stamp.substr(11, 2)) + ":" + std::string(Stamp.substr(13, 2));
  return true;
}

}  // namespace

bool ParseVersionName(const std::string& Name, HistoryVersion& V) {
  // The sequence in any width that fits: a name made elsewhere with more
  // digits than the program writes is still listed, counted and pruned.
  const size_t Dash = Name.find('-');
  if (Dash == 0 || Dash == std::string::npos || Dash > SequenceDigitsMax ||
      !Name.ends_with(".ra"))
    return false;
  uint64_t N = 0;
  for (size_t I = 0; I < Dash; ++I) {
    if (Name[I] < '0' || Name[I] > '9') return false;
    N = N * 10 + uint64_t(Name[I] - '0');
  }
  if (!TimeOf(std::string_view(Name).substr(Dash + 1, Name.size() - Dash - 4), V.Time))
    return false;
  V.Sequence = N;
  V.Name = Name;
  return true;
}

size_t OldestToDrop(const std::vector<HistoryVersion>& Kept, const VersionsToCome& Coming,
                    uint32_t MaxVersions, uint64_t MaxBytes) {
  uint64_t Total = Coming.Bytes;
  for (const HistoryVersion& V : Kept) Total += V.Size;
  // The newest version stays whatever the limits: with none to come, the
  // last of Kept; else the one to come.
  const size_t Droppable = Coming.Count > 0 || Kept.empty() ? Kept.size() : Kept.size() - 1;
  size_t Drop = 0;
  for (; Drop < Droppable; ++Drop) {
    if (Kept.size() - Drop + Coming.Count <= MaxVersions && Total <= MaxBytes) break;
    Total -= Kept[Drop].Size;
  }
  return Drop;
}

HistoryVersion NextVersion(uint64_t LastSequence, const std::string& Time) {
  HistoryVersion V;
  // The largest sequence a name may carry stays the last: a name of more
  // digits would be read as none.
  V.Sequence = LastSequence < SequenceMax ? LastSequence + 1 : SequenceMax;
  V.Name = std::to_string(V.Sequence);
  if (V.Name.size() < 6) V.Name.insert(0, 6 - V.Name.size(), '0');  // names sort as numbers
  V.Name += "-" + StampOf(Time) + ".ra";
  return V;
}

}  // namespace platform
