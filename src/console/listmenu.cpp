// The highlight-bar list menus: the key handling every bar list shares and
// the six small menus that menu mode opens. The menus are one bar loop over
// a table of their frames, titles, item windows, texts and the option code
// each item chooses; a public menu only adds the value text of its item.
#include "console/console.h"
#include "platform/platform.h"

namespace {

struct ListMenu {
  int16_t FrameLeft, FrameTop, FrameRight, FrameBottom;
  const char* Title;  // nullptr: no title, the items start on the first row
  int16_t ItemsLeft, ItemsTop, ItemsRight, ItemsBottom;
  int16_t Count;
  const char* Items[7];
  uint16_t Codes[7];  // the option each item chooses; none: the caller's code stays
};

enum MenuKind { MenuYesNo, MenuSecurity, MenuFlags, MenuAreaTypes, MenuStatus, MenuMore };

// Every item text is one column narrower than its window, so writing it never
// wraps or scrolls. The Security Set title is one wider than its interior:
// its last blank wraps under the first item, which covers it.
const ListMenu Menus[6] = {
    {54, 17, 61, 20, nullptr, 55, 18, 61, 19, 2, {" YES  ", " NO   "}, {}},
    {36, 9, 51, 14, " Security Set  ", 37, 11, 51, 13, 3,
     {"  Read        ", "  Write       ", "  Sysop       "},
     {OptReadSec, OptWriteSec, OptSysopSec}},
    {36, 10, 54, 16, "  Flag Settings  ", 37, 12, 54, 15, 4,
     {" Read Flags      ", " Write Flags     ", " Sysop Flags     ", " All Flags       "},
     {OptReadFlags, OptWriteFlags, OptSysopFlags, OptAllFlags}},
    {36, 14, 51, 19, "  Area Types  ", 37, 16, 51, 18, 3,
     {"  Local       ", "  NetMail     ", "  EchoMail    "},
     {OptMessageType, OptMessageType, OptMessageType}},
    {36, 15, 55, 22, "  Message Status ", 37, 17, 54, 23, 5,
     {" Pvt & Pub       ", " Private (Pvt)   ", " Public  (Pub)   ", " READ Only       ",
      " NO REPLY        "},
     {OptMessageStat, OptMessageStat, OptMessageStat, OptMessageStat, OptMessageStat}},
    {36, 15, 57, 24, "   More Settings   ", 37, 17, 56, 23, 7,
     {" EchoInfo Append?  ", " Combined List?    ", " File Attaches?    ",
      " Allow Deletes?    ", " Real Names Only   ", " Pick an Alias     ",
      " Handles Only      "},
     {OptEchoInfo, OptCombined, OptFileAttach, OptAllowDels, OptRealNames, OptPickAlias,
      OptHandles}},
};

void WriteItem(const ListMenu& M, int Background, int16_t N) {
  platform::SetBackground(Background);
  platform::MoveCursor(1, N);
  platform::WriteChars(M.Items[N - 1]);
}

void DrawListMenu(const ListMenu& M) {
  FramedBox(M.FrameLeft, M.FrameTop, M.FrameRight, M.FrameBottom, 15, 3);
  if (M.Title) {
    platform::MoveCursor(1, 1);
    platform::SetTextColour(14);
    platform::SetBackground(1);
    platform::WriteChars(M.Title);
    platform::SetTextColour(15);
  }
  platform::SetWindow(M.ItemsLeft, M.ItemsTop, M.ItemsRight, M.ItemsBottom);
  for (int16_t N = 1; N <= M.Count; ++N) WriteItem(M, 1, N);
}

// End proposes 10 whatever the length; the rules apply in this order.
void WrapPosition(int16_t Count, int16_t& Position) {
  if (Position == Count + 1) Position = 1;
  if (Position == 0) Position = Count;
  if (Position > Count + 1) Position = Count;
}

// Draws the menu and moves the bar until RETURN or ESC. True for RETURN,
// with the chosen item in Position and its option code in OptionCode; ESC
// sets OptionCode to OptMenuBack. The box stays on screen with the bar on
// the current item.
bool RunListMenu(MenuKind Kind, int16_t& Position, uint16_t& OptionCode) {
  const ListMenu& M = Menus[Kind];
  DrawListMenu(M);
  int16_t Side = 1;  // only menu mode acts on it
  Position = 1;
  int Key = 0;
  while (Key != platform::KeyReturn && Key != platform::KeyEscape) {
    const int16_t Drawn = Position;
    WriteItem(M, 4, Drawn);
    Key = ReadMenuKey();
    NavigateKey(Key, Side, Position);
    WrapPosition(M.Count, Position);
    // At most two lines per key: the old one only when the bar moved.
    if (Position != Drawn) WriteItem(M, 1, Drawn);
  }
  if (Key == platform::KeyEscape) {
    OptionCode = OptMenuBack;
    return false;
  }
  if (M.Codes[Position - 1] != OptNone) OptionCode = M.Codes[Position - 1];
  return true;
}

}  // namespace

int ReadMenuKey() {
  platform::WaitForTerminalSize();
  return platform::ReadKey();
}

void NavigateKey(int Key, int16_t& Side, int16_t& Position) {
  switch (Key) {
    case platform::KeyRight: Side = 2; break;
    case platform::KeyLeft: Side = 1; break;
    case platform::KeyUp: Position = int16_t(Position - 1); break;
    case platform::KeyDown: Position = int16_t(Position + 1); break;
    case platform::KeyHome: Position = 1; break;
    case platform::KeyEnd: Position = 10; break;  // whatever the list's length
    default: break;
  }
}

void YesNoMenu(Text& ValueText, uint16_t& OptionCode) {
  int16_t Position = 1;
  if (RunListMenu(MenuYesNo, Position, OptionCode))
    ValueText = MakeText(Position == 1 ? "yes" : "no");
}

void SecuritySetMenu(uint16_t& OptionCode) {
  int16_t Position = 1;
  RunListMenu(MenuSecurity, Position, OptionCode);
}

void FlagSettingsMenu(uint16_t& OptionCode) {
  int16_t Position = 1;
  RunListMenu(MenuFlags, Position, OptionCode);
}

void MoreSettingsMenu(uint16_t& OptionCode) {
  int16_t Position = 1;
  RunListMenu(MenuMore, Position, OptionCode);
}

void AreaTypesMenu(Text& ValueText, uint16_t& OptionCode) {
  int16_t Position = 1;
  if (RunListMenu(MenuAreaTypes, Position, OptionCode)) ValueText = NumberToText(Position);
}

void MessageStatusMenu(Text& ValueText, uint16_t& OptionCode) {
  int16_t Position = 1;
  if (RunListMenu(MenuStatus, Position, OptionCode)) ValueText = NumberToText(Position);
}
