// Menu mode: the main menu on the left, the parameter panel on the right,
// the pause line after an operation, and the choice of the next operation
// as an option code. Positions in the first steps are relative to the work
// window below the banner (rows 5 to 25); the boxes use screen positions.
#include "console/console.h"
#include "platform/platform.h"

namespace {

struct MainMenuLine {
  const char* Text;
  uint16_t Code;  // the option it runs; with a submenu, the family's first
};

// Lines 1 to 9 are the menu's width; line 10 is one shorter, so writing it
// on the last row of the window does not scroll the menu.
const MainMenuLine MainMenu[10] = {
    {" Group                           ", OptGroup},
    {" Age                             ", OptAge},
    {" Security Levels                 ", OptReadSec},
    {" Flag Settings                   ", OptReadFlags},
    {" # Days to Kill Messages         ", OptDaysKill},
    {" # Days to Kill Received Messages", OptRecvKill},
    {" Maximum # Messages per area     ", OptCountKill},
    {" Message Area Type (Local, Net..)", OptMessageType},
    {" Message Area STATUS (Pub,Priv..)", OptMessageStat},
    {" Additional Toggles...........\xAF>", OptEchoInfo},
};

const char* const FieldLabels[3] = {
    " Message Area to Start : ",
    " Message Area to End   : ",
    " Group Number          : ",
};

void WriteMenuLine(int Background, int16_t Line) {
  platform::SetBackground(Background);
  platform::MoveCursor(1, Line);
  platform::WriteChars(MainMenu[Line - 1].Text);
}

void WaitForAnyKey() {
  // The reason of the refusal just written stands on the empty row above
  // the pause line, cut to the row so the pause stays where it is; it still
  // goes to standard error at the end.
  const std::string Why = platform::TakeLastReason();
  if (!Why.empty() && platform::TheScreen.Col == 1) {
    const int Width = platform::TheScreen.Right - platform::TheScreen.Left;  // no wrap
    std::string Shown = platform::Utf8ToCp437(platform::EscapeControls(Why));
    if (Shown.size() > size_t(Width)) Shown.resize(size_t(Width));
    platform::WriteChars(Shown);
  }
  platform::LineEnd();
  platform::SetTextColour(14);
  platform::SetBackground(1);
  platform::WriteChars(">>>>>    Hit any Key to continue     <<<<");
  ReadMenuKey();  // an extended key leaves its scan code for the menu
  platform::SetBackground(0);
  platform::ClearWindow();
}

void DrawMainScreen(const Text& FirstAreaText, const Text& LastAreaText,
                    const Text& GroupText) {
  platform::SetTextColour(11);
  platform::SetBackground(0);
  platform::MoveCursor(50, 3);
  platform::WriteChars("--\xAF MENU MODE \xAE--");
  platform::SetTextColour(15);
  platform::SetBackground(0);
  platform::MoveCursor(8, 2);
  platform::WriteChars("SELECT OPTION FROM LIST");
  platform::LineEnd();
  platform::MoveCursor(2, 21);
  platform::SetBackground(1);
  platform::WriteChars(
      "<Arrow Keys, HOME, END> move Highlight bar, <RETURN> to Select, <ESC> to quit ");
  FramedBox(3, 7, 37, 18, 11, 1);
  platform::SetTextColour(15);
  platform::SetWindow(4, 8, 36, 17);
  for (int16_t Line = 1; Line <= 10; ++Line) {
    platform::MoveCursor(1, Line);
    platform::WriteChars(MainMenu[Line - 1].Text);
  }
  DrawParameterPanel(FirstAreaText, LastAreaText, GroupText);
}

// Moves the bar over the main menu (and into the panel) until RETURN or ESC;
// returns that key, with Drawn the line that carries the bar.
int RunMainMenuBar(Text& FirstAreaText, Text& LastAreaText, Text& GroupText, int16_t Position,
                   int16_t& Drawn) {
  int16_t Side = 1;
  platform::SetWindow(4, 8, 36, 18);  // one row more: down to the frame's bottom row
  platform::SetTextColour(15);
  int Key = 0;
  while (Key != platform::KeyReturn && Key != platform::KeyEscape) {
    Drawn = Position;
    WriteMenuLine(4, Drawn);
    Key = ReadMenuKey();
    NavigateKey(Key, Side, Position);
    if (Side == 2) {
      WriteMenuLine(1, Drawn);  // the bar leaves the menu for the panel
      EditParameterPanel(FirstAreaText, LastAreaText, GroupText, Key);
      platform::SetWindow(4, 8, 36, 18);
      Side = 1;
    }
    if (Position == 11) Position = 1;
    if (Position == 0) Position = 10;  // End gives 10 itself
    if (Position != Drawn) WriteMenuLine(1, Drawn);
  }
  return Key;
}

// The option code of the chosen line, through its submenu where it has one;
// a submenu left with ESC gives OptMenuBack.
uint16_t ChooseOption(int16_t Line, Text& ValueText) {
  uint16_t Code = MainMenu[Line - 1].Code;
  switch (Code) {
    case OptReadSec: SecuritySetMenu(Code); break;
    case OptReadFlags: FlagSettingsMenu(Code); break;
    case OptMessageType: AreaTypesMenu(ValueText, Code); break;
    case OptMessageStat: MessageStatusMenu(ValueText, Code); break;
    case OptEchoInfo:
      MoreSettingsMenu(Code);
      // the first four toggles take YES or NO; the other three no value
      if (Code >= OptEchoInfo && Code <= OptAllowDels) YesNoMenu(ValueText, Code);
      break;
    default: break;
  }
  return Code;
}

}  // namespace

void RunMenuMode(ParameterBlock& P) {
  platform::WaitForTerminalSize();  // before anything is shown in a terminal too small
  if (P.PauseBeforeMenu) WaitForAnyKey();
  DrawMainScreen(P.FirstAreaText, P.LastAreaText, P.GroupText);
  int16_t Drawn = 1;
  const int Key = RunMainMenuBar(P.FirstAreaText, P.LastAreaText, P.GroupText,
                                 int16_t(P.MenuPosition), Drawn);
  P.MenuPosition = uint16_t(Drawn);
  if (Key == platform::KeyReturn) P.OptionCode = ChooseOption(Drawn, P.ValueText);
  if (Key == platform::KeyEscape) {
    P.OptionCode = OptQuit;
    P.OptionText = MakeText("NULL");
  }
  platform::SetWindow(1, 5, 80, 25);
  platform::SetBackground(0);
  platform::ClearWindow();
}

void DrawParameterPanel(const Text& FirstAreaText, const Text& LastAreaText,
                        const Text& GroupText) {
  FramedBox(40, 9, 78, 15, 11, 2);
  platform::SetWindow(41, 10, 77, 15);
  platform::SetTextColour(14);
  platform::WriteChars("         KARVELOX Parameters         ");
  platform::SetTextColour(15);
  platform::SetWindow(41, 11, 77, 16);
  for (int Field = 1; Field <= 3; ++Field) {
    platform::MoveCursor(1, Field);
    WriteParameterField(Field, FirstAreaText, LastAreaText, GroupText);
  }
  // A field line of up to 12 characters of text fills the window's width,
  // so the note lands on the row under the group field.
  platform::WriteChars("          \"0\" = All Groups");
}

void EditParameterPanel(Text& FirstAreaText, Text& LastAreaText, Text& GroupText, int& Key) {
  Text* const Fields[3] = {&FirstAreaText, &LastAreaText, &GroupText};
  platform::SetWindow(41, 11, 78, 16);  // to the frame's column: a field line never wraps
  platform::SetTextColour(15);
  int16_t Position = 1;
  int16_t Side = 2;
  int PanelKey = 0;
  while (Side != 1 && PanelKey != platform::KeyEscape) {
    const int16_t Drawn = Position;
    platform::SetBackground(4);
    platform::MoveCursor(1, Drawn);
    WriteParameterField(Drawn, FirstAreaText, LastAreaText, GroupText);
    PanelKey = ReadMenuKey();
    NavigateKey(PanelKey, Side, Position);
    if (Position == 4) Position = 1;
    if (Position > 5) Position = 3;  // End
    if (Position == 0) Position = 3;
    if (Position != Drawn) {
      platform::SetBackground(2);
      platform::MoveCursor(1, Drawn);
      WriteParameterField(Drawn, FirstAreaText, LastAreaText, GroupText);
    }
    if (PanelKey == platform::KeyReturn) {
      platform::MoveCursor(1, Position);
      platform::SetBackground(1);
      SetCursorShape('B');
      WriteParameterField(Position, FirstAreaText, LastAreaText, GroupText);
      platform::MoveCursor(26, Position);
      ReadText(*Fields[Position - 1]);  // stored as typed; the dispatch loop converts it
      SetCursorShape('O');
    }
  }
  if (PanelKey == platform::KeyEscape) Key = platform::KeyEscape;
  DrawParameterPanel(FirstAreaText, LastAreaText, GroupText);
}

void WriteParameterField(int Field, const Text& FirstAreaText, const Text& LastAreaText,
                         const Text& GroupText) {
  if (Field < 1 || Field > 3) return;
  const Text* const Fields[3] = {&FirstAreaText, &LastAreaText, &GroupText};
  const Text& T = *Fields[Field - 1];
  platform::WriteChars(FieldLabels[Field - 1]);
  WriteText(T);
  for (int I = T.Len; I < 12; ++I) platform::WriteChar(176);
}
