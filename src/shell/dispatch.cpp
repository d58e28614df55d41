// Start-up, the banner, the command line's flags and keyword with the
// reasons for refusing them, option parsing and the dispatch loop.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "areas/browse.h"
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {


const char* const NothingToDo = "Nothing to do!! Type KARVELOX ? for list of options";
const char* const InvalidOption = "Invalid OPTION, Please Re-Enter or KARVELOX ? for HELP!!";

void WriteInvalidOption(RunSettings& Run) {
  WriteLine(InvalidOption);
  Run.Refused = true;
}

// The reason a flag does not fit the keyword, or an empty text.
std::string MisfitFlag(bool IsMenu, uint16_t Code, const ParameterBlock& P) {
  const std::string Name = IsMenu ? std::string("MENU") : std::string(KeywordOf(Code));
  // Menu mode always writes: a dry run there would be a promise it breaks.
  if ((IsMenu || Code == OptBrowse) && P.DryRun)
    return "--dry-run does not apply to " + Name;
  if (P.Csv && Code != OptList) return "--csv applies only to LIST, not to " + Name;
  if (P.Json && Code != OptList) return "--json applies only to LIST, not to " + Name;
  if (P.Csv && P.Json) return "--csv and --json do not go together; give one";
  if (!P.Columns.empty() && Code != OptList) return "--columns applies only to LIST, not to " + Name;
  if (!P.Selections.empty() && Code != OptList && Code != OptSet && Code != OptBrowse)
    return P.Selections.front().Flag + " applies only to LIST, SET and BROWSE, not to " + Name;
  if (P.AltGroups && (IsMenu || Code == OptUndo || Code == OptApply ||
                      Code == OptHistory))
    return "--alt-groups applies only to LIST and the change options, not to " + Name;
  return {};
}

// Which of standard input and output keeps MENU (or BROWSE) from a terminal.
std::string WithoutTerminal(const std::string& Name) {
  const bool In = platform::InputIsTerminal(), Out = platform::OutputIsTerminal();
  if (!In && !Out)
    return Name + " needs a terminal: neither standard input nor standard output is one";
  if (!In) return Name + " needs a terminal: standard input is not one";
  if (!Out) return Name + " needs a terminal: standard output is not one";
  return Name + " needs a terminal of at least 80 x 24";
}

std::string UnknownOption(const std::string& Typed) {
  std::string Why = "unknown option " + platform::Cp437ToUtf8Text(Typed);
  const std::string_view Near = NearestKeyword(Typed);
  if (Near.empty()) return Why + "; KARVELOX ? lists the options";
  return Why + "; did you mean " + std::string(Near) + "?";
}

}  // namespace

void DrawBanner() {
  platform::SetBackground(0);
  platform::ClearWindow();
  FramedBox(1, 1, 80, 4, 14, 1);
  platform::SetTextColour(15);
  platform::MoveCursor(1, 1);
  platform::WriteChars("      KARVELOX; Remote Access Global Message Area Modifier,  Version ");
  platform::WriteChars("2.03");
  platform::MoveCursor(1, 2);
  platform::WriteChars("      for Remote Access 2.0X,   by Quarn INC.                ");
  platform::WriteChars("April 1994");
  platform::SetTextColour(15);
  platform::SetBackground(0);
  platform::SetWindow(1, 5, 80, 25);
}

void ParseOption(ParameterBlock& P) {
  SetCursorShape('O');
  if (SameText(P.OptionText, "MENU\\")) {
    P.ValueText = MakeText("");
    P.SecondValueText = MakeText("");
    RunMenuMode(P);
    P.PauseBeforeMenu = true;
    return;
  }
  if (uint16_t Code = KeywordCode(P.OptionText)) P.OptionCode = Code;
}

void RunDispatchEntry(ParameterBlock& P) {
  switch (P.OptionCode) {
    case OptNone:
      WriteInvalidOption(P);
      break;
    case OptHelp:
      ShowHelp();
      break;
    case OptGroup: case OptAge: case OptReadSec: case OptWriteSec: case OptSysopSec:
    case OptDaysKill: case OptRecvKill: case OptCountKill:
      ChangeNumericSetting(P, P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                           P.OptionCode - OptGroup + 1);
      break;
    case OptReadFlags: case OptWriteFlags: case OptSysopFlags: case OptAllFlags:
      ChangeAccessFlags(P, P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                        P.SecondValueText, P.OptionCode - OptReadFlags + 1);
      break;
    case OptMessageType:
      ChangeAreaType(P, P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case OptMessageStat:
      ChangeAreaStatus(P, P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case OptEchoInfo: case OptCombined: case OptFileAttach: case OptAllowDels:
    case OptRealNames: case OptPickAlias: case OptHandles:
      SetAreaToggle(P, P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                    P.OptionCode - OptEchoInfo + 1);
      break;
    case OptList:
      ListAreas(P, P.FirstArea, P.LastArea, P.GroupNumber);
      break;
    case OptUndo:
      if (P.FirstAreaText.Len > 0)
        UndoVersion(P, P.FirstAreaText);
      else
        UndoLastChange(P);
      break;
    case OptHistory:
      ShowHistory(P);
      break;
    case OptSet:
      SetAreas(P);
      break;
    case OptApply:
      ApplyFile(P);
      break;
    case OptBrowse:
      BrowseAreas(P, ReadSelectionWords);
      break;
    case OptQuit:
      QuitByEscape();
      break;
    case OptMenuBack:
      P.PauseBeforeMenu = false;  // a submenu was left with ESC: no pause
      break;
    default:
      break;  // codes without an entry run nothing
  }
}

namespace {

// What start-up settled: the exit code when the run ends there, or that the
// dispatch loop runs, and whether in menu mode.
struct StartUp {
  bool Ends = false;
  int Code = 0;
  bool IsMenu = false;
};

StartUp Ended(int Code) { return StartUp{true, Code, false}; }

// The command line taken apart and checked, the console chosen, the banner
// drawn and the parameter block filled for the dispatch loop.
StartUp StartProgram(int Argc, char** Argv, ParameterBlock& P) {
  platform::StartProcess();
  platform::ResetScreen();
  ResetParameterBlock(P);
  CommandWords L;
  const bool FlagsOk = SplitCommandLine(Argc, Argv, L, P);
  if (FlagsOk && L.WantHelp) {
    WriteUsage();
    return Ended(0);
  }
  if (FlagsOk && L.WantVersion) {
    WriteLine("KARVELOX 2.03");
    return Ended(0);
  }
  Text Keyword = MakeText(L.Count > 0 ? std::string_view(L.Words[0]) : std::string_view());
  UpperWithSlash(Keyword);
  const bool HasKeyword = FlagsOk && L.Count > 0;
  const bool IsMenu = HasKeyword && SameText(Keyword, "MENU\\");
  const uint16_t Code = HasKeyword ? KeywordCode(Keyword) : uint16_t(OptNone);
  // A flag that does not fit is refused before anything is shown; an
  // unknown keyword is refused by itself below.
  if (IsMenu || Code != OptNone) {
    const std::string Why = MisfitFlag(IsMenu, Code, P);
    if (!Why.empty()) {
      platform::Reason(Why);
      return Ended(1);
    }
  }
  // A CSV or JSON listing is data for a file or a pipe: plain, without the
  // banner.
  const bool CsvList = (P.Csv || P.Json) && Code == OptList;
  const bool FullScreen = IsMenu || Code == OptBrowse;
  if (!CsvList) platform::StartConsole(FullScreen);
  if (FullScreen && platform::Mode == platform::ConsoleMode::Plain) {
    platform::Reason(WithoutTerminal(IsMenu ? "MENU" : "BROWSE"));
    return Ended(1);
  }

  // The environment, read once (its warnings held like the others on a
  // terminal), the board directory, the banner, the work window below it.
  ReadEnvironment(P.Env);
  platform::SetLockWait(P.Env.LockWait);
  P.RaPath = P.Env.Ra;
  if (P.RaPath.empty()) P.RaPath.assign(1, '/');  // unset or empty: the root
  P.MenuPosition = 1;
  if (!CsvList) DrawBanner();
  if (!FlagsOk) {
    const std::string_view Near = NearestFlag(L.UnknownFlag);
    platform::Reason(L.UnknownFlag.empty() ? L.FlagWithoutValue + " needs a value after it"
                     : Near.empty()        ? "unknown flag " + L.UnknownFlag
                                           : "unknown flag " + L.UnknownFlag + "; did you mean " +
                                                 std::string(Near) + "?");
    WriteInvalidOption(P);
    return Ended(1);
  }
  if (L.Count == 0) {
    WriteLine(NothingToDo);
    return Ended(0);
  }
  if (!IsMenu && Code == OptNone) platform::Reason(UnknownOption(L.Words[0]));
  P.OptionText = Keyword;
  Text* const Texts[5] = {&P.FirstAreaText, &P.LastAreaText, &P.GroupText, &P.ValueText,
                          &P.SecondValueText};
  for (int I = 0; I < 5; ++I)
    *Texts[I] = MakeText(I + 1 < L.Count ? std::string_view(L.Words[I + 1]) : std::string_view());
  P.OptionCode = 0;
  P.PauseBeforeMenu = false;
  StartUp S;
  S.IsMenu = IsMenu;
  return S;
}

}  // namespace

void RunDispatchLoop(ParameterBlock& P) {
  for (;;) {
    ParseOption(P);
    ConvertAreaTexts(P);
    SetCursorShape('S');
    RunDispatchEntry(P);
    P.FirstAreaText = NumberToText(P.FirstArea);
    P.LastAreaText = NumberToText(P.LastArea);
    P.GroupText = NumberToText(P.GroupNumber);
    if (!SameText(P.OptionText, "MENU\\")) break;
  }
}

int RunProgram(int Argc, char** Argv) {
  const StartUp S = StartProgram(Argc, Argv, Params);
  if (S.Ends) return S.Code;
  RunDispatchLoop(Params);
  // Menu mode always ends in order; a command-line run that was refused
  // tells its caller so.
  return !S.IsMenu && Params.Refused ? 1 : 0;
}
