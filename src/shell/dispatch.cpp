// Start-up, the banner, option parsing and the dispatch loop.
#include <cstdio>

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
    {"?\\", 1},           {"GROUP\\", 2},       {"AGE\\", 3},         {"READSEC\\", 4},
    {"WRITESEC\\", 5},    {"SYSOPSEC\\", 6},    {"DAYSKILL\\", 7},    {"RECVKILL\\", 8},
    {"COUNTKILL\\", 9},   {"READFLAGS\\", 10},  {"WRITEFLAGS\\", 11}, {"SYSOPFLAGS\\", 12},
    {"ALLFLAGS\\", 13},   {"MESSAGETYPE\\", 14}, {"MESSAGESTAT\\", 15}, {"ECHOINFO\\", 16},
    {"COMBINED\\", 17},   {"FILEATTACH\\", 18}, {"ALLOWDELS\\", 19},  {"REALNAMES\\", 20},
    {"PICKALIAS\\", 21},  {"HANDLES\\", 22},    {"LIST\\", 40},       {"UNDO\\", 41},
};

const char* const NothingToDo = "Nothing to do!! Type KARVELOX ? for list of options";
const char* const InvalidOption = "Invalid OPTION, Please Re-Enter or KARVELOX ? for HELP!!";

void WriteInvalidOption() {
  WriteLine(InvalidOption);
  Params.Refused = true;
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
  for (const Keyword& K : Keywords)
    if (SameText(OptionText, K.Text)) OptionCode = K.Code;
}

void RunDispatchEntry(ParameterBlock& P) {
  switch (P.OptionCode) {
    case 0:
      WriteInvalidOption();
      break;
    case 1:
      ShowHelp();
      break;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
      ChangeNumericSetting(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                           P.OptionCode - 1);
      break;
    case 10: case 11: case 12: case 13:
      ChangeAccessFlags(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText,
                        P.SecondValueText, P.OptionCode - 9);
      break;
    case 14:
      ChangeAreaType(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case 15:
      ChangeAreaStatus(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText);
      break;
    case 16: case 17: case 18: case 19: case 20: case 21: case 22:
      SetAreaToggle(P.FirstArea, P.LastArea, P.GroupNumber, P.ValueText, P.OptionCode - 15);
      break;
    case 40:
      ListAreas(P.FirstArea, P.LastArea, P.GroupNumber);
      break;
    case 41:
      UndoLastChange(P.DryRun);
      break;
    case 30:
      QuitByEscape();
      break;
    case 75:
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
  std::string Words[7];
  int Count = 0;
  bool WantHelp = false, WantVersion = false;
  const bool FlagsOk = SplitCommandLine(Argc, Argv, Words, Count, WantHelp, WantVersion, Params);
  if (FlagsOk && WantHelp) {
    WriteUsage();
    return 0;
  }
  if (FlagsOk && WantVersion) {
    WriteLine("KARVELOX 2.03");
    return 0;
  }
  Text Keyword = MakeText(Count > 0 ? std::string_view(Words[0]) : std::string_view());
  UpperWithSlash(Keyword);
  const bool IsMenu = FlagsOk && Count > 0 && SameText(Keyword, "MENU\\");
  // Menu mode always writes: a dry run there would be a promise it breaks.
  if (IsMenu && Params.DryRun) {
    std::fputs("karvelox: --dry-run does not apply to MENU\n", stderr);
    return 1;
  }
  // A CSV listing is data for a file or a pipe: plain, without the banner.
  const bool CsvList = FlagsOk && Params.Csv && Count > 0 && SameText(Keyword, "LIST\\");
  if (!CsvList) platform::StartConsole(IsMenu);
  if (IsMenu && platform::Mode == platform::ConsoleMode::Plain) {
    std::fputs("karvelox: MENU needs a terminal of at least 80 x 24\n", stderr);
    return 1;
  }

  // Start-up: the board directory, the banner, the work window below it.
  Params.RaPath = platform::GetEnv("RA");
  if (Params.RaPath.empty()) Params.RaPath.assign(1, '/');  // unset or empty: the root
  Params.MenuPosition = 1;
  if (!CsvList) DrawBanner();
  if (!FlagsOk) {
    WriteInvalidOption();
    return 1;
  }
  if (Count == 0) {
    WriteLine(NothingToDo);
    return 0;
  }
  Params.OptionText = Keyword;
  Text* const Texts[5] = {&Params.FirstAreaText, &Params.LastAreaText, &Params.GroupText,
                          &Params.ValueText, &Params.SecondValueText};
  for (int I = 0; I < 5; ++I)
    *Texts[I] = MakeText(I + 1 < Count ? std::string_view(Words[I + 1]) : std::string_view());
  Params.OptionCode = 0;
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
