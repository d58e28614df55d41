// The tty: raw mode from a saved copy of the terminal's modes, the writes
// that send the renderer's bytes whole, the size and SIGWINCH, and the way
// back. The bytes that put the terminal back are prepared ahead of time
// (display.cpp), so a signal handler needs only write and tcsetattr.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

namespace {

termios SavedModes;        // the terminal's modes before raw mode
bool SavedValid = false;

void SetRawMode() {
  SavedValid = tcgetattr(0, &SavedModes) == 0;
  if (!SavedValid) return;
  termios Raw = SavedModes;
  Raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  Raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &Raw);
}

// A key read that waits returns, so the menu is drawn again at once, not
// at the next key.
void OnWindowChange(int) { WindowChanged = 1; }

}  // namespace

// The held signals wait, so their handler never cuts an escape sequence in
// two.
int WriteTerminal(const char* Bytes, size_t Len) {
  sigset_t Before;
  HoldSignalsBriefly(Before);
  const int E = WriteAll(1, reinterpret_cast<const uint8_t*>(Bytes), Len, Sink::Terminal);
  EndBriefHold(Before);
  return E;
}

bool InputIsTerminal() { return isatty(0) == 1; }
bool OutputIsTerminal() { return isatty(1) == 1; }

void TerminalSize(int& Rows, int& Cols) {
  winsize W{};
  Rows = Cols = 0;
  if (ioctl(1, TIOCGWINSZ, &W) == 0) {
    Rows = W.ws_row;
    Cols = W.ws_col;
  }
}

bool StartTerminal() {
  std::string Term = GetEnv("TERM");
  if (Term.empty() || !ReadCapabilities(Term.c_str())) return false;
  ResetRenderer(false);
  Utf8Locale = LocaleIsUtf8();
  HandleSignal(SIGWINCH, OnWindowChange);
  TakeTerminalSize();
  SetRawMode();
  ShowTerminal();
  return true;
}

void RestoreTerminal() {
  if (!TerminalActive) return;
  TerminalActive = false;
  SendExitBytes();
  if (SavedValid) tcsetattr(0, TCSANOW, &SavedModes);
}

void StopTerminal() {
  if (!TerminalActive) return;
  RenderScreen();
  sigset_t Before;
  HoldSignalsBriefly(Before);  // a handler must not restore halfway with us
  RestoreTerminal();
  EndBriefHold(Before);
}

}  // namespace platform
