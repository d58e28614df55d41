// The screen model (80 x 25, or another size up to ScreenRowsMax x
// ScreenColsMax) and the console services on it: window, cursor, colours,
// writing with wrap and scroll. No system calls here; plain mode
// and the terminal are told of each change through their hooks.
#include <algorithm>
#include <cstring>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

Screen TheScreen;

namespace {

int WindowWidth() { return TheScreen.Right - TheScreen.Left + 1; }
int WindowHeight() { return TheScreen.Bottom - TheScreen.Top + 1; }

// A row of blanks in colours Attr, kept from one scroll to the next.
const Cell* BlankRow(uint8_t Attr) {
  static Cell Row[ScreenColsMax];
  static int RowAttr = -1;
  if (RowAttr != Attr) {
    for (Cell& C : Row) C = Cell{' ', Attr};
    RowAttr = Attr;
  }
  return Row;
}

void ScrollWindowUp() {
  Screen& S = TheScreen;
  const int Width = WindowWidth();
  if (Width == S.Cols) {
    // Full-width rows change places instead of being copied (a pass over
    // thousands of areas scrolls once per area): row R takes the stored row
    // of R + 1, its shift that row's plus one (mod Rows); the last row takes
    // the first one's.
    uint8_t* Shift = S.RowShift;
    const int Top = S.Top, Bottom = S.Bottom, Rows = S.Rows;
    const int Last = Shift[Top - 1] + Top - Bottom;
    for (int I = Top - 1; I < Bottom - 1; ++I)
      Shift[I] = Shift[I + 1] == Rows - 1 ? uint8_t(0) : uint8_t(Shift[I + 1] + 1);
    Shift[Bottom - 1] = uint8_t(Last < 0 ? Last + Rows : Last);
  } else {
    for (int Row = S.Top; Row < S.Bottom; ++Row)
      std::memmove(&CellAt(S, S.Left, Row), &CellAt(S, S.Left, Row + 1),
                   size_t(Width) * sizeof(Cell));
  }
  // The new last row: blanks in the current colours.
  std::memcpy(&CellAt(S, S.Left, S.Bottom), BlankRow(S.Attr), size_t(Width) * sizeof(Cell));
}

// Down one row, scrolling the window at its last row.
void NextRow() {
  if (TheScreen.Row < WindowHeight())
    ++TheScreen.Row;
  else
    ScrollWindowUp();
}

void AfterOutput() {
  CheckBreak();
  if (Mode == ConsoleMode::Terminal) FlushOutput(false);
}

}  // namespace

void ResetScreen() { SizeScreen(25, 80); }

void SizeScreen(int Rows, int Cols) {
  Screen& S = TheScreen;
  // Every stored cell, not only the new size's: a copy of the screen holds
  // no leftovers of an earlier size.
  for (auto& Row : S.Cells)
    for (Cell& C : Row) C = Cell{' ', 0x07};
  for (uint8_t& Shift : S.RowShift) Shift = 0;
  S.Rows = std::clamp(Rows, 1, ScreenRowsMax);
  S.Cols = std::clamp(Cols, 1, ScreenColsMax);
  S.Left = 1;
  S.Top = 1;
  S.Right = S.Cols;
  S.Bottom = S.Rows;
  S.Col = 1;
  S.Row = 1;
  S.Attr = 0x07;
  S.CursorStart = 6;
  S.CursorEnd = 7;
  ResetPlainLine();
}

void SetWindow(int Left, int Top, int Right, int Bottom) {
  const Screen& S = TheScreen;
  if (Left < 1 || Left > Right || Right > S.Cols || Top < 1 || Top > Bottom || Bottom > S.Rows)
    return;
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

namespace {

// Plain mode shows no cells: the cursor moves as the text would move it,
// wrapping and scrolling included, and nothing else changes.
void MoveOverText(size_t Length) {
  Screen& S = TheScreen;
  const size_t Width = size_t(WindowWidth());
  const size_t Cols = size_t(S.Col - 1) + Length;
  const size_t Rows = Cols / Width;  // row ends passed: each a wrap
  S.Col = int(Cols % Width) + 1;
  S.Row = int(std::min<size_t>(size_t(S.Row) + Rows, size_t(WindowHeight())));
}

}  // namespace

bool PlainKeepsCells = false;

void WriteChars(std::string_view Cp437) {
  Screen& S = TheScreen;
  if (Mode == ConsoleMode::Plain && !PlainKeepsCells) {
    MoveOverText(Cp437.size());
    PlainText(Cp437);
    AfterOutput();
    return;
  }
  const int Width = WindowWidth();
  // A row's worth at a time; the wrap and the scroll happen at its end.
  for (size_t I = 0; I < Cp437.size();) {
    const size_t Room = size_t(Width - S.Col + 1);
    const size_t Take = std::min(Room, Cp437.size() - I);
    // Through a local copy: the text might alias the cells otherwise, and
    // the loop would go one byte at a time.
    uint8_t Chars[ScreenColsMax];
    std::memcpy(Chars, Cp437.data() + I, Take);
    Cell* At = &CellAt(S, S.Left + S.Col - 1, S.Top + S.Row - 1);
    const uint8_t Attr = S.Attr;
    size_t K = 0;
    for (; K + 8 <= Take; K += 8)  // fixed-length steps the compiler turns into vectors
      for (size_t J = 0; J < 8; ++J) At[K + J] = Cell{Chars[K + J], Attr};
    for (; K < Take; ++K) At[K] = Cell{Chars[K], Attr};
    I += Take;
    S.Col += int(Take);
    if (S.Col > Width) {
      S.Col = 1;
      NextRow();
    }
  }
  if (Mode == ConsoleMode::Plain) PlainText(Cp437);
  AfterOutput();
}

void WriteChar(uint8_t Ch) {
  char C = char(Ch);
  WriteChars(std::string_view(&C, 1));
}

void WriteNumber(long long N) {
  char Buf[24];
  char* End = Buf + sizeof Buf;
  char* P = End;
  // Digits from the magnitude as unsigned, so the lowest value has one too.
  unsigned long long M = N < 0 ? 0ULL - (unsigned long long)N : (unsigned long long)N;
  do *--P = char('0' + M % 10);
  while ((M /= 10) != 0);
  if (N < 0) *--P = '-';
  WriteChars(std::string_view(P, size_t(End - P)));
}

void LineEnd() {
  TheScreen.Col = 1;
  if (Mode == ConsoleMode::Plain && !PlainKeepsCells)
    TheScreen.Row = std::min(TheScreen.Row + 1, WindowHeight());
  else
    NextRow();
  if (Mode == ConsoleMode::Plain) PlainLineEnd();
  AfterOutput();
}

void SetCursorType(int Start, int End) {
  TheScreen.CursorStart = Start;
  TheScreen.CursorEnd = End;
}

}  // namespace platform
