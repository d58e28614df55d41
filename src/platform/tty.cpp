// The tty: raw mode from a saved copy of the terminal's modes, the writes
// that send the renderer's bytes whole, the size and SIGWINCH, and the way
// back. The bytes that put the terminal back are prepared ahead of time, so
// a signal handler needs only write and tcsetattr.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

bool TerminalActive = false;
bool TerminalBroken = false;
volatile sig_atomic_t WindowChanged = 0;

namespace {

termios SavedModes;        // the terminal's modes before raw mode
bool SavedValid = false;

// The exit bytes, double-buffered so a signal handler always finds a whole
// copy: the index flips only after the new copy is complete.
constexpr size_t ExitMax = 512;
char ExitBytes[2][ExitMax];
volatile sig_atomic_t ExitLen[2] = {0, 0};
volatile sig_atomic_t ExitIndex = 0;

void PrepareExitBytes() {
  const std::string Text = BuildExitText();
  const int Next = 1 - ExitIndex;
  const size_t Len = Text.size() < ExitMax ? Text.size() : ExitMax;
  std::memcpy(ExitBytes[Next], Text.data(), Len);
  ExitLen[Next] = sig_atomic_t(Len);
  ExitIndex = Next;
}

// Sends bytes to the terminal, whole: the held signals wait, so their
// handler never cuts an escape sequence in two. An error number.
int WriteTerminal(const char* Bytes, size_t Len) {
  sigset_t Before;
  HoldSignalsBriefly(Before);
  const int E = WriteAll(1, reinterpret_cast<const uint8_t*>(Bytes), Len, Sink::Terminal);
  EndBriefHold(Before);
  return E;
}

void SendOrStop(const std::string& Out) {
  if (Out.empty()) return;
  if (int E = WriteTerminal(Out.data(), Out.size())) {
    TerminalBroken = true;  // nothing more is sent; the stop still restores the modes
    RunErrorStop(E, PlaceWriteTerminal);
  }
}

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

// The renderer gets the terminal's size; true when it changed.
bool TakeTerminalSize() {
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  return SetRenderSize(Rows <= 0 ? 25 : Rows, Cols <= 0 ? 80 : Cols);
}

// A key read that waits returns, so the menu is drawn again at once, not
// at the next key.
void OnWindowChange(int) { WindowChanged = 1; }

}  // namespace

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
  TerminalBroken = false;
  SetRawMode();
  TerminalActive = true;
  std::string Out;
  AppendClear(Out);
  PrepareExitBytes();
  SendOrStop(Out);
  return true;
}

void RenderToText(std::string& Out) {
  AppendChanges(Out);
  PrepareExitBytes();
}

void RenderScreen() {
  if (!TerminalActive || TerminalBroken) return;
  PollTerminalInput();  // a waiting Ctrl-C stops a long pass
  std::string Out;
  const bool Resized = WindowChanged != 0;
  WindowChanged = 0;
  if (TakeTerminalSize() || Resized) AppendClear(Out);  // redraw in full
  RenderToText(Out);
  SendOrStop(Out);
}

void RestoreTerminal() {
  if (!TerminalActive) return;
  TerminalActive = false;
  const int I = ExitIndex;
  if (!TerminalBroken) WriteTerminal(ExitBytes[I], size_t(ExitLen[I]));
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

// ---- tests only -------------------------------------------------------------

bool LoadTerminalType(const char* Term, int Rows) {
  if (!ReadCapabilities(Term)) return false;
  ResetRenderer(true);  // as after the clear at start
  SetRenderSize(Rows, 80);
  return true;
}

std::string TerminalExitText() {
  return std::string(ExitBytes[ExitIndex], size_t(ExitLen[ExitIndex]));
}

}  // namespace platform
