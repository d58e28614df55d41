// Menu mode in a terminal that is too small: the message, shown alone on
// the terminal, and the wait for a resize. The message is drawn through the
// screen model and the renderer, which sends everything again once the
// size has changed, so the menu comes back whole.
#include <ctime>
#include <string_view>

#include "platform/platform.h"

namespace platform {

namespace {

const char* const Message = "KARVELOX needs a terminal of at least 80 x 24";

bool LargeEnough(int& Rows, int& Cols) {
  TerminalSize(Rows, Cols);
  return Rows >= 24 && Cols >= 80;
}

// The message on an otherwise blank screen, its words wrapped at the
// terminal's width (or the screen's, when narrower); a terminal of 24 rows
// shows rows 2 to 25 of a 25-row screen.
void DrawMessage(int Rows, int Cols) {
  Screen& S = TheScreen;
  for (auto& Line : S.Cells)
    for (Cell& C : Line) C = Cell{' ', 0x07};
  const int Width = Cols < 1 ? S.Cols : Cols < S.Cols ? Cols : S.Cols;
  int Row = Rows == 24 && S.Rows == 25 ? 2 : 1, Col = 1;
  std::string_view Rest = Message;
  while (!Rest.empty() && Row <= S.Rows) {
    const size_t End = Rest.find(' ');
    std::string_view Word = Rest.substr(0, End);
    Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
    if (Col > 1 && Col + int(Word.size()) - 1 > Width) {
      ++Row;
      Col = 1;
    }
    for (char Ch : Word)
      if (Col <= Width && Row <= S.Rows) CellAt(S, Col++, Row) = Cell{uint8_t(Ch), 0x07};
    ++Col;
  }
  // The cursor, hidden, on the row below: a break writes its "^C" there.
  S.Left = S.Top = 1;
  S.Right = S.Cols;
  S.Bottom = S.Rows;
  S.Col = 1;
  S.Row = Row < S.Rows ? Row + 1 : S.Rows;
  S.CursorStart = 10;
  S.CursorEnd = 0;
  RenderScreen();
}

void Nap() {
  timespec T{0, 50000000L};  // 50 ms, cut short by a resize (the tty's SIGWINCH handler)
  nanosleep(&T, nullptr);
}

}  // namespace

void WaitForTerminalSize() {
  int Rows = 0, Cols = 0;
  if (Mode != ConsoleMode::Terminal || LargeEnough(Rows, Cols)) return;
  static Screen Saved;  // static: a screen is too large for a small stack
  Saved = TheScreen;
  int DrawnRows = -1, DrawnCols = -1;
  while (!LargeEnough(Rows, Cols)) {
    if (Rows != DrawnRows || Cols != DrawnCols) DrawMessage(Rows, Cols);
    DrawnRows = Rows;
    DrawnCols = Cols;
    PollTerminalInput();  // a Ctrl-C typed meanwhile is the break
    CheckBreak();
    Nap();
  }
  TheScreen = Saved;
  RenderScreen();  // the size has changed: the renderer sends every cell
}

}  // namespace platform
