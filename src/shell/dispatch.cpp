// Start-up, the banner, the command line's flags and keyword with the
// reasons for refusing them, option parsing and the dispatch loop.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

struct Keyword {
  const char* Text;
  uint16_t Code;
};

const Keyword Keywords[] = {
    {"?\\", OptHelp},
    {"GROUP\\", OptGroup},
    {"AGE\\", OptAge},
    {"READSEC\\", OptReadSec},
    {"WRITESEC\\", OptWriteSec},
    {"SYSOPSEC\\", OptSysopSec},
    {"DAYSKILL\\", OptDaysKill},
    {"RECVKILL\\", OptRecvKill},
    {"COUNTKILL\\", OptCountKill},
    {"READFLAGS\\", OptReadFlags},
    {"WRITEFLAGS\\", OptWriteFlags},
    {"SYSOPFLAGS\\", OptSysopFlags},
    {"ALLFLAGS\\", OptAllFlags},
    {"MESSAGETYPE\\", OptMessageType},
    {"MESSAGESTAT\\", OptMessageStat},
    {"ECHOINFO\\", OptEchoInfo},
    {"COMBINED\\", OptCombined},
    {"FILEATTACH\\", OptFileAttach},
    {"ALLOWDELS\\", OptAllowDels},
    {"REALNAMES\\", OptRealNames},
    {"PICKALIAS\\", OptPickAlias},
    {"HANDLES\\", OptHandles},
    {"LIST\\", OptList},
    {"UNDO\\", OptUndo},
};

const char* const NothingToDo = "Nothing to do!! Type KARVELOX ? for list of options";
const char* const InvalidOption = "Invalid OPTION, Please Re-Enter or KARVELOX ? for HELP!!";

void WriteInvalidOption() {
  WriteLine(InvalidOption);
  Params.Refused = true;
}

// Edits (a character put in, taken out, changed, or two neighbours
// swapped) that turn A into B.
size_t EditDistance(std::string_view A, std::string_view B) {
  std::vector<size_t> Before(B.size() + 1), Last(B.size() + 1), Row(B.size() + 1);
  for (size_t J = 0; J <= B.size(); ++J) Last[J] = J;
  for (size_t I = 1; I <= A.size(); ++I) {
    Row[0] = I;
    for (size_t J = 1; J <= B.size(); ++J) {
      const size_t Change = Last[J - 1] + (A[I - 1] == B[J - 1] ? 0 : 1);
      Row[J] = std::min({Last[J] + 1, Row[J - 1] + 1, Change});
      if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1])
        Row[J] = std::min(Row[J], Before[J - 2] + 1);
    }
    std::swap(Before, Last);
    std::swap(Last, Row);
  }
  return Last[B.size()];
}

// The reason a flag does not fit the keyword, or an empty text.
std::string MisfitFlag(bool IsMenu, uint16_t Code, const ParameterBlock& P) {
  const std::string Name = IsMenu ? std::string("MENU") : std::string(KeywordOf(Code));
  // Menu mode always writes: a dry run there would be a promise it breaks.
  if (IsMenu && P.DryRun) return "--dry-run does not apply to MENU";
  if (P.Csv && Code != OptList) return "--csv applies only to LIST, not to " + Name;
  if (P.AltGroups && (IsMenu || Code == OptUndo))
    return "--alt-groups applies only to LIST and the change options, not to " + Name;
  return {};
}

// Which of standard input and output keeps MENU from a terminal.
std::string MenuWithoutTerminal() {
  const bool In = platform::InputIsTerminal(), Out = platform::OutputIsTerminal();
  if (!In && !Out)
    return "MENU needs a terminal: neither standard input nor standard output is one";
  if (!In) return "MENU needs a terminal: standard input is not one";
  if (!Out) return "MENU needs a terminal: standard output is not one";
  return "MENU needs a terminal of at least 80 x 24";
}

std::string UnknownOption(const std::string& Typed) {
  std::string Why = "unknown option " + platform::Cp437ToUtf8Text(Typed);
  const std::string_view Near = NearestKeyword(Typed);
  if (Near.empty()) return Why + "; KARVELOX ? lists the options";
  return Why + "; did you mean " + std::string(Near) + "?";
}

}  // namespace

std::string_view KeywordOf(uint16_t OptionCode) {
  for (const Keyword& K : Keywords)
    if (K.Code == OptionCode) {
      std::string_view Word = K.Text;
      Word.remove_suffix(1);
      return Word;
    }
  return {};
}

uint16_t KeywordCode(const Text& OptionText) {
  for (const Keyword& K : Keywords)
    if (SameText(OptionText, K.Text)) return K.Code;
  return OptNone;
}

std::string_view NearestKeyword(std::string_view Typed) {
  std::string Word(Typed);
  if (!Word.empty() && Word.back() == '\\') Word.pop_back();
  for (char& C : Word)
    if (C >= 'a' && C <= 'z') C = char(C - 'a' + 'A');
  // Short words are near only one edit away, or nearly every word would be.
  const size_t Allowed = Word.size() >= 6 ? 2 : 1;
  std::string_view Best;
  size_t BestDistance = Allowed + 1;
  for (size_t I = 0; I <= std::size(Keywords); ++I) {
    // The table, then MENU, which is not in it; "?" is one edit from any
    // single letter.
    if (I < std::size(Keywords) && Keywords[I].Code == OptHelp) continue;
    const std::string_view Candidate =
        I < std::size(Keywords) ? KeywordOf(Keywords[I].Code) : std::string_view("MENU");
    const size_t D = EditDistance(Word, Candidate);
    if (D < BestDistance) {
      Best = Candidate;
      BestDistance = D;
    }
  }
  return Best;
}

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

void ParseOption(Text& OptionText, uint16_t& OptionCode, bool& PauseBeforeMenu,
                 Text& FirstAreaText, Text& LastAreaText, Text& GroupText, Text& ValueText,
                 Text& SecondValueText) {
  SetCursorShape('O');
  if (SameText(OptionText, "MENU\\")) {
    ValueText = MakeText("");
    SecondValueText = MakeText("");
    RunMenuMode(OptionText, OptionCode, PauseBeforeMenu, FirstAreaText, LastAreaText,
                GroupText, ValueText, SecondValueText);
    PauseBeforeMenu = true;
    return;
  }
  if (uint16_t Code = KeywordCode(OptionText)) OptionCode = Code;
}

void RunDispatchEntry(ParameterBlock& P) {
  switch (P.OptionCode) {
    case OptNone:
      WriteInvalidOption();
      break;
    case OptHelp:
      ShowHelp();
      break;
    case OptGroup: case OptAge: case OptReadSec: case OptWriteSec: case OptSysopSec:
    case OptDaysKill: case OptRecvKill: case OptCountKill:
      ChangeNumericSetting(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                           P.OptionCode - OptGroup + 1);
      break;
    case OptReadFlags: case OptWriteFlags: case OptSysopFlags: case OptAllFlags:
      ChangeAccessFlags(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                        P.SecondValueText, P.OptionCode - OptReadFlags + 1);
      break;
    case OptMessageType:
      ChangeAreaType(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case OptMessageStat:
      ChangeAreaStatus(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case OptEchoInfo: case OptCombined: case OptFileAttach: case OptAllowDels:
    case OptRealNames: case OptPickAlias: case OptHandles:
      SetAreaToggle(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                    P.OptionCode - OptEchoInfo + 1);
      break;
    case OptList:
      ListAreas(P.FirstArea, P.LastArea, P.GroupNumber);
      break;
    case OptUndo:
      UndoLastChange(P.DryRun);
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

int RunProgram(int Argc, char** Argv) {
  platform::StartProcess();
  platform::ResetScreen();
  ResetParameterBlock(Params);
  CommandWords L;
  const bool FlagsOk = SplitCommandLine(Argc, Argv, L, Params);
  if (FlagsOk && L.WantHelp) {
    WriteUsage();
    return 0;
  }
  if (FlagsOk && L.WantVersion) {
    WriteLine("KARVELOX 2.03");
    return 0;
  }
  Text Keyword = MakeText(L.Count > 0 ? std::string_view(L.Words[0]) : std::string_view());
  UpperWithSlash(Keyword);
  const bool HasKeyword = FlagsOk && L.Count > 0;
  const bool IsMenu = HasKeyword && SameText(Keyword, "MENU\\");
  const uint16_t Code = HasKeyword ? KeywordCode(Keyword) : uint16_t(OptNone);
  // A flag that does not fit is refused before anything is shown; an
  // unknown keyword is refused by itself below.
  if (IsMenu || Code != OptNone) {
    const std::string Why = MisfitFlag(IsMenu, Code, Params);
    if (!Why.empty()) {
      platform::Reason(Why);
      return 1;
    }
  }
  // A CSV listing is data for a file or a pipe: plain, without the banner.
  const bool CsvList = Params.Csv && Code == OptList;
  if (!CsvList) platform::StartConsole(IsMenu);
  if (IsMenu && platform::Mode == platform::ConsoleMode::Plain) {
    platform::Reason(MenuWithoutTerminal());
    return 1;
  }

  // Start-up: the board directory, the banner, the work window below it.
  Params.RaPath = platform::GetEnv("RA");
  if (Params.RaPath.empty()) Params.RaPath.assign(1, '/');  // unset or empty: the root
  Params.MenuPosition = 1;
  if (!CsvList) DrawBanner();
  if (!FlagsOk) {
    platform::Reason("unknown flag " + L.UnknownFlag);
    WriteInvalidOption();
    return 1;
  }
  if (L.Count == 0) {
    WriteLine(NothingToDo);
    return 0;
  }
  if (!IsMenu && Code == OptNone) platform::Reason(UnknownOption(L.Words[0]));
  Params.OptionText = Keyword;
  Text* const Texts[5] = {&Params.FirstAreaText, &Params.LastAreaText, &Params.GroupText,
                          &Params.ValueText, &Params.SecondValueText};
  for (int I = 0; I < 5; ++I)
    *Texts[I] = MakeText(I + 1 < L.Count ? std::string_view(L.Words[I + 1]) : std::string_view());
  Params.OptionCode = OptNone;
  Params.PauseBeforeMenu = false;

  for (;;) {
    ParseOption(Params.OptionText, Params.OptionCode, Params.PauseBeforeMenu,
                Params.FirstAreaText, Params.LastAreaText, Params.GroupText, Params.ValueText,
                Params.SecondValueText);
    ConvertAreaTexts(Params);
    SetCursorShape('S');
    RunDispatchEntry(Params);
    Params.FirstAreaText = NumberToText(Params.FirstArea);
    Params.LastAreaText = NumberToText(Params.LastArea);
    Params.GroupText = NumberToText(Params.GroupNumber);
    if (!SameText(Params.OptionText, "MENU\\")) break;
  }
  // Menu mode always ends in order; a command-line run that was refused
  // tells its caller so.
  return !IsMenu && Params.Refused ? 1 : 0;
}
