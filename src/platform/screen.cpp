// The 80 x 25 screen model and the console services on it: window, cursor,
// colours, writing with wrap and scroll. No system calls here; plain mode
// and the terminal are told of each change through their hooks.
#include <cstdio>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

Screen TheScreen;

namespace {

int WindowWidth() { return TheScreen.Right - TheScreen.Left + 1; }
int WindowHeight() { return TheScreen.Bottom - TheScreen.Top + 1; }

void ScrollWindowUp() {
  Screen& S = TheScreen;
  const int Width = WindowWidth();
  for (int Row = S.Top; Row < S.Bottom; ++Row)
    std::memmove(&CellAt(S, S.Left, Row), &CellAt(S, S.Left, Row + 1), size_t(Width) * sizeof(Cell));
  for (int Col = S.Left; Col <= S.Right; ++Col) CellAt(S, Col, S.Bottom) = Cell{' ', S.Attr};
}

// Down one row, scrolling the window at its last row.
void NextRow() {
  if (TheScreen.Row < WindowHeight())
    ++TheScreen.Row;
  else
    ScrollWindowUp();
}

void PutCell(uint8_t Ch) {
  Screen& S = TheScreen;
  CellAt(S, S.Left + S.Col - 1, S.Top + S.Row - 1) = Cell{Ch, S.Attr};
  if (++S.Col > WindowWidth()) {
    S.Col = 1;
    NextRow();
  }
}

void AfterOutput() {
  CheckBreak();
  if (Mode == ConsoleMode::Terminal) FlushOutput(false);
}

}  // namespace

void ResetScreen() {
  Screen& S = TheScreen;
  for (auto& Row : S.Cells)
    for (Cell& C : Row) C = Cell{' ', 0x07};
  S.Left = 1;
  S.Top = 1;
  S.Right = 80;
  S.Bottom = 25;
  S.Col = 1;
  S.Row = 1;
  S.Attr = 0x07;
  S.CursorStart = 6;
  S.CursorEnd = 7;
}

void SetWindow(int Left, int Top, int Right, int Bottom) {
  if (Left < 1 || Left > Right || Right > 80 || Top < 1 || Top > Bottom || Bottom > 25) return;
  if (Mode == ConsoleMode::Plain) PlainBreakLine();
  TheScreen.Left = Left;
  TheScreen.Top = Top;
  TheScreen.Right = Right;
  TheScreen.Bottom = Bottom;
  TheScreen.Col = 1;
  TheScreen.Row = 1;
}

void MoveCursor(int Col, int Row) {
  if (Col < 1 || Col > WindowWidth() || Row < 1 || Row > WindowHeight()) return;
  if (Mode == ConsoleMode::Plain && Row != TheScreen.Row) PlainBreakLine();
  TheScreen.Col = Col;
  TheScreen.Row = Row;
}

void ClearWindow() {
  Screen& S = TheScreen;
  if (Mode == ConsoleMode::Plain) PlainBreakLine();
  for (int Row = S.Top; Row <= S.Bottom; ++Row)
    for (int Col = S.Left; Col <= S.Right; ++Col) CellAt(S, Col, Row) = Cell{' ', S.Attr};
  S.Col = 1;
  S.Row = 1;
}

void SetTextColour(int C) {
  uint8_t Blink = (C & 0xF0) ? 0x80 : 0;
  TheScreen.Attr = uint8_t((TheScreen.Attr & 0x70) | (C & 0x0F) | Blink);
}

void SetBackground(int C) {
  TheScreen.Attr = uint8_t((TheScreen.Attr & 0x8F) | ((C & 7) << 4));
}

void WriteChars(std::string_view Cp437) {
  for (char Ch : Cp437) PutCell(uint8_t(Ch));
  if (Mode == ConsoleMode::Plain) PlainText(Cp437);
  AfterOutput();
}

void WriteChar(uint8_t Ch) {
  char C = char(Ch);
  WriteChars(std::string_view(&C, 1));
}

void WriteNumber(long long N) {
  char Buf[24];
  int Len = std::snprintf(Buf, sizeof Buf, "%lld", N);
  WriteChars(std::string_view(Buf, size_t(Len)));
}

void LineEnd() {
  TheScreen.Col = 1;
  NextRow();
  if (Mode == ConsoleMode::Plain) PlainLineEnd();
  AfterOutput();
}

void SetCursorType(int Start, int End) {
  TheScreen.CursorStart = Start;
  TheScreen.CursorEnd = End;
}

}  // namespace platform
