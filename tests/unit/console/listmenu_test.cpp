// The key handling of the bar lists and the six small menus, drawn into the
// screen model with keys typed on plain input (one byte per key; the plain
// letters H, P, G, O, K and M act as the arrows, Home and End).
#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "testutil.h"

namespace {

constexpr uint8_t WhiteOnBlue = 0x1F, WhiteOnRed = 0x4F, YellowOnBlue = 0x1E,
                  WhiteOnCyan = 0x3F;

enum Kind { YesNo, Security, Flags, AreaTypes, Status, More };

struct MenuCase {
  Kind Menu;
  const char* Name;
  int Left, Top, Right, Bottom;     // frame
  const char* Title;                // nullptr: none
  int ItemsLeft, ItemsTop;
  std::vector<std::string> Items;
  std::vector<std::string> Chosen;  // outcome of RETURN on each item
  std::string Escaped;              // outcome of ESC
};

// "C=" option code, "V=" value text; the value starts as "keep", the code as 99.
const MenuCase Menus[] = {
    {YesNo, "YesNoMenu", 54, 17, 61, 20, nullptr, 55, 18,
     {" YES  ", " NO   "}, {"C=99 V=yes", "C=99 V=no"}, "C=75 V=keep"},
    {Security, "SecuritySetMenu", 36, 9, 51, 14, " Security Set  ", 37, 11,
     {"  Read        ", "  Write       ", "  Sysop       "},
     {"C=4 V=keep", "C=5 V=keep", "C=6 V=keep"}, "C=75 V=keep"},
    {Flags, "FlagSettingsMenu", 36, 10, 54, 16, "  Flag Settings  ", 37, 12,
     {" Read Flags      ", " Write Flags     ", " Sysop Flags     ", " All Flags       "},
     {"C=10 V=keep", "C=11 V=keep", "C=12 V=keep", "C=13 V=keep"}, "C=75 V=keep"},
    {AreaTypes, "AreaTypesMenu", 36, 14, 51, 19, "  Area Types  ", 37, 16,
     {"  Local       ", "  NetMail     ", "  EchoMail    "},
     {"C=14 V=1", "C=14 V=2", "C=14 V=3"}, "C=75 V=keep"},
    {Status, "MessageStatusMenu", 36, 15, 55, 22, "  Message Status ", 37, 17,
     {" Pvt & Pub       ", " Private (Pvt)   ", " Public  (Pub)   ", " READ Only       ",
      " NO REPLY        "},
     {"C=15 V=1", "C=15 V=2", "C=15 V=3", "C=15 V=4", "C=15 V=5"}, "C=75 V=keep"},
    {More, "MoreSettingsMenu", 36, 15, 57, 24, "   More Settings   ", 37, 17,
     {" EchoInfo Append?  ", " Combined List?    ", " File Attaches?    ",
      " Allow Deletes?    ", " Real Names Only   ", " Pick an Alias     ",
      " Handles Only      "},
     {"C=16 V=keep", "C=17 V=keep", "C=18 V=keep", "C=19 V=keep", "C=20 V=keep", "C=21 V=keep",
      "C=22 V=keep"},
     "C=75 V=keep"},
};

class ListMenus : public PlainRun {
 protected:
  // Runs the menu on the typed keys; returns its outcome.
  std::string Run(Kind Menu, const std::string& Keys) {
    Type(Keys);
    Text Value = MakeText("keep");
    uint16_t Code = 99;
    switch (Menu) {
      case YesNo: YesNoMenu(Value, Code); break;
      case Security: SecuritySetMenu(Code); break;
      case Flags: FlagSettingsMenu(Code); break;
      case AreaTypes: AreaTypesMenu(Value, Code); break;
      case Status: MessageStatusMenu(Value, Code); break;
      case More: MoreSettingsMenu(Code); break;
    }
    return "C=" + std::to_string(Code) + " V=" + std::string(View(Value));
  }

  // The bar is on item N alone.
  void ExpectBarOn(const MenuCase& M, size_t N) {
    for (size_t I = 0; I < M.Items.size(); ++I) {
      SCOPED_TRACE("item " + std::to_string(I + 1));
      const int Row = M.ItemsTop + int(I);
      EXPECT_EQ(ScreenText(M.ItemsLeft, Row, int(M.Items[I].size())), M.Items[I]);
      const uint8_t Want = I + 1 == N ? WhiteOnRed : WhiteOnBlue;
      for (int Col = 0; Col < int(M.Items[I].size()); ++Col)
        ASSERT_EQ(AttrAt(M.ItemsLeft + Col, Row), Want) << "column " << M.ItemsLeft + Col;
    }
  }

  void ExpectFrameWhole(const MenuCase& M) {
    EXPECT_EQ(ScreenText(M.Left, M.Top, 1), "\xDA");
    EXPECT_EQ(ScreenText(M.Right, M.Top, 1), "\xBF");
    EXPECT_EQ(ScreenText(M.Left, M.Bottom, 1), "\xC0");
    EXPECT_EQ(ScreenText(M.Right, M.Bottom, 1), "\xD9");
    const std::string Rule(size_t(M.Right - M.Left - 1), '\xC4');
    EXPECT_EQ(ScreenText(M.Left + 1, M.Top, M.Right - M.Left - 1), Rule);
    EXPECT_EQ(ScreenText(M.Left + 1, M.Bottom, M.Right - M.Left - 1), Rule);
    for (int Row = M.Top; Row <= M.Bottom; ++Row) {
      EXPECT_EQ(AttrAt(M.Left, Row), WhiteOnCyan) << "row " << Row;
      EXPECT_EQ(AttrAt(M.Right, Row), WhiteOnCyan) << "row " << Row;
      if (Row == M.Top || Row == M.Bottom) continue;
      EXPECT_EQ(ScreenText(M.Left, Row, 1), "\xB3") << "row " << Row;
      EXPECT_EQ(ScreenText(M.Right, Row, 1), "\xB3") << "row " << Row;
    }
  }
};

}  // namespace

TEST(NavigateKey, KeysMoveThePositionOrTheSide) {
  struct Case {
    int Key;
    int16_t Side, Position;  // after, starting from side 1, position 5
  };
  const Case Cases[] = {
      {77, 2, 5}, {75, 1, 5}, {72, 1, 4},  {80, 1, 6},  {71, 1, 1},  {79, 1, 10},
      {0, 1, 5},  {13, 1, 5}, {27, 1, 5},  {'h', 1, 5}, {'p', 1, 5}, {'m', 1, 5},
      {'A', 1, 5}, {73, 1, 5}, {81, 1, 5}, {255, 1, 5},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Key);
    int16_t Side = 1, Position = 5;
    NavigateKey(C.Key, Side, Position);
    EXPECT_EQ(Side, C.Side);
    EXPECT_EQ(Position, C.Position);
  }
  int16_t Side = 2, Position = 0;
  NavigateKey(75, Side, Position);
  EXPECT_EQ(Side, 1);
  NavigateKey(72, Side, Position);  // no bound of its own: each menu wraps
  EXPECT_EQ(Position, -1);
}

TEST_F(ListMenus, EachMenuIsDrawnWithItsFrameTitleItemsAndBar) {
  for (const MenuCase& M : Menus) {
    SCOPED_TRACE(M.Name);
    platform::ResetScreen();
    EXPECT_EQ(Run(M.Menu, "\x1b"), M.Escaped);
    ExpectFrameWhole(M);
    ExpectBarOn(M, 1);
    if (M.Title) {
      // The interior's first row: the title, cut by the frame if wider.
      const std::string Title = M.Title;
      const int Width = M.Right - M.Left - 1;
      const int Shown = std::min(int(Title.size()), Width);
      EXPECT_EQ(ScreenText(M.Left + 1, M.Top + 1, Shown), Title.substr(0, size_t(Shown)));
      for (int Col = 0; Col < int(Title.size()) && Col < Width; ++Col)
        EXPECT_EQ(AttrAt(M.Left + 1 + Col, M.Top + 1), YellowOnBlue);
      for (int Col = int(Title.size()); Col < Width; ++Col)
        EXPECT_EQ(AttrAt(M.Left + 1 + Col, M.Top + 1), WhiteOnCyan);
    }
    // Beside the items the cleared interior stays cyan.
    const int After = M.ItemsLeft + int(M.Items[0].size());
    if (After < M.Right) {
      EXPECT_EQ(AttrAt(After, M.ItemsTop), WhiteOnCyan);
    }
    // Left in the items window, in white.
    EXPECT_EQ(platform::TheScreen.Left, M.ItemsLeft);
    EXPECT_EQ(platform::TheScreen.Top, M.ItemsTop);
    EXPECT_EQ(platform::TheScreen.Attr & 0x0F, 15);
  }
}

TEST_F(ListMenus, ReturnOnEachItemGivesItsCodeAndValue) {
  for (const MenuCase& M : Menus) {
    for (size_t N = 1; N <= M.Items.size(); ++N) {
      SCOPED_TRACE(std::string(M.Name) + " item " + std::to_string(N));
      platform::ResetScreen();
      EXPECT_EQ(Run(M.Menu, std::string(N - 1, 'P') + "\r"), M.Chosen[N - 1]);
      ExpectBarOn(M, N);
      ExpectFrameWhole(M);
    }
  }
}

TEST_F(ListMenus, WrapRulesAndKeysThatDoNotMove) {
  struct Case {
    std::string Keys;
    int Item;  // 0: the last item; negative: counted from the last
  };
  const Case Cases[] = {
      {"\r", 1},                        // RETURN at once chooses item 1
      {"H\r", 0},                       // Up on the first gives the last
      {"HP\r", 1},                      // Down on the last gives the first
      {"O\r", 0},                       // End proposes 10: the last
      {"OG\r", 1},                      // Home
      {"OH\r", -1},
      {"PK\r", 2},                      // Left and Right leave the bar
      {"PM\r", 2},
      {std::string("P\0\r", 3), 2},     // the first character of an extended key
      {std::string("\0P\r", 3), 2},     // and its scan code
      {"Phpgoa \r", 2},                 // lower case and other keys do nothing
      {"PPPPPPPPPP\r", 0},              // ten downs: ten modulo the length, counted below
  };
  for (const MenuCase& M : Menus) {
    const int Count = int(M.Items.size());
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(M.Name) + " keys " + C.Keys);
      int Item = C.Item > 0 ? C.Item : Count + C.Item;
      if (C.Keys == "PPPPPPPPPP\r") Item = 10 % Count + 1;
      platform::ResetScreen();
      EXPECT_EQ(Run(M.Menu, C.Keys), M.Chosen[size_t(Item - 1)]);
      ExpectBarOn(M, size_t(Item));
    }
  }
}

TEST_F(ListMenus, EscapeAfterMovingKeepsTheValueAndGivesTheMenuBack) {
  for (const MenuCase& M : Menus) {
    SCOPED_TRACE(M.Name);
    platform::ResetScreen();
    EXPECT_EQ(Run(M.Menu, "P\x1b"), M.Escaped);
    ExpectBarOn(M, 2);
  }
}

TEST_F(ListMenus, SecurityTitleWrapsUnderTheFirstItem) {
  Run(Security, "\r");
  // The title's last blank went to the next row, where item 1 covers it.
  EXPECT_EQ(ScreenText(37, 10, 14), " Security Set ");
  EXPECT_EQ(ScreenText(51, 10, 1), "\xB3");
  EXPECT_EQ(ScreenText(37, 11, 14), "  Read        ");
}

TEST_F(ListMenus, EndOfInputChoosesTheCurrentItem) {
  // A plain key wait at end of input goes on as RETURN.
  EXPECT_EQ(Run(More, "PP"), "C=18 V=keep");
}
