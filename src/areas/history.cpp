// The history of board versions: the replaced file kept after each
// replacement (a failure is one warning, the edit stands), and HISTORY,
// which lists the versions newest first with the change the audit log
// names for each.
#include <map>
#include <vector>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t VersionsMax = 20;
constexpr uint64_t BytesMax = 100ull * 1024 * 1024;

// KARVELOX_HISTORY_MAX_BYTES, when it is a decimal number; else 100 MiB.
uint64_t HistoryBytesMax() {
  const std::string S = platform::GetEnv("KARVELOX_HISTORY_MAX_BYTES");
  if (S.empty() || S.size() > 18) return BytesMax;
  uint64_t N = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return BytesMax;
    N = N * 10 + uint64_t(C - '0');
  }
  return N;
}

// A block header of the audit log: its time and what follows the user.
struct LoggedChange {
  std::string Time;
  std::string Change;  // "READSEC 1 3 0 20 count=3"
  bool Wrote = true;   // false: the block says nothing was written
};

void TakeLogLine(std::string_view Line, std::vector<LoggedChange>& Out) {
  static constexpr std::string_view Mark = " UTC user=";
  if (Line.starts_with("  nothing written") || Line.starts_with("  no version kept")) {
    if (!Out.empty()) Out.back().Wrote = false;
    return;
  }
  if (Line.size() < 19 + Mark.size() || Line.substr(19, Mark.size()) != Mark) return;
  const size_t After = Line.find(' ', 19 + Mark.size());
  if (After == std::string_view::npos) return;
  Out.push_back({std::string(Line.substr(0, 19)), std::string(Line.substr(After + 1)), true});
}

// The headers of the blocks that kept a version, in the log's order; none
// when the log is off or cannot be read.
std::vector<LoggedChange> ReadLoggedChanges(const platform::BoardFiles& B) {
  std::vector<LoggedChange> Out;
  const std::string Setting = platform::GetEnv("KARVELOX_LOG");
  int Fd = -1;
  if (Setting == "off" || platform::OpenBoardLogForReading(B, Setting, Fd) != platform::ErrNone)
    return Out;
  std::string Pending;
  uint8_t Buf[65536];
  for (;;) {
    size_t Got = 0;
    if (platform::ReadFileBlock(Fd, Buf, sizeof Buf, Got) != platform::ErrNone) break;
    Pending.append(reinterpret_cast<const char*>(Buf), Got);
    size_t Start = 0;
    for (size_t End; (End = Pending.find('\n', Start)) != std::string::npos; Start = End + 1)
      TakeLogLine(std::string_view(Pending).substr(Start, End - Start), Out);
    Pending.erase(0, Start);
    if (Got < sizeof Buf) break;
  }
  platform::CloseReadFile(Fd);
  std::erase_if(Out, [](const LoggedChange& C) { return !C.Wrote; });
  return Out;
}

}  // namespace

const char* const NoVersionLine = "  no version kept: the history could not be written";
const char* const NothingReplacedLine = "  no version kept: nothing was replaced";

bool HistoryOn() { return platform::GetEnv("KARVELOX_HISTORY") != "off"; }

bool KeepVersion(const platform::BoardFiles& B, const std::string& Time,
                 const std::string& EarlierWhy) {
  if (!HistoryOn()) return true;
  std::string Note, Why;
  const std::string Folder = platform::Join(B.Dir, platform::HistoryName);
  const bool Kept = platform::KeepHistoryVersion(B, Time, VersionsMax, HistoryBytesMax(), Note,
                                                 Why) == platform::ErrNone;
  if (Kept) Why = EarlierWhy;  // one warning a run: this one's failure, else the earlier one's
  if (!Why.empty())
    platform::Warn("karvelox: warning: cannot keep the history in " + Folder + ": " + Why +
                   "; the edit stands");
  if (!Note.empty()) platform::Warn("karvelox: warning: " + Folder + ": " + Note);
  return Kept;
}

std::string MakeRoomInHistory(const platform::BoardFiles& B) {
  std::string Why;
  if (HistoryOn()) platform::MakeRoomForVersion(B, VersionsMax, HistoryBytesMax(), Why);
  return Why;
}

void ShowHistory(RunSettings& Run) {
  platform::BoardFiles B;
  if (platform::OpenBoard(Run.RaPath, false, false, B) != platform::OpenResult::Opened) {
    WriteFailureLine(Run, BoardReason(B, Run.RaPath));
    return;
  }
  std::vector<platform::HistoryVersion> Versions;
  std::string Why;
  if (platform::ListHistory(B, Versions, Why) != platform::ErrNone) {
    WriteLine("The history cannot be read.");
    platform::Reason(platform::Join(B.Dir, platform::HistoryName) + ": " + Why);
    Run.Refused = true;
    platform::CloseBoard(B);
    return;
  }
  if (Versions.empty()) {
    WriteLine("No versions kept in karvelox.history.");
    platform::CloseBoard(B);
    return;
  }
  // The versions of one second go with that second's last blocks, in
  // order: older blocks of the second may be of versions since dropped.
  std::map<std::string, std::vector<std::string>> ByTime;
  for (LoggedChange& C : ReadLoggedChanges(B)) ByTime[C.Time].push_back(std::move(C.Change));
  platform::CloseBoard(B);
  std::map<std::string, size_t> Left;  // versions of the second not yet matched
  for (const platform::HistoryVersion& V : Versions) ++Left[V.Time];
  std::vector<std::string> Changes(Versions.size(), "?");
  for (size_t I = Versions.size(); I-- > 0;) {  // oldest first
    const std::vector<std::string>& Logged = ByTime[Versions[I].Time];
    const size_t K = --Left[Versions[I].Time];  // how many newer ones share the second
    if (K < Logged.size()) Changes[I] = Logged[Logged.size() - 1 - K];
  }
  for (size_t I = 0; I < Versions.size(); ++I) {
    std::string Number = std::to_string(I + 1);
    if (Number.size() < 3) Number.insert(0, 3 - Number.size(), ' ');
    WriteLine(Number + "  " + Versions[I].Time + " UTC  " + platform::Utf8ToCp437(Changes[I]));
  }
}
