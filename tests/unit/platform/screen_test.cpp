#include <array>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

std::string RowText(int Row, int Left = 1, int Right = 80) {
  return ScreenText(Left, Row, Right - Left + 1);
}

class ScreenModel : public PlainRun {};

}  // namespace

TEST_F(ScreenModel, WrapAndScrollInsideTheWindow) {
  platform::SetWindow(10, 5, 14, 7);
  platform::WriteChars("ABCDEFGHIJKLMNOPQ");  // 17 letters in a 5 x 3 window: one scroll
  EXPECT_EQ(RowText(5, 10, 14), "FGHIJ");
  EXPECT_EQ(RowText(6, 10, 14), "KLMNO");
  EXPECT_EQ(RowText(7, 10, 14), "PQ   ");
  EXPECT_EQ(RowText(4, 9, 15), "       ");  // nothing outside the window
  EXPECT_EQ(RowText(8, 9, 15), "       ");
  EXPECT_EQ(platform::TheScreen.Col, 3);
  EXPECT_EQ(platform::TheScreen.Row, 3);
}

TEST_F(ScreenModel, LastCellOfTheLastRowScrollsAtOnce) {
  platform::SetWindow(1, 1, 3, 2);
  platform::WriteChars("abcdef");
  EXPECT_EQ(RowText(1, 1, 3), "def");
  EXPECT_EQ(RowText(2, 1, 3), "   ");
  EXPECT_EQ(platform::TheScreen.Row, 2);
  EXPECT_EQ(platform::TheScreen.Col, 1);
}

TEST_F(ScreenModel, ScrolledRowIsBlankInTheCurrentColours) {
  platform::SetWindow(1, 1, 4, 1);
  platform::SetBackground(1);
  platform::SetTextColour(14);
  platform::WriteChars("ab");
  platform::LineEnd();
  EXPECT_EQ(RowText(1, 1, 4), "    ");
  EXPECT_EQ(AttrAt(1, 1), 0x1E);
}

TEST_F(ScreenModel, BadWindowAndCursorCallsAreIgnored) {
  platform::SetWindow(5, 5, 20, 10);
  platform::MoveCursor(3, 2);
  struct Rect {
    int L, T, R, B;
  };
  const Rect Bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                      {10, 1, 9, 25}, {1, 10, 80, 9}};
  for (const Rect& W : Bad) {
    platform::SetWindow(W.L, W.T, W.R, W.B);
    EXPECT_EQ(platform::TheScreen.Left, 5);
    EXPECT_EQ(platform::TheScreen.Bottom, 10);
  }
  const int BadCursor[][2] = {{0, 1}, {17, 1}, {1, 0}, {1, 7}};
  for (const auto& C : BadCursor) platform::MoveCursor(C[0], C[1]);
  EXPECT_EQ(platform::TheScreen.Col, 3);
  EXPECT_EQ(platform::TheScreen.Row, 2);
  platform::MoveCursor(16, 6);  // the window's last cell is a valid place
  EXPECT_EQ(platform::TheScreen.Col, 16);
}

TEST_F(ScreenModel, ColoursAndBlink) {
  platform::SetTextColour(14);
  platform::SetBackground(1);
  EXPECT_EQ(platform::TheScreen.Attr, 0x1E);
  platform::SetBackground(12);  // taken mod 8
  EXPECT_EQ(platform::TheScreen.Attr, 0x4E);
  platform::SetTextColour(31);  // mod 16, blinking
  EXPECT_EQ(platform::TheScreen.Attr, 0xCF);
  platform::SetTextColour(2);
  EXPECT_EQ(platform::TheScreen.Attr, 0x42);
}

namespace {

// A plain model of the window rules at the screen's size: a cell at a time,
// scrolls by copying.
struct PlainModel {
  int Cols = 80;
  std::vector<platform::Cell> Cells;
  int Left = 1, Top = 1, Right = 80, Bottom = 25, Col = 1, Row = 1;
  uint8_t Attr = 0x07;
  platform::Cell& At(int C, int R) { return Cells[size_t((R - 1) * Cols + C - 1)]; }
  void Scroll() {
    for (int R = Top; R < Bottom; ++R)
      for (int C = Left; C <= Right; ++C) At(C, R) = At(C, R + 1);
    for (int C = Left; C <= Right; ++C) At(C, Bottom) = platform::Cell{' ', Attr};
  }
  void NextRow() {
    if (Row < Bottom - Top + 1) ++Row;
    else Scroll();
  }
  void Put(char Ch) {
    At(Left + Col - 1, Top + Row - 1) = platform::Cell{uint8_t(Ch), Attr};
    if (++Col > Right - Left + 1) {
      Col = 1;
      NextRow();
    }
  }
};

using WindowList = std::vector<std::array<int, 4>>;  // left, top, right, bottom

// Mixed writes, line ends, colours and windows on the screen as it stands
// (blank, whole window), checked against the plain model now and then, in
// a copy of the screen too.
void MatchThePlainModel(const WindowList& Windows, unsigned LongestText, int Steps) {
  const int Rows = platform::TheScreen.Rows, Cols = platform::TheScreen.Cols;
  PlainModel M;
  M.Cols = Cols;
  M.Cells.assign(size_t(Rows * Cols), platform::Cell{' ', 0x07});
  M.Right = Cols;
  M.Bottom = Rows;
  unsigned Seed = 12345;
  auto Next = [&Seed](unsigned N) { Seed = Seed * 1103515245u + 12345u; return (Seed >> 16) % N; };
  for (int Step = 0; Step < Steps; ++Step) {
    SCOPED_TRACE(Step);
    switch (Next(8)) {
      case 0: {
        const std::array<int, 4>& W = Windows[Next(unsigned(Windows.size()))];
        platform::SetWindow(W[0], W[1], W[2], W[3]);
        M.Left = W[0], M.Top = W[1], M.Right = W[2], M.Bottom = W[3], M.Col = M.Row = 1;
        break;
      }
      case 1: {
        const uint8_t A = uint8_t(Next(128));
        platform::SetTextColour(A & 15);
        platform::SetBackground(A >> 4);
        M.Attr = platform::TheScreen.Attr;
        break;
      }
      case 2: case 3: case 4: {
        std::string T(Next(LongestText), ' ');
        for (char& Ch : T) Ch = char('A' + Next(26));
        platform::WriteChars(T);
        for (char Ch : T) M.Put(Ch);
        break;
      }
      default:
        platform::LineEnd();
        M.Col = 1;
        M.NextRow();
        break;
    }
    if (Step % 97 != 0 && Step != Steps - 1) continue;
    static platform::Screen Copy;  // static: a screen is too large for a small stack
    Copy = platform::TheScreen;
    for (int R = 1; R <= Rows; ++R)
      for (int C = 1; C <= Cols; ++C) {
        const platform::Cell Want = M.At(C, R);
        for (platform::Screen* S : {&platform::TheScreen, &Copy}) {
          ASSERT_EQ(platform::CellAt(*S, C, R).Ch, Want.Ch) << "col " << C << " row " << R;
          ASSERT_EQ(platform::CellAt(*S, C, R).Attr, Want.Attr) << "col " << C << " row " << R;
        }
      }
    ASSERT_EQ(platform::TheScreen.Col, M.Col);
    ASSERT_EQ(platform::TheScreen.Row, M.Row);
  }
}

}  // namespace

// Full-width windows scroll by turning rows over instead of copying them:
// after thousands of mixed writes, scrolls and narrower windows every cell
// must still be where the plain model puts it, in copies of the screen too.
TEST_F(ScreenModel, ScrollingMatchesThePlainModelInEveryWindow) {
  MatchThePlainModel({{1, 5, 80, 25}, {1, 1, 80, 25}, {1, 3, 80, 9}, {10, 6, 14, 8},
                      {2, 2, 79, 24}, {1, 25, 80, 25}, {1, 12, 80, 13}},
                     120, 4000);
  platform::ResetScreen();  // rows back in order: row 1 is the first stored row
  platform::WriteChars("x");
  EXPECT_EQ(platform::TheScreen.Cells[0][0].Ch, 'x');
}

// The same at other sizes: the rows turn modulo the screen's rows, a row is
// full at its columns.
TEST_F(ScreenModel, ScrollingMatchesThePlainModelAtOtherSizes) {
  struct Case {
    int Rows, Cols;
    WindowList Windows;
    unsigned LongestText;
  };
  const Case Cases[] = {
      {43, 132, {{1, 1, 132, 43}, {1, 5, 132, 43}, {1, 3, 132, 9}, {10, 6, 14, 8},
                 {2, 2, 131, 42}, {1, 43, 132, 43}, {81, 30, 132, 40}}, 200},
      {24, 80, {{1, 1, 80, 24}, {1, 2, 80, 23}, {1, 24, 80, 24}, {5, 5, 60, 20}}, 120},
      {platform::ScreenRowsMax, platform::ScreenColsMax,
       {{1, 1, 320, 128}, {1, 100, 320, 128}, {300, 1, 320, 5}, {1, 127, 320, 128}}, 500},
      {3, 5, {{1, 1, 5, 3}, {1, 2, 5, 3}, {2, 1, 4, 3}}, 12},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Rows) + " x " + std::to_string(C.Cols));
    platform::SizeScreen(C.Rows, C.Cols);
    MatchThePlainModel(C.Windows, C.LongestText, 3000);
    if (HasFatalFailure()) return;
  }
}

TEST_F(ScreenModel, SizeScreenClampsAndResetScreenGivesBackEightyByTwentyFive) {
  struct Case {
    int Rows, Cols;      // asked for
    int WantRows, WantCols;
  };
  const Case Cases[] = {{43, 132, 43, 132}, {24, 80, 24, 80},   {0, 0, 1, 1},
                        {-3, 81, 1, 81},    {500, 1000, 128, 320}, {128, 320, 128, 320}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Rows) + " x " + std::to_string(C.Cols));
    platform::SetTextColour(14);
    platform::SetCursorType(10, 0);
    platform::WriteChars("left over");
    platform::SizeScreen(C.Rows, C.Cols);
    const platform::Screen& S = platform::TheScreen;
    EXPECT_EQ(S.Rows, C.WantRows);
    EXPECT_EQ(S.Cols, C.WantCols);
    EXPECT_EQ(S.Left, 1);
    EXPECT_EQ(S.Top, 1);
    EXPECT_EQ(S.Right, C.WantCols);
    EXPECT_EQ(S.Bottom, C.WantRows);
    EXPECT_EQ(S.Col, 1);
    EXPECT_EQ(S.Row, 1);
    EXPECT_EQ(S.Attr, 0x07);
    EXPECT_EQ(S.CursorStart, 6);
    EXPECT_EQ(S.CursorEnd, 7);
    const int Width = C.WantCols < 9 ? C.WantCols : 9;  // where "left over" stood
    EXPECT_EQ(RowText(1, 1, Width), std::string(size_t(Width), ' '));
    ExpectAttr(1, 1, Width, 0x07);
    ExpectAttr(1, C.WantRows, C.WantCols, 0x07);
  }
  platform::ResetScreen();
  const platform::Screen& S = platform::TheScreen;
  EXPECT_EQ(S.Rows, 25);
  EXPECT_EQ(S.Cols, 80);
  EXPECT_EQ(S.Right, 80);
  EXPECT_EQ(S.Bottom, 25);
}

// At 132 x 43: a row wraps at column 132, the whole window scrolls at row
// 43 by turning rows, and windows are checked against the new size.
TEST_F(ScreenModel, AnotherSizeWrapsScrollsAndBoundsItsWindows) {
  platform::SizeScreen(43, 132);
  platform::WriteChars(std::string(132, 'a') + "bc");
  EXPECT_EQ(RowText(1, 1, 132), std::string(132, 'a'));
  EXPECT_EQ(RowText(2, 1, 3), "bc ");
  EXPECT_EQ(platform::TheScreen.Col, 3);
  platform::LineEnd();
  for (int Line = 3; Line <= 50; ++Line) {
    platform::WriteChars("L" + std::to_string(Line));
    platform::LineEnd();
  }
  // 50 lines on 43 rows: 8 scrolls, the last row the blank one after them.
  EXPECT_EQ(RowText(1, 1, 4), "L9  ");
  EXPECT_EQ(RowText(42, 1, 4), "L50 ");
  EXPECT_EQ(RowText(43, 1, 132), std::string(132, ' '));
  EXPECT_NE(platform::TheScreen.RowShift[0], 0) << "a full-width scroll turns the rows";
  struct Rect {
    int L, T, R, B;
    bool Taken;
  };
  const Rect Windows[] = {{1, 1, 132, 43, true},   {100, 40, 132, 43, true}, {1, 1, 133, 43, false},
                          {1, 1, 132, 44, false},  {0, 1, 132, 43, false},   {1, 43, 132, 43, true}};
  for (const Rect& W : Windows) {
    SCOPED_TRACE(std::to_string(W.R) + "," + std::to_string(W.B));
    platform::SetWindow(5, 5, 20, 10);
    platform::SetWindow(W.L, W.T, W.R, W.B);
    EXPECT_EQ(platform::TheScreen.Right, W.Taken ? W.R : 20);
    EXPECT_EQ(platform::TheScreen.Bottom, W.Taken ? W.B : 10);
  }
  platform::SetWindow(1, 1, 132, 43);
  platform::MoveCursor(132, 43);  // the last cell is a place at this size
  EXPECT_EQ(platform::TheScreen.Col, 132);
  EXPECT_EQ(platform::TheScreen.Row, 43);
  platform::ResetScreen();
  platform::SetWindow(1, 1, 132, 43);  // too large for 80 x 25 again
  EXPECT_EQ(platform::TheScreen.Right, 80);
  EXPECT_EQ(platform::TheScreen.Bottom, 25);
}

// The program's plain mode keeps no cells: the same mixed writes must leave
// the cursor where the screen model leaves it and give the same transcript,
// or a pending line would end (or not) in the wrong place.
TEST_F(ScreenModel, PlainModeWithoutCellsMovesTheCursorAsTheModelDoes) {
  const int Windows[][4] = {{1, 5, 80, 25}, {1, 1, 80, 25}, {10, 6, 14, 8}, {1, 25, 80, 25}};
  struct Run {
    std::string Transcript;
    std::vector<std::pair<int, int>> Cursors;
  } Runs[2];
  for (Run& R : Runs) {
    platform::PlainKeepsCells = &R == &Runs[0];
    platform::ResetScreen();
    platform::PlainCapture = &R.Transcript;
    unsigned Seed = 777;
    auto Next = [&Seed](unsigned N) { Seed = Seed * 1103515245u + 12345u; return (Seed >> 16) % N; };
    for (int Step = 0; Step < 3000; ++Step) {
      switch (Next(6)) {
        case 0: {
          const int* W = Windows[Next(4)];
          platform::SetWindow(W[0], W[1], W[2], W[3]);
          break;
        }
        case 1:
          platform::MoveCursor(int(Next(6)) + 1, int(Next(4)) + 1);
          break;
        case 2: case 3:
          platform::WriteChars(std::string(Next(200), char('a' + Next(26))));
          break;
        default:
          platform::LineEnd();
          break;
      }
      R.Cursors.emplace_back(platform::TheScreen.Col, platform::TheScreen.Row);
    }
  }
  platform::PlainKeepsCells = true;
  platform::PlainCapture = &Transcript;
  EXPECT_EQ(Runs[0].Cursors, Runs[1].Cursors);
  EXPECT_EQ(Runs[0].Transcript, Runs[1].Transcript);
}
