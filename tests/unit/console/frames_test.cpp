// The console's own primitives on the screen model: the framed box (every
// cell of its frame and interior, the screen around it, the window and
// colours it leaves, the scroll its line ends make on the last rows), the
// cursor shapes, and the closing move of a report.
#include <string>

#include "console/console.h"
#include "testutil.h"

namespace {

class Frames : public PlainRun {};

constexpr uint8_t Backdrop = '.', BackdropAttr = 0x70;

// Every cell of the screen a backdrop that shows any stray write.
void FillBackdrop() {
  for (int Row = 1; Row <= 25; ++Row)
    for (int Col = 1; Col <= 80; ++Col)
      platform::CellAt(platform::TheScreen, Col, Row) = platform::Cell{Backdrop, BackdropAttr};
}

struct Box {
  int16_t Left, Top, Right, Bottom, Text, Background;
};

// The frame's character at a cell of the box's edge: corners, rules, sides.
uint8_t FrameChar(const Box& B, int Col, int Row) {
  const bool Top = Row == B.Top, Bottom = Row == B.Bottom;
  const bool Left = Col == B.Left, Right = Col == B.Right;
  if (Top && Left) return 0xDA;     // ┌
  if (Top && Right) return 0xBF;    // ┐
  if (Bottom && Left) return 0xC0;  // └
  if (Bottom && Right) return 0xD9; // ┘
  if (Top || Bottom) return 0xC4;   // ─
  return 0xB3;                      // │
}

std::string CellName(int Col, int Row) {
  return "(" + std::to_string(Col) + "," + std::to_string(Row) + ")";
}

}  // namespace

TEST_F(Frames, BoxDrawsItsFrameClearsItsInteriorAndTouchesNothingElse) {
  // The boxes the program draws, and a small one.
  const Box Boxes[] = {{3, 7, 10, 10, 11, 1},   {1, 1, 80, 4, 14, 1},  {3, 7, 37, 18, 11, 1},
                       {40, 9, 78, 15, 11, 2},  {36, 9, 51, 14, 15, 3}, {54, 17, 61, 20, 15, 3},
                       {36, 15, 57, 24, 15, 3}};
  for (const Box& B : Boxes) {
    SCOPED_TRACE(CellName(B.Left, B.Top) + " to " + CellName(B.Right, B.Bottom));
    platform::ResetScreen();
    FillBackdrop();
    FramedBox(B.Left, B.Top, B.Right, B.Bottom, B.Text, B.Background);
    const uint8_t Attr = uint8_t(B.Background << 4 | B.Text);
    for (int Row = 1; Row <= 25; ++Row)
      for (int Col = 1; Col <= 80; ++Col) {
        const bool Inside = Col >= B.Left && Col <= B.Right && Row >= B.Top && Row <= B.Bottom;
        const bool Edge = Inside && (Col == B.Left || Col == B.Right || Row == B.Top ||
                                     Row == B.Bottom);
        const uint8_t Ch = !Inside ? Backdrop : Edge ? FrameChar(B, Col, Row) : uint8_t(' ');
        const platform::Cell& C = platform::CellAt(platform::TheScreen, Col, Row);
        ASSERT_EQ(C.Ch, Ch) << CellName(Col, Row);
        ASSERT_EQ(C.Attr, Inside ? Attr : BackdropAttr) << CellName(Col, Row);
      }
    // The interior is the window, the cursor at its start, the box's colours
    // set for what the caller writes there.
    const platform::Screen& S = platform::TheScreen;
    EXPECT_EQ(S.Left, B.Left + 1);
    EXPECT_EQ(S.Top, B.Top + 1);
    EXPECT_EQ(S.Right, B.Right - 1);
    EXPECT_EQ(S.Bottom, B.Bottom - 1);
    EXPECT_EQ(S.Col, 1);
    EXPECT_EQ(S.Row, 1);
    EXPECT_EQ(S.Attr, Attr);
    platform::WriteChars("Hi");
    EXPECT_EQ(ScreenText(B.Left + 1, B.Top + 1, 2), "Hi");
    EXPECT_EQ(AttrAt(B.Left + 2, B.Top + 1), Attr);
  }
}

TEST_F(Frames, BoxOnTheLastRowsScrollsTheScreen) {
  // The line end after each right-hand corner is part of the drawing.
  struct Case {
    int Right, Bottom;
    bool Scrolls;
  };
  const Case Cases[] = {{60, 23, false}, {60, 24, false}, {80, 23, false},
                        {80, 24, true},  {60, 25, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Right) + "," + std::to_string(C.Bottom));
    platform::ResetScreen();
    platform::WriteChars("top");
    FramedBox(40, 20, int16_t(C.Right), int16_t(C.Bottom), 15, 0);
    EXPECT_EQ(ScreenText(1, 1, 3) == "top", !C.Scrolls);
    EXPECT_EQ(ScreenText(40, C.Scrolls ? 19 : 20, 1), "\xDA");
  }
}

TEST_F(Frames, BoxIsNoPartOfThePlainTranscript) {
  WriteLine("before");
  FramedBox(3, 7, 10, 10, 11, 1);
  WriteLine("inside");
  EXPECT_EQ(Transcript, "before\ninside\n");
}

TEST_F(Frames, CursorShapes) {
  const struct {
    char Shape;
    int Start, End;
  } Cases[] = {{'O', 10, 0}, {'B', 0, 7}, {'S', 6, 7}, {'X', 6, 7}};  // X: none, S stays
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Shape);
    SetCursorShape(C.Shape);
    EXPECT_EQ(platform::TheScreen.CursorStart, C.Start);
    EXPECT_EQ(platform::TheScreen.CursorEnd, C.End);
  }
}

TEST_F(Frames, EndReportMakesFourLineEndsThenGoesToRowSeventeen) {
  // In the work window (rows 5 to 25 of the screen, 21 rows): four line
  // ends from a low row scroll the text up by what is past the last row.
  struct Case {
    int Row;
    int Scrolls;
  };
  const Case Cases[] = {{1, 0}, {16, 0}, {17, 0}, {18, 1}, {20, 3}, {21, 4}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Row);
    platform::ResetScreen();
    platform::SetWindow(1, 5, 80, 25);
    platform::MoveCursor(5, C.Row);
    platform::WriteChars("mark");
    EndReport();
    EXPECT_EQ(platform::TheScreen.Col, 1);
    EXPECT_EQ(platform::TheScreen.Row, 17);
    EXPECT_EQ(ScreenText(5, 4 + C.Row - C.Scrolls, 4), "mark");
  }
  Transcript.clear();
  platform::WriteChars("done");
  EndReport();
  EXPECT_EQ(Transcript, "done\n\n\n\n");
}
