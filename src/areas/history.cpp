// The history of board versions: the replaced file kept after each
// replacement (a failure is one warning, the edit stands), and HISTORY,
// which lists the versions newest first with the change the audit log
// names for each.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t VersionsMax = 20;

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
// when the log is off or cannot be read. One pass over the log: each block
// is searched once for its line ends, and of a line only its first
// LineKept bytes are kept (a header is far shorter), so a line of any
// length costs neither time nor memory beyond its reading.
std::vector<LoggedChange> ReadLoggedChanges(const platform::BoardFiles& B,
                                            const std::string& LogSetting) {
  constexpr size_t LineKept = 64 * 1024;
  std::vector<LoggedChange> Out;
  int Fd = -1;
  if (LogSetting == "off" ||
      platform::OpenBoardLogForReading(B, LogSetting, Fd) != platform::ErrNone)
    return Out;
  std::string Line;  // the start of a line that began in an earlier block
  std::vector<uint8_t> Block(65536);
  for (;;) {
    size_t Got = 0;
    if (platform::ReadFileBlock(Fd, Block.data(), Block.size(), Got) != platform::ErrNone) break;
    const char* const Text = reinterpret_cast<const char*>(Block.data());
    size_t Start = 0;
    while (Start < Got) {
      const void* const Found = std::memchr(Text + Start, '\n', Got - Start);
      const size_t End = Found ? size_t(static_cast<const char*>(Found) - Text) : Got;
      const std::string_view Piece(Text + Start, End - Start);
      if (!Found) {
        Line.append(Piece.substr(0, LineKept - std::min(LineKept, Line.size())));
        break;
      }
      if (Line.empty()) {
        TakeLogLine(Piece.substr(0, LineKept), Out);
      } else {
        Line.append(Piece.substr(0, LineKept - std::min(LineKept, Line.size())));
        TakeLogLine(Line, Out);
        Line.clear();
      }
      Start = End + 1;
    }
    if (Got < Block.size()) break;
  }
  platform::CloseReadFile(Fd);
  std::erase_if(Out, [](const LoggedChange& C) { return !C.Wrote; });
  return Out;
}

}  // namespace

std::string LastLoggedChange(const platform::BoardFiles& B, const std::string& LogSetting) {
  const std::vector<LoggedChange> Changes = ReadLoggedChanges(B, LogSetting);
  if (Changes.empty()) return {};
  return Changes.back().Time + " UTC " + Changes.back().Change;
}

const char* const NoVersionLine = "  no version kept: the history could not be written";
const char* const NothingReplacedLine = "  no version kept: nothing was replaced";

bool KeepVersion(RunSettings& Run, const platform::BoardFiles& B, const std::string& Time,
                 const std::string& EarlierWhy) {
  if (!Run.Env.History) return true;
  std::string Note, Why;
  const std::string Folder = platform::Join(B.Dir, platform::HistoryName);
  const uint64_t MaxBytes = Run.Env.HistoryMaxBytes;
  const bool Kept = platform::KeepHistoryVersion(B, Time, VersionsMax, MaxBytes, Note, Why) ==
                    platform::ErrNone;
  if (Kept) Why = EarlierWhy;  // one warning a run: this one's failure, else the earlier one's
  if (!Why.empty())
    platform::Warn("karvelox: warning: cannot keep the history in " + Folder + ": " + Why +
                   "; the edit stands");
  if (!Note.empty()) platform::Warn("karvelox: warning: " + Folder + ": " + Note);
  // The version kept is the board replaced, B.AreaSize bytes: a limit below
  // it keeps that version alone, which the user is told once a run.
  if (Kept && MaxBytes < B.AreaSize && !Run.WarnedHistoryLimit) {
    Run.WarnedHistoryLimit = true;
    platform::Warn("karvelox: warning: the history's limit of " + std::to_string(MaxBytes) +
                   " bytes (KARVELOX_HISTORY_MAX_BYTES) is below the board's " +
                   std::to_string(B.AreaSize) + " bytes; " + Folder +
                   " keeps only the newest version");
  }
  return Kept;
}

std::string MakeRoomInHistory(const RunSettings& Run, const platform::BoardFiles& B) {
  std::string Why;
  if (Run.Env.History)
    platform::MakeRoomForVersion(B, VersionsMax, Run.Env.HistoryMaxBytes, Why);
  return Why;
}

HistoryRead ReadHistoryLines(RunSettings& Run, std::vector<std::string>& Lines, std::string& Why) {
  Lines.clear();
  platform::BoardFiles B;
  if (platform::OpenBoard(Run.RaPath, false, false, B) != platform::OpenResult::Opened) {
    Why = BoardReason(B, Run);
    return HistoryRead::NoBoard;
  }
  std::vector<platform::HistoryVersion> Versions;
  if (platform::ListHistory(B, Versions, Why) != platform::ErrNone) {
    Why = platform::Join(B.Dir, platform::HistoryName) + ": " + Why;
    platform::CloseBoard(B);
    return HistoryRead::Unreadable;
  }
  // The versions of one second go with that second's last blocks, in
  // order: older blocks of the second may be of versions since dropped.
  std::map<std::string, std::vector<std::string>> ByTime;
  if (!Versions.empty())
    for (LoggedChange& C : ReadLoggedChanges(B, Run.Env.Log))
      ByTime[C.Time].push_back(std::move(C.Change));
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
    Lines.push_back(Number + "  " + Versions[I].Time + " UTC  " +
                    platform::Utf8ToCp437(Changes[I]));
  }
  return HistoryRead::Read;
}

void ShowHistory(RunSettings& Run) {
  std::vector<std::string> Lines;
  std::string Why;
  switch (ReadHistoryLines(Run, Lines, Why)) {
    case HistoryRead::NoBoard:
      WriteFailureLine(Run, Why);
      return;
    case HistoryRead::Unreadable:
      WriteLine("The history cannot be read.");
      platform::Reason(Why);
      Run.Refused = true;
      return;
    case HistoryRead::Read:
      break;
  }
  if (Lines.empty()) {
    WriteLine("No versions kept in karvelox.history.");
    return;
  }
  WriteLine("UNDO N puts the board back as it was before the change of line N:");
  for (const std::string& Line : Lines) WriteLine(Line);
}
