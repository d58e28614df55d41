// The terminal's side of rendering that every system shares: the render
// itself (the size taken, a full redraw after a resize, noted for the key
// reader while the browse keys are on, the changed cells sent whole), and
// the bytes that put the terminal back, prepared ahead of time and
// double-buffered, so a signal handler or the console's control thread
// always finds a whole copy. The device itself is tty.cpp (POSIX) or
// windows/console.cpp.
#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

bool TerminalActive = false;
bool TerminalBroken = false;
volatile sig_atomic_t WindowChanged = 0;
bool ResizeToReport = false;

namespace {

constexpr size_t ExitMax = 512;
char ExitBytes[2][ExitMax];
volatile sig_atomic_t ExitLen[2] = {0, 0};
volatile sig_atomic_t ExitIndex = 0;

}  // namespace

void PrepareExitBytes() {
  const std::string Text = BuildExitText();
  const int Next = 1 - ExitIndex;
  const size_t Len = Text.size() < ExitMax ? Text.size() : ExitMax;
  std::memcpy(ExitBytes[Next], Text.data(), Len);
  ExitLen[Next] = sig_atomic_t(Len);
  ExitIndex = Next;
}

void SendExitBytes() {
  const int I = ExitIndex;
  if (!TerminalBroken) WriteTerminal(ExitBytes[I], size_t(ExitLen[I]));
}

void SendOrStop(const std::string& Out) {
  if (Out.empty()) return;
  if (int E = WriteTerminal(Out.data(), Out.size())) {
    TerminalBroken = true;  // nothing more is sent; the stop still restores the modes
    RunErrorStop(E, PlaceWriteTerminal);
  }
}

bool TakeTerminalSize() {
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  return SetRenderSize(Rows <= 0 ? 25 : Rows, Cols <= 0 ? 80 : Cols);
}

void ShowTerminal() {
  TerminalBroken = false;
  TerminalActive = true;
  std::string Out;
  AppendClear(Out);
  PrepareExitBytes();
  SendOrStop(Out);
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
  if (TakeTerminalSize() || Resized) {
    AppendClear(Out);  // redraw in full
    if (BrowseKeys) ResizeToReport = true;  // the caller lays its screen out again
  }
  RenderToText(Out);
  SendOrStop(Out);
}

// ---- tests only -------------------------------------------------------------

bool LoadTerminalType(const char* Term, int Rows, int Cols) {
  if (!ReadCapabilities(Term)) return false;
  ResetRenderer(true);  // as after the clear at start
  SetRenderSize(Rows, Cols);
  return true;
}

std::string TerminalExitText() {
  return std::string(ExitBytes[ExitIndex], size_t(ExitLen[ExitIndex]));
}

}  // namespace platform
