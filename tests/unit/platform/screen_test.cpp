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

// A plain model of the window rules: a cell at a time, scrolls by copying.
struct PlainModel {
  platform::Cell Cells[25][80];
  int Left = 1, Top = 1, Right = 80, Bottom = 25, Col = 1, Row = 1;
  uint8_t Attr = 0x07;
  void Scroll() {
    for (int R = Top; R < Bottom; ++R)
      for (int C = Left; C <= Right; ++C) Cells[R - 1][C - 1] = Cells[R][C - 1];
    for (int C = Left; C <= Right; ++C) Cells[Bottom - 1][C - 1] = platform::Cell{' ', Attr};
  }
  void NextRow() {
    if (Row < Bottom - Top + 1) ++Row;
    else Scroll();
  }
  void Put(char Ch) {
    Cells[Top + Row - 2][Left + Col - 2] = platform::Cell{uint8_t(Ch), Attr};
    if (++Col > Right - Left + 1) {
      Col = 1;
      NextRow();
    }
  }
};

}  // namespace

// Full-width windows scroll by turning rows over instead of copying them:
// after thousands of mixed writes, scrolls and narrower windows every cell
// must still be where the plain model puts it, in copies of the screen too.
TEST_F(ScreenModel, ScrollingMatchesThePlainModelInEveryWindow) {
  PlainModel M;
  for (auto& Row : M.Cells)
    for (platform::Cell& C : Row) C = platform::Cell{' ', 0x07};
  const int Windows[][4] = {{1, 5, 80, 25}, {1, 1, 80, 25}, {1, 3, 80, 9}, {10, 6, 14, 8},
                            {2, 2, 79, 24}, {1, 25, 80, 25}, {1, 12, 80, 13}};
  unsigned Seed = 12345;
  auto Next = [&Seed](unsigned N) { Seed = Seed * 1103515245u + 12345u; return (Seed >> 16) % N; };
  for (int Step = 0; Step < 4000; ++Step) {
    SCOPED_TRACE(Step);
    switch (Next(8)) {
      case 0: {
        const int* W = Windows[Next(7)];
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
        std::string T(Next(120), ' ');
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
    if (Step % 97 != 0 && Step != 3999) continue;
    platform::Screen Copy = platform::TheScreen;
    for (int R = 1; R <= 25; ++R)
      for (int C = 1; C <= 80; ++C) {
        const platform::Cell Want = M.Cells[R - 1][C - 1];
        for (platform::Screen* S : {&platform::TheScreen, &Copy}) {
          ASSERT_EQ(platform::CellAt(*S, C, R).Ch, Want.Ch) << "col " << C << " row " << R;
          ASSERT_EQ(platform::CellAt(*S, C, R).Attr, Want.Attr) << "col " << C << " row " << R;
        }
      }
    ASSERT_EQ(platform::TheScreen.Col, M.Col);
    ASSERT_EQ(platform::TheScreen.Row, M.Row);
  }
  platform::ResetScreen();  // rows back in order: row 1 is the first stored row
  platform::WriteChars("x");
  EXPECT_EQ(platform::TheScreen.Cells[0][0].Ch, 'x');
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
