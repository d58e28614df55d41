// Menu mode in a terminal that is too small: the message, the wait for a
// resize, and the full redraw afterwards. The redraw goes through the
// renderer's own contract (send what differs), so it needs nothing of its
// internals.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace platform {

namespace {

// Installed only while waiting, so a resize cuts the nap short.
void OnResize(int) {}

bool LargeEnough() {
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  return Rows >= 24 && Cols >= 80;
}

void WriteMessage() {
  const char* const Message = "\r\nKARVELOX needs a terminal of at least 80 x 24\r\n";
  size_t Len = std::strlen(Message);
  const char* P = Message;
  while (Len > 0) {
    ssize_t N = write(1, P, Len);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;  // the redraw after the resize shows the screen anyway
    P += N;
    Len -= size_t(N);
  }
}

// Up to 50 ms, cut short by a resize signal.
void Nap() {
  timespec T{0, 50000000L};
  nanosleep(&T, nullptr);
}

// Whatever the terminal shows after a resize, every cell is sent: first a
// screen that matches no cell of the real one (byte 0, blinking black on
// black, which the program never writes), then the real one.
void RedrawInFull() {
  static Screen Saved;  // static: two screens are too large for a small stack
  Saved = TheScreen;
  for (auto& Row : TheScreen.Cells)
    for (Cell& C : Row) C = Cell{0, 0x80};
  RenderScreen();
  TheScreen = Saved;
  RenderScreen();
}

}  // namespace

void WaitForTerminalSize() {
  if (Mode != ConsoleMode::Terminal || LargeEnough()) return;
  struct sigaction A {}, Old {};
  A.sa_handler = OnResize;
  sigemptyset(&A.sa_mask);
  sigaction(SIGWINCH, &A, &Old);
  WriteMessage();
  while (!LargeEnough()) {
    PollTerminalInput();  // a Ctrl-C typed meanwhile is the break
    CheckBreak();
    Nap();
  }
  sigaction(SIGWINCH, &Old, nullptr);
  RedrawInFull();
}

}  // namespace platform
