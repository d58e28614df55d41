// The renderer without a terminal: what it would send for a screen, given
// a terminal type from terminfo. Sequences below are those of xterm.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/internal.h"
#include "testutil.h"

namespace {

class Renderer : public PlainRun {
 protected:
  void SetUp() override {
    PlainRun::SetUp();
    SaveColour = platform::UseColour;
    SaveUtf8 = platform::Utf8Locale;
  }
  void TearDown() override {
    platform::UseColour = SaveColour;
    platform::Utf8Locale = SaveUtf8;
    PlainRun::TearDown();
  }
  // A terminal that has just been cleared and shown the blank screen once.
  bool Start(const char* Term, int Rows = 25, bool Colour = true, bool Utf8 = true,
             int Cols = 80) {
    if (!platform::LoadTerminalType(Term, Rows, Cols)) return false;
    platform::UseColour = Colour;
    platform::Utf8Locale = Utf8;
    std::string Ignored;
    platform::RenderToText(Ignored);
    return true;
  }
  std::string Sent() {
    std::string Out;
    platform::RenderToText(Out);
    return Out;
  }
  static bool Has(const std::string& Out, const std::string& Part) {
    return Out.find(Part) != std::string::npos;
  }
  // The output without its colour changes (CSI ... m), to check positions.
  static std::string WithoutSgr(const std::string& Out) {
    std::string Left;
    for (size_t I = 0; I < Out.size(); ++I) {
      size_t End = Out.find_first_not_of("0123456789;", I + 2);
      if (Out.compare(I, 2, "\x1b[") == 0 && End != std::string::npos && Out[End] == 'm') {
        I = End;
        continue;
      }
      Left += Out[I];
    }
    return Left;
  }
  // The text the terminal would show, escape sequences left out (CSI, and
  // the ESC ( B of a character set), to count the cells sent.
  static std::string TextOnly(const std::string& Out) {
    std::string Left;
    for (size_t I = 0; I < Out.size(); ++I) {
      if (Out[I] != '\x1b') {
        Left += Out[I];
      } else if (I + 1 < Out.size() && Out[I + 1] == '[') {
        I += 2;
        while (I < Out.size() && (Out[I] < 0x40 || Out[I] > 0x7E)) ++I;
      } else {
        I += 2;
      }
    }
    return Left;
  }
  // Every cell of the screen a letter of its own place, as the renderer
  // sends them: row by row, left to right.
  static std::string FillScreen() {
    std::string All;
    platform::Screen& S = platform::TheScreen;
    for (int Row = 1; Row <= S.Rows; ++Row)
      for (int Col = 1; Col <= S.Cols; ++Col) {
        const char Ch = char('A' + (Row * 7 + Col) % 26);
        platform::CellAt(S, Col, Row) = platform::Cell{uint8_t(Ch), 0x07};
        All += Ch;
      }
    return All;
  }
  // Writes text at a screen position in the given colours.
  static void Put(int Col, int Row, const std::string& Text, int Fg = 7, int Bg = 0) {
    platform::SetWindow(1, 1, platform::TheScreen.Cols, platform::TheScreen.Rows);
    platform::SetTextColour(Fg);
    platform::SetBackground(Bg);
    platform::MoveCursor(Col, Row);
    platform::WriteChars(Text);
  }
  bool SaveColour = true, SaveUtf8 = true;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body itself.
#define START_OR_SKIP(...) \
  if (!Start(__VA_ARGS__)) GTEST_SKIP() << "terminfo lacks this terminal type"

TEST_F(Renderer, UnchangedScreenSendsNothing) {
  START_OR_SKIP("xterm-256color");
  Put(1, 1, "Hello", 14, 1);
  EXPECT_FALSE(Sent().empty());
  EXPECT_EQ(Sent(), "");
}

TEST_F(Renderer, OneChangedCellSendsLittle) {
  START_OR_SKIP("xterm-256color");
  // 79 columns, not 80: filling the last cell of row 25 would scroll the screen.
  for (int Row = 1; Row <= 25; ++Row) Put(1, Row, std::string(79, 'x'), 15, 1);
  Sent();
  Put(40, 12, "Y", 15, 1);
  const std::string Out = Sent();
  EXPECT_TRUE(Has(Out, "\x1b[12;40HY")) << Out;
  // The move takes 8 bytes and the Y one, so 15 are left over, far too few to send the row again.
  EXPECT_LE(Out.size(), 24u) << Out;  // cup, the cell, cup back to the cursor
}

TEST_F(Renderer, CursorMovesOnlyWhereCellsAreSkipped) {
  START_OR_SKIP("xterm-256color");
  Put(1, 3, "abc");
  Put(10, 3, "d");
  const std::string Out = Sent();
  EXPECT_TRUE(Has(Out, "\x1b[3;1H")) << Out;
  // Printing abc leaves the terminal's cursor at column 4. Columns 4 to 9 did not change, so a
  // move to 10 is needed, while b and c need none.
  EXPECT_TRUE(Has(Out, "abc\x1b[3;10Hd")) << Out;
  EXPECT_FALSE(Has(Out, "\x1b[3;2H")) << Out;
}

TEST_F(Renderer, ColoursMapFromPcToAnsi) {
  struct Case {
    const char* Term;
    int Fg, Bg;
    const char* Fore;  // expected setaf (and bold)
    const char* Back;
  };
  // PC and ANSI colours swap the red and blue bits, so blue 1 becomes 4 and is sent as 44. Yellow
  // 14 is 8 + 6; the 6 becomes 3, which gives 93, or bold and 33 where there are only 8 colours.
  // The xterm pair has two rows because each row can look for one foreground string.
  const Case Cases[] = {
      {"xterm-256color", 14, 1, "\x1b[93m", "\x1b[44m"},   // yellow on blue: the banner
      {"xterm-256color", 15, 4, "\x1b[97m", "\x1b[41m"},   // white on red: the bar
      {"xterm-256color", 11, 3, "\x1b[96m", "\x1b[46m"},   // light cyan on cyan
      {"xterm-256color", 10, 5, "\x1b[92m", "\x1b[45m"},   // light green on magenta
      {"xterm-256color", 1, 2, "\x1b[34m", "\x1b[42m"},    // blue on green
      {"xterm", 14, 1, "\x1b[1m", "\x1b[44m"},             // 8 colours: bright is bold
      {"xterm", 14, 1, "\x1b[33m", "\x1b[44m"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Term) + " " + std::to_string(C.Fg) + "/" + std::to_string(C.Bg));
    // Without this, the A of the last round would be part of the first, ignored rendering, and
    // writing it again in the same colours would send nothing.
    platform::ResetScreen();
    if (!Start(C.Term)) GTEST_SKIP() << "terminfo lacks " << C.Term;
    Put(5, 5, "A", C.Fg, C.Bg);
    const std::string Out = Sent();
    EXPECT_TRUE(Has(Out, C.Fore)) << Out;
    EXPECT_TRUE(Has(Out, C.Back)) << Out;
  }
}

TEST_F(Renderer, UnchangedColoursAreNotSentAgain) {
  START_OR_SKIP("xterm-256color");
  Put(1, 1, "ab", 14, 1);
  Put(1, 2, "cd", 14, 1);
  const std::string Out = Sent();
  size_t Count = 0;
  for (size_t At = Out.find("\x1b[44m"); At != std::string::npos; At = Out.find("\x1b[44m", At + 1))
    ++Count;
  // The move to row 2 must not make the renderer forget which colours the terminal already has.
  EXPECT_EQ(Count, 1u) << Out;
}

TEST_F(Renderer, BoldIsEndedBeforeNormalText) {
  START_OR_SKIP("xterm");
  Put(1, 1, "B", 14, 1);
  Put(2, 1, "n", 7, 1);
  const std::string Out = Sent();
  const size_t Bold = Out.find("\x1b[1m"), Reset = Out.find("\x1b[m", Bold);
  ASSERT_NE(Bold, std::string::npos) << Out;
  ASSERT_NE(Reset, std::string::npos) << Out;
  // The order has to be bold, reset, n. The reset also drops the background, so it must be set
  // again even though both cells share it.
  EXPECT_LT(Reset, Out.find('n', Bold)) << Out;
  EXPECT_TRUE(Has(Out.substr(Reset), "\x1b[44m")) << Out;  // background set again after sgr0
}

TEST_F(Renderer, WithoutColourTheBarIsReverse) {
  START_OR_SKIP("xterm-256color", 25, false);
  Put(1, 1, "banner", 14, 1);
  std::string Out = Sent();
  // These are prefixes of the foreground, background and bright colour sequences. A cursor move to
  // row 3, 4 or 9 would match them too, so the text stays on row 1.
  EXPECT_FALSE(Has(Out, "\x1b[3")) << Out;
  EXPECT_FALSE(Has(Out, "\x1b[4")) << Out;
  EXPECT_FALSE(Has(Out, "\x1b[9")) << Out;
  EXPECT_FALSE(Has(Out, "\x1b[7m")) << Out;
  // Without colour, background 4 is shown in reverse and background 1 is not, as the banner above
  // and the next step show.
  Put(1, 2, "bar", 15, 4);
  Out = Sent();
  EXPECT_TRUE(Has(Out, "\x1b[7mbar")) << Out;
  Put(1, 2, "bar", 15, 1);  // the bar moves away: reverse ends
  Out = Sent();
  EXPECT_TRUE(Has(Out, "\x1b[mbar")) << Out;
}

TEST_F(Renderer, ColourOnlyChangesCountAsNothingWithoutColour) {
  START_OR_SKIP("xterm-256color", 25, false);
  Put(1, 1, "same", 14, 1);
  Sent();
  // Both colour pairs look alike without colour, so cells must be compared by what the terminal
  // would show, not by their attributes.
  Put(1, 1, "same", 11, 3);
  EXPECT_EQ(Sent(), "");
}

TEST_F(Renderer, GlyphsInUtf8) {
  START_OR_SKIP("xterm-256color");
  Put(1, 1, "\xda\xc4\xbf\xb0\x82\x01");
  const std::string Out = Sent();
  // The glyphs must follow each other without a cursor move, so one of three bytes still counts as
  // one column. Code 1 becomes a face and is not sent as a control byte.
  EXPECT_TRUE(Has(Out, "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x96\x91\xc3\xa9\xe2\x98\xba")) << Out;
}

TEST_F(Renderer, GlyphsWithoutUtf8UseLineDrawing) {
  struct Case {
    const char* Term;
    const char* Frame;   // ┌─┐ │ ░ and back to text
  };
  // Between the two switching sequences, letters stand for lines: l, q, k and x draw the frame and
  // a the shade. The accented letter and the face have no such letter and become '?', and the NUL
  // becomes a space. The first x is therefore a line and the last one text.
  const Case Cases[] = {{"vt100", "\x0elqkxa\x0f?? x"}, {"xterm-256color", "\x1b(0lqkxa\x1b(B?? x"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Term);
    platform::ResetScreen();
    if (!Start(C.Term, 25, false, false)) GTEST_SKIP() << "terminfo lacks " << C.Term;
    // The length is given because the NUL would otherwise end the string before the final x.
    Put(1, 1, std::string("\xda\xc4\xbf\xb3\xb0\x82\x01\0x", 9));
    const std::string Out = Sent();
    EXPECT_TRUE(Has(Out, C.Frame)) << Out;
    for (char Ch : Out) EXPECT_LT(uint8_t(Ch), 128) << Out;  // nothing above 127 reaches the terminal
    EXPECT_FALSE(Has(Out, "$<")) << Out;                     // nor terminfo padding
  }
}

TEST_F(Renderer, DoubleFramesDrawAsSingleLines) {
  START_OR_SKIP("vt100", 25, false, false);
  Put(1, 1, "\xc9\xcd\xbb\xba\xc8\xbc\xce");
  EXPECT_TRUE(Has(Sent(), "\x0elqkxmjn")) << "double lines";
}

TEST_F(Renderer, TwentyFourRowsShowScreenRowsTwoToTwentyFive) {
  START_OR_SKIP("xterm-256color", 24);
  Put(1, 1, "TOP");
  Put(3, 2, "SECOND");
  Put(1, 25, "LAST");
  const std::string Out = Sent();
  EXPECT_FALSE(Has(Out, "TOP")) << Out;
  // Screen row 1 is left out and the others move up by one, so row 2 is sent to terminal row 1 and
  // row 25 to row 24. Colour changes are removed first because they may stand between the move and
  // the text.
  EXPECT_TRUE(Has(WithoutSgr(Out), "\x1b[1;3HSECOND")) << Out;
  EXPECT_TRUE(Has(WithoutSgr(Out), "\x1b[24;1HLAST")) << Out;
}

TEST_F(Renderer, LargerScreenSendsEveryCellOnceThenOnlyTheChange) {
  platform::SizeScreen(43, 132);
  START_OR_SKIP("xterm-256color", 43, true, true, 132);
  const std::string All = FillScreen();
  std::string Out = Sent();
  EXPECT_EQ(TextOnly(Out), All);
  EXPECT_FALSE(Has(Out, "\x1b[2J")) << "no clear for a screen of the size shown";
  EXPECT_EQ(Sent(), "");
  platform::CellAt(platform::TheScreen, 120, 40).Ch = '#';
  Out = Sent();
  EXPECT_TRUE(Has(Out, "\x1b[40;120H#")) << Out;
  EXPECT_LE(Out.size(), 24u) << Out;  // cup, the cell, cup back to the cursor
  platform::CellAt(platform::TheScreen, 132, 43).Ch = '$';  // the last cell (xterm has xenl)
  EXPECT_TRUE(Has(Sent(), "\x1b[43;132H$"));
}

// A screen of another size than the one shown is drawn again in full, as
// after a resize: the clear, then every cell that is not blank.
TEST_F(Renderer, AnotherScreenSizeRedrawsInFull) {
  struct Case {
    int FromRows, FromCols, ToRows, ToCols;
    bool Redraws;
  };
  const Case Cases[] = {{25, 80, 43, 132, true},  {43, 132, 25, 80, true},
                        {43, 132, 43, 100, true}, {43, 132, 60, 200, true},
                        {43, 132, 43, 132, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.FromRows) + "x" + std::to_string(C.FromCols) + " to " +
                 std::to_string(C.ToRows) + "x" + std::to_string(C.ToCols));
    platform::SizeScreen(C.FromRows, C.FromCols);
    if (!Start("xterm-256color", 43, true, true, 132)) GTEST_SKIP() << "terminfo lacks xterm-256color";
    FillScreen();
    Sent();
    platform::SizeScreen(C.ToRows, C.ToCols);
    FillScreen();
    const std::string Out = Sent();
    EXPECT_EQ(Has(Out, "\x1b[H\x1b[2J"), C.Redraws) << Out;
    // Each cell the terminal can show, once: the shown letters stay where
    // the screen is as large as before.
    const int Rows = C.ToRows < 43 ? C.ToRows : 43, Cols = C.ToCols < 132 ? C.ToCols : 132;
    const size_t Cells = C.Redraws ? size_t(Rows * Cols) : 0;
    EXPECT_EQ(TextOnly(Out).size(), Cells) << Out;
    EXPECT_EQ(Sent(), "");
  }
}

// Which rows and columns of the screen a terminal shows: rows 2 to 25 of a
// 25-row screen on 24 rows, else the top left, cut to the terminal.
TEST_F(Renderer, ScreenShownFromTheTopLeftUnlessTwentyFiveOnTwentyFour) {
  struct Case {
    int ScreenRows, ScreenCols, TermRows, TermCols;
    bool TopShown;     // row 1's word, at the terminal's home (where the cursor is)
    const char* Last;  // where the last row's word goes
    bool RightShown;   // the word at the screen's right edge
  };
  const Case Cases[] = {
      {25, 80, 24, 80, false, "\x1b[24;1HLAST", true},
      {25, 80, 24, 132, false, "\x1b[24;1HLAST", true},
      {25, 80, 43, 132, true, "\x1b[25;1HLAST", true},
      {24, 80, 24, 80, true, "\x1b[24;1HLAST", true},
      {43, 132, 24, 132, true, nullptr, true},
      {43, 132, 43, 132, true, "\x1b[43;1HLAST", true},
      {43, 132, 25, 80, true, nullptr, false},
      {60, 200, 50, 150, true, nullptr, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.ScreenRows) + "x" + std::to_string(C.ScreenCols) + " on " +
                 std::to_string(C.TermRows) + "x" + std::to_string(C.TermCols));
    platform::SizeScreen(C.ScreenRows, C.ScreenCols);
    if (!Start("xterm-256color", C.TermRows, true, true, C.TermCols))
      GTEST_SKIP() << "terminfo lacks xterm-256color";
    Put(1, 1, "TOP");
    Put(1, C.ScreenRows, "LAST");
    Put(C.ScreenCols - 4, 2, "RIGHT");
    const std::string Out = WithoutSgr(Sent());
    EXPECT_EQ(Has(Out, "TOP"), C.TopShown) << Out;
    if (C.TopShown) {
      EXPECT_EQ(Out.find("TOP"), 0u) << Out;
    }
    EXPECT_EQ(Has(Out, "LAST"), C.Last != nullptr) << Out;
    if (C.Last) {
      EXPECT_TRUE(Has(Out, C.Last)) << Out;
    }
    EXPECT_EQ(Has(Out, "RIGHT"), C.RightShown) << Out;
  }
}

TEST_F(Renderer, CursorShapes) {
  START_OR_SKIP("xterm-256color");
  struct Case {
    int Start, End;
    const char* Sent;
  };
  // A start line greater than the end line hides the cursor. The rows build on each other without
  // a reset, so the last one hides a cursor that was visible and must be sent again.
  const Case Cases[] = {{10, 0, "\x1b[?25l"}, {0, 7, "\x1b[2 q"}, {6, 7, "\x1b[4 q"}, {10, 0, "\x1b[?25l"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Start) + "-" + std::to_string(C.End));
    platform::SetCursorType(C.Start, C.End);
    const std::string Out = Sent();
    EXPECT_TRUE(Has(Out, C.Sent)) << Out;
    if (C.Start <= C.End) {
      EXPECT_TRUE(Has(Out, "\x1b[?25h")) << Out;
    }
    EXPECT_EQ(Sent(), "");  // the same shape again sends nothing
  }
}

TEST_F(Renderer, CursorEndsAtTheScreenCursor) {
  START_OR_SKIP("xterm-256color");
  Put(1, 1, "x");
  platform::SetWindow(1, 5, 80, 25);
  platform::MoveCursor(7, 3);
  const std::string Out = Sent();
  // The window starts at row 5, so its row 3 is screen row 7. Searching for the last escape also
  // proves that nothing follows this move.
  EXPECT_EQ(Out.substr(Out.rfind("\x1b[")), "\x1b[7;7H") << Out;
}

TEST_F(Renderer, FinalCursorStaysClearOfText) {
  struct Case {
    const char* Name;
    int TextRow, TextCol;     // where a word stands (0: none)
    int CursorCol, CursorRow; // where the program left the cursor
    const char* Cup;          // where the exit bytes put it
    bool Scroll;
  };
  // The cursor may stay if no text stands at or after it. Otherwise it goes to the row below the
  // last text, as from 23 to 24; below row 25 there is none, so a line feed has to scroll.
  const Case Cases[] = {
      {"after a report: stays", 20, 1, 1, 21, "\x1b[21;1H", false},
      {"text on its row before it: stays", 21, 1, 10, 21, "\x1b[21;10H", false},
      {"text on its row from it on", 21, 10, 10, 21, "\x1b[22;1H", false},
      {"text below it", 23, 5, 1, 21, "\x1b[24;1H", false},
      {"text on the last row scrolls", 25, 5, 1, 21, "\x1b[25;1H", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    platform::ResetScreen();
    if (!Start("xterm-256color")) GTEST_SKIP() << "terminfo lacks xterm-256color";
    Put(1, 1, "banner");
    Put(C.TextCol, C.TextRow, "word");
    platform::MoveCursor(C.CursorCol, C.CursorRow);
    Sent();
    const std::string Exit = platform::TerminalExitText();
    EXPECT_TRUE(Has(Exit, "\x1b[m")) << Exit;
    EXPECT_TRUE(Has(Exit, "\x1b[?25h")) << Exit;  // cursor visible
    EXPECT_TRUE(Has(Exit, "\x1b[2 q")) << Exit;   // and its shape the terminal's own
    // Without scrolling, the move must be followed directly by another escape sequence, which
    // rules out a stray line end.
    EXPECT_TRUE(Has(Exit, std::string(C.Cup) + (C.Scroll ? "\r\n" : "\x1b"))) << Exit;
  }
}

TEST_F(Renderer, FinalCursorOnTwentyFourRows) {
  START_OR_SKIP("xterm-256color", 24);
  Put(1, 25, "last");
  platform::MoveCursor(1, 21);
  Sent();
  // Screen row 25 is terminal row 24 here, already the bottom, so the exit has to scroll.
  EXPECT_TRUE(Has(platform::TerminalExitText(), "\x1b[24;1H\r\n"));
}

// A terminal that refuses output (here a descriptor open only for reading)
// is the run-time error stop; its line goes to standard error instead.
TEST_F(Renderer, FailingTerminalWriteIsTheErrorStop) {
  START_OR_SKIP("xterm-256color");
  char ErrPath[] = "/tmp/kvx-render-err-XXXXXX";
  const int ErrFd = mkstemp(ErrPath);
  ASSERT_GE(ErrFd, 0);
  // The redirected descriptors and the terminal mode are changed only in the child, so the test
  // program keeps its own output and state.
  const int Code = ExitCodeInChild([&] {
    const int ReadOnly = open("/dev/null", O_RDONLY);
    dup2(ReadOnly, 1);
    dup2(ErrFd, 2);
    platform::Mode = platform::ConsoleMode::Terminal;
    platform::TerminalActive = true;
    platform::WriteChars("x");
    platform::FlushOutput(true);
    // Reached only if the flush returns in spite of the failed write; 99 cannot be confused with
    // the expected 6.
    _exit(99);
  });
  // The file is opened anew by its path because ErrFd shares its position with the child's copy,
  // which has moved past the text.
  std::ifstream In(ErrPath);
  std::stringstream Err;
  Err << In.rdbuf();
  close(ErrFd);
  unlink(ErrPath);
  EXPECT_EQ(Code, 6);  // EBADF
  EXPECT_EQ(Err.str(), "Runtime error 006 at 0001:0004.\n");
}

}  // namespace
