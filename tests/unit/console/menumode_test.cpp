// Menu mode: the main menu, the parameter panel and the pause, drawn into
// the screen model. Whole runs take their keys from typed plain input; the
// screen as it stands while a key is awaited is read from a session that
// runs menu mode on a thread and hands it one key at a time.
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "testutil.h"

namespace {

constexpr uint8_t WhiteOnBlue = 0x1F, WhiteOnRed = 0x4F, CyanOnBlue = 0x1B,
                  CyanOnGreen = 0x2B, YellowOnGreen = 0x2E, WhiteOnGreen = 0x2F,
                  YellowOnBlue = 0x1E;

const char* const MenuLines[10] = {
    " Group                           ", " Age                             ",
    " Security Levels                 ", " Flag Settings                   ",
    " # Days to Kill Messages         ", " # Days to Kill Received Messages",
    " Maximum # Messages per area     ", " Message Area Type (Local, Net..)",
    " Message Area STATUS (Pub,Priv..)", " Additional Toggles...........\xAF>",
};

const std::string Fill12(12, '\xB0');

// The menu-mode state as the dispatch loop hands it over, in the parameter
// block's fields under short names.
struct MenuState {
  Text Option = MakeText("MENU\\");
  uint16_t Code = 0;
  bool Pause = false;
  Text First = MakeText("1"), Last = MakeText("50"), Group = MakeText("0");
  Text Value = MakeText(""), Second = MakeText("ON");
  uint16_t Position = 1;  // the main menu's line with the bar
  void Run() {
    ParameterBlock P;
    ResetParameterBlock(P);
    P.OptionText = Option, P.OptionCode = Code, P.PauseBeforeMenu = Pause;
    P.FirstAreaText = First, P.LastAreaText = Last, P.GroupText = Group;
    P.ValueText = Value, P.SecondValueText = Second, P.MenuPosition = Position;
    RunMenuMode(P);
    Option = P.OptionText, Code = P.OptionCode, Pause = P.PauseBeforeMenu;
    First = P.FirstAreaText, Last = P.LastAreaText, Group = P.GroupText;
    Value = P.ValueText, Second = P.SecondValueText, Position = P.MenuPosition;
  }
};

class MenuMode : public PlainRun {
 protected:
  void SetUp() override {
    PlainRun::SetUp();
    DrawBanner();  // the work window below it, as on entry in a real run
  }
  // Runs menu mode on the typed keys; returns "code value".
  std::string Run(const std::string& Keys, uint16_t Position = 1, bool Pause = false) {
    Type(Keys);
    S = MenuState{};
    S.Position = Position;
    S.Pause = Pause;
    S.Run();
    return std::to_string(S.Code) + " " + std::string(View(S.Value));
  }
  MenuState S;
};

// Menu mode on a thread; each Press hands it keys and returns once it waits
// for the next one (blocked reading an empty pipe), so the screen can be
// read in between.
class MenuSession : public MenuMode {
 protected:
  void Start(bool Pause = false) {
    ASSERT_EQ(pipe(Fds), 0);
    platform::InputFd = Fds[0];
    S = MenuState{};
    S.Pause = Pause;
    Worker = std::thread([this] {
      Tid = pid_t(syscall(SYS_gettid));
      S.Run();
      Done = true;
    });
    WaitForKeyRead();
  }
  void Press(const std::string& Keys) {
    ASSERT_EQ(write(Fds[1], Keys.data(), Keys.size()), ssize_t(Keys.size()));
    WaitForKeyRead();
  }
  // The last keys, then end of input (every key wait after it is RETURN);
  // returns when menu mode has.
  void Finish(const std::string& Keys = "") {
    ASSERT_EQ(write(Fds[1], Keys.data(), Keys.size()), ssize_t(Keys.size()));
    close(Fds[1]);
    Fds[1] = -1;
    Worker.join();
  }
  void TearDown() override {
    if (Fds[1] >= 0) Finish();
    close(Fds[0]);
    MenuMode::TearDown();
  }

 private:
  bool BlockedOnInput() {
    int Waiting = 0;
    if (ioctl(Fds[0], FIONREAD, &Waiting) != 0 || Waiting != 0) return false;
    const std::string Task = "/proc/self/task/" + std::to_string(Tid);
    std::ifstream Stat(Task + "/stat");
    std::string Line;
    std::getline(Stat, Line);
    const size_t Paren = Line.rfind(')');
    if (Paren == std::string::npos || Line.compare(Paren, 4, ") S ") != 0) return false;
    std::ifstream Call(Task + "/syscall");
    long Number = -1;
    std::string Fd;
    Call >> Number >> Fd;
    char Want[32];
    std::snprintf(Want, sizeof Want, "0x%x", unsigned(Fds[0]));
    return Number == SYS_read && Fd == Want;
  }
  void WaitForKeyRead() {
    while (Tid == 0) std::this_thread::yield();
    while (!Done && !BlockedOnInput()) std::this_thread::yield();
    ASSERT_FALSE(Done) << "menu mode ended instead of waiting for a key";
  }
  int Fds[2] = {-1, -1};
  std::thread Worker;
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Done{false};
};

void ExpectMainMenuBarOn(int Line) {
  for (int N = 1; N <= 10; ++N) {
    SCOPED_TRACE("menu line " + std::to_string(N));
    EXPECT_EQ(ScreenText(4, 7 + N, int(std::string(MenuLines[N - 1]).size())), MenuLines[N - 1]);
    ExpectAttr(4, 7 + N, int(std::string(MenuLines[N - 1]).size()),
               N == Line ? WhiteOnRed : WhiteOnBlue);
  }
}

void ExpectPanel(const std::string& First, const std::string& Last, const std::string& Group,
                 int BarField) {
  EXPECT_EQ(ScreenText(40, 9, 1), "\xDA");
  EXPECT_EQ(ScreenText(78, 9, 1), "\xBF");
  EXPECT_EQ(ScreenText(40, 15, 1), "\xC0");
  EXPECT_EQ(ScreenText(78, 15, 1), "\xD9");
  ExpectAttr(40, 9, 39, CyanOnGreen);
  ExpectAttr(40, 15, 39, CyanOnGreen);
  EXPECT_EQ(ScreenText(41, 10, 37), "         KARVELOX Parameters         ");
  ExpectAttr(41, 10, 37, YellowOnGreen);
  const std::string Texts[3] = {First, Last, Group};
  const char* const Labels[3] = {" Message Area to Start : ", " Message Area to End   : ",
                                 " Group Number          : "};
  for (int F = 0; F < 3; ++F) {
    SCOPED_TRACE("field " + std::to_string(F + 1));
    const std::string Line = Labels[F] + Texts[F] + Fill12.substr(Texts[F].size());
    EXPECT_EQ(ScreenText(41, 11 + F, 37), Line);
    ExpectAttr(41, 11 + F, 37, F + 1 == BarField ? WhiteOnRed : WhiteOnGreen);
  }
  const std::string Note = "          \"0\" = All Groups";
  ASSERT_EQ(Note.size(), 26u);
  EXPECT_EQ(ScreenText(41, 14, 37), Note + std::string(11, ' '));
  ExpectAttr(41, 14, 26, WhiteOnGreen);
  ExpectAttr(67, 14, 11, CyanOnGreen);
}

}  // namespace

TEST_F(MenuSession, ScreenWithMenuPanelAndKeyHelp) {
  Start();
  EXPECT_EQ(ScreenText(8, 6, 23), "SELECT OPTION FROM LIST");
  ExpectAttr(8, 6, 23, 0x0F);
  EXPECT_EQ(ScreenText(50, 7, 17), "--\xAF MENU MODE \xAE--");
  ExpectAttr(50, 7, 17, 0x0B);
  const std::string Help =
      "<Arrow Keys, HOME, END> move Highlight bar, <RETURN> to Select, <ESC> to quit ";
  ASSERT_EQ(Help.size(), 78u);
  EXPECT_EQ(ScreenText(2, 25, 78), Help);
  ExpectAttr(2, 25, 78, WhiteOnBlue);
  EXPECT_EQ(AttrAt(80, 25) & 0xF0, 0x00);
  // The main menu's frame, light cyan on blue, over columns 3-37, rows 7-18.
  EXPECT_EQ(ScreenText(3, 7, 35), "\xDA" + std::string(33, '\xC4') + "\xBF");
  EXPECT_EQ(ScreenText(3, 18, 35), "\xC0" + std::string(33, '\xC4') + "\xD9");
  ExpectAttr(3, 7, 35, CyanOnBlue);
  for (int Row = 8; Row <= 17; ++Row) {
    EXPECT_EQ(ScreenText(3, Row, 1), "\xB3");
    EXPECT_EQ(ScreenText(37, Row, 1), "\xB3");
  }
  ExpectMainMenuBarOn(1);
  EXPECT_EQ(ScreenText(36, 17, 1), " ");  // line 10 is one shorter than the menu
  EXPECT_EQ(AttrAt(36, 17), CyanOnBlue);
  ExpectPanel("1", "50", "0", 0);
  // The banner above is untouched.
  EXPECT_EQ(ScreenText(2, 2, 14), "      KARVELOX");
  Finish("\x1b");
  EXPECT_EQ(S.Code, 30);
  EXPECT_TRUE(SameText(S.Option, "NULL"));
  // The work window is cleared for what follows.
  for (int Row = 5; Row <= 25; ++Row) EXPECT_EQ(ScreenText(1, Row, 80), std::string(80, ' '));
  EXPECT_EQ(platform::TheScreen.Top, 5);
  EXPECT_EQ(platform::TheScreen.Left, 1);
}

TEST_F(MenuSession, BarMovesWrapsAndReturnsToTheLineChosenLast) {
  Start();
  const struct {
    std::string Keys;
    int Line;
  } Steps[] = {{"P", 2},  {"H", 1}, {"H", 10}, {"P", 1},  {"O", 10},
               {"G", 1},  {"K", 1}, {"h", 1},  {std::string("\0", 1), 1}, {"PPPP", 5}};
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Keys);
    Press(Step.Keys);
    ExpectMainMenuBarOn(Step.Line);
  }
  Finish("\r");  // line 5: no submenu
  EXPECT_EQ(S.Code, 7);
  EXPECT_EQ(S.Position, 5);
}

TEST_F(MenuSession, PanelTakesTheBarAndEditsAField) {
  Start();
  Press("M");  // Right arrow: into the panel, the menu line loses the bar
  ExpectMainMenuBarOn(0);
  ExpectPanel("1", "50", "0", 1);
  Press("H");  // Up on the first field gives the group field
  ExpectPanel("1", "50", "0", 3);
  Press("P");  // Down on the group field gives the first
  ExpectPanel("1", "50", "0", 1);
  Press("O");
  ExpectPanel("1", "50", "0", 3);
  Press("G");
  Press("P");
  Press("\r");  // the field turns white on blue, the block cursor in column 26
  EXPECT_EQ(ScreenText(41, 12, 37), " Message Area to End   : 50" + Fill12.substr(2));
  ExpectAttr(41, 12, 37, WhiteOnBlue);
  EXPECT_EQ(platform::TheScreen.CursorStart, 0);
  EXPECT_EQ(platform::TheScreen.CursorEnd, 7);
  EXPECT_EQ(platform::TheScreen.Left, 41);
  EXPECT_EQ(platform::TheScreen.Right, 78);
  EXPECT_EQ(platform::TheScreen.Col, 26);
  EXPECT_EQ(platform::TheScreen.Row, 2);
  Press("120\n");
  ExpectPanel("1", "120", "0", 2);
  EXPECT_EQ(platform::TheScreen.CursorStart, 10);  // off again
  EXPECT_EQ(platform::TheScreen.CursorEnd, 0);
  Press("M");  // Right arrow in the panel does nothing visible
  ExpectPanel("1", "120", "0", 2);
  Press("K");  // Left arrow: the panel without a bar, the bar back on the menu
  ExpectPanel("1", "120", "0", 0);
  ExpectMainMenuBarOn(1);
  Finish("P\r");
  EXPECT_EQ(S.Code, 3);
  EXPECT_EQ(std::string(View(S.Last)), "120");
}

TEST_F(MenuSession, PauseLineAfterAReport) {
  platform::MoveCursor(1, 17);  // where a report leaves the cursor
  Start(true);
  EXPECT_EQ(ScreenText(1, 22, 41), ">>>>>    Hit any Key to continue     <<<<");
  ExpectAttr(1, 22, 41, YellowOnBlue);
  Press(std::string("\0", 1));  // an extended key: its scan code reaches the menu
  EXPECT_EQ(ScreenText(1, 22, 41), std::string(41, ' '));
  ExpectMainMenuBarOn(1);
  Press("P");
  ExpectMainMenuBarOn(2);
  Finish("\x1b");
  EXPECT_EQ(S.Code, 30);
}

TEST_F(MenuSession, SubmenuOpensOverTheMenuAndPanel) {
  Start();
  Press("PP\r");  // Security Levels
  EXPECT_EQ(ScreenText(37, 10, 14), " Security Set ");
  EXPECT_EQ(ScreenText(37, 11, 14), "  Read        ");
  ExpectAttr(37, 11, 14, WhiteOnRed);
  // The menu line keeps its bar under the box, which covers its last column.
  EXPECT_EQ(ScreenText(4, 10, 32), std::string(MenuLines[2]).substr(0, 32));
  ExpectAttr(4, 10, 32, WhiteOnRed);
  EXPECT_EQ(ScreenText(36, 10, 1), "\xB3");
  Finish("\x1b");
  EXPECT_EQ(S.Code, 75);
}

TEST_F(MenuMode, ChoicesGiveTheirOptionCodes) {
  struct Case {
    const char* Keys;
    const char* Outcome;  // option code and value text
    int Line;             // the line left under the bar
  };
  const Case Cases[] = {
      {"\r", "2 ", 1},
      {"P\r", "3 ", 2},
      {"PP\r\r", "4 ", 3},
      {"PP\rP\r", "5 ", 3},
      {"PP\rH\r", "6 ", 3},
      {"PP\r\x1b", "75 ", 3},
      {"PPP\r\r", "10 ", 4},
      {"PPP\rPPP\r", "13 ", 4},
      {"PPP\r\x1b", "75 ", 4},
      {"PPPP\r", "7 ", 5},
      {"PPPPP\r", "8 ", 6},
      {"HHHH\r", "9 ", 7},
      {"HHH\r\r", "14 1", 8},
      {"HHH\rPP\r", "14 3", 8},
      {"HHH\r\x1b", "75 ", 8},
      {"HH\rPPPP\r", "15 5", 9},
      {"HH\rP\r", "15 2", 9},
      {"HH\r\x1b", "75 ", 9},
      {"O\r\r\r", "16 yes", 10},
      {"O\rP\rP\r", "17 no", 10},
      {"O\rPPP\rP\r", "19 no", 10},     // allow deletes, NO
      {"O\rPPPP\r", "20 ", 10},         // no YES/NO for the last three
      {"O\rPPPPP\r", "21 ", 10},
      {"O\rPPPPPP\r", "22 ", 10},
      {"O\r\r\x1b", "75 ", 10},         // ESC in the YES/NO menu
      {"O\r\x1b", "75 ", 10},
      {"H\r\x1b", "75 ", 10},
      {"\x1b", "30 ", 1},
      {"PM\x1b", "30 ", 2},             // ESC in the panel ends menu mode too
      {"PMK\r", "3 ", 2},               // back from the panel to the same line
      {"K\r", "2 ", 1},
      {"m\r", "2 ", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Keys);
    EXPECT_EQ(Run(C.Keys), C.Outcome);
    EXPECT_EQ(S.Position, C.Line);
    EXPECT_TRUE(SameText(S.Option, std::string(C.Outcome).substr(0, 3) == "30 " ? "NULL"
                                                                                 : "MENU\\"));
    EXPECT_TRUE(SameText(S.Second, "ON"));  // never touched
  }
}

TEST_F(MenuMode, BarStartsOnTheLineChosenLast) {
  EXPECT_EQ(Run("\r", 5), "7 ");
  EXPECT_EQ(Run("P\r", 10), "2 ");  // Down on line 10 gives line 1
  EXPECT_EQ(S.Position, 1);
  EXPECT_EQ(Run("H\r\r\r", 1), "16 yes");  // Up on line 1 gives line 10
  EXPECT_EQ(S.Position, 10);
}

TEST_F(MenuMode, PauseConsumesOneKey) {
  EXPECT_EQ(Run("xP\r", 1, true), "3 ");
  EXPECT_EQ(Run("P\r", 1, true), "2 ");  // the key at the pause does not move the bar
  EXPECT_EQ(Run(std::string("\0P\r", 3), 1, true), "3 ");
  EXPECT_EQ(Run(std::string("\0M\x1b", 3), 1, true), "30 ");  // Right arrow at the pause
}

TEST_F(MenuMode, PanelEditingKeys) {
  struct Case {
    std::string Keys;
    const char *First, *Last, *Group;
    bool Escaped;
  };
  const Case Cases[] = {
      {"\r7\nK", "7", "50", "0", false},
      {"P\r20\nK", "1", "20", "0", false},
      {"H\r3\nK", "1", "50", "3", false},        // Up on the first field: the group
      {"PPP\r5\nK", "5", "50", "0", false},      // Down on the group: the first
      {"O\r-1\nK", "1", "50", "-1", false},      // End: the group
      {"OG\r9\nK", "9", "50", "0", false},       // Home
      {"\r\nK", "", "50", "0", false},           // RETURN alone empties the field
      {"\r x7 \nK", " x7 ", "50", "0", false},   // stored as typed
      {"\r4\nP\r8\nK", "4", "8", "0", false},
      {"P\x1b", "1", "50", "0", true},
      {"\r4\n\x1b", "4", "50", "0", true},
      {"MK", "1", "50", "0", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Keys);
    Type(C.Keys);
    Text First = MakeText("1"), Last = MakeText("50"), Group = MakeText("0");
    int Key = 77;
    EditParameterPanel(First, Last, Group, Key);
    EXPECT_EQ(View(First), C.First);
    EXPECT_EQ(View(Last), C.Last);
    EXPECT_EQ(View(Group), C.Group);
    EXPECT_EQ(Key, C.Escaped ? 27 : 77);
  }
}

TEST_F(MenuMode, PanelIsRedrawnWithoutBarAfterEditing) {
  Type("\r\nK");
  Text First = MakeText("1"), Last = MakeText("50"), Group = MakeText("0");
  int Key = 77;
  EditParameterPanel(First, Last, Group, Key);
  ExpectPanel("", "50", "0", 0);  // an empty field shows twelve fill characters
}

TEST_F(MenuMode, ParameterFieldsAndTheirFill) {
  struct Case {
    int Field;
    const char* Text;
    std::string Line;
  };
  const Case Cases[] = {
      {1, "7", " Message Area to Start : 7" + Fill12.substr(1)},
      {2, "", " Message Area to End   : " + Fill12},
      {3, "123456789012", " Group Number          : 123456789012"},
      {3, "1234567890123", " Group Number          : 1234567890123"},  // whole, no fill
      {0, "7", ""},
      {4, "7", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Field);
    platform::ResetScreen();
    const Text T = MakeText(C.Text);
    WriteParameterField(C.Field, T, T, T);
    EXPECT_EQ(ScreenText(1, 1, 80), C.Line + std::string(80 - C.Line.size(), ' '));
  }
}
