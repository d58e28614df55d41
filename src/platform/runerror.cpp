// The ways out of the program: the run-time error stop, the break, and the
// orderly end. Each flushes what is on screen and restores the terminal.
#include <cstdio>

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

bool Stopping = false;  // an error while stopping must not stop again
bool OutputIsData = false;

void SetOutputIsData(bool IsData) { OutputIsData = IsData; }

namespace {

void LineToStderr(const char* Line) {
  WriteStderr(Line);
  WriteStderr("\n");
}

// The screen as it stands goes out, the terminal is given back, and the
// warnings held for it follow.
void EndTerminal() {
  RenderScreen();
  StopTerminal();
  FlushWarnings();
}

}  // namespace

[[noreturn]] void RunErrorStop(int Number, uint32_t Place) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "Runtime error %03d at %04X:%04X.", Number & 0xFFFF,
                unsigned(Place >> 16), unsigned(Place & 0xFFFF));
  if (Stopping) {
    RestoreTerminal();
    LineToStderr(Line);
    DropHeldLock();
    EndProcess(Number);
  }
  Stopping = true;
  if (Mode == ConsoleMode::Terminal) {
    if (TheScreen.Col > 1) LineEnd();
    WriteChars(Line);
    LineEnd();
    RenderScreen();
    StopTerminal();
    if (TerminalBroken) {  // the terminal itself failed
      LineToStderr(Line);
    }
    FlushWarnings();
  } else if (PlainCapture) {
    PlainBreakLine();
    PlainText(Line);
    PlainLineEnd();
  } else if (Place == PlaceWriteStdout) {
    // Standard output failed somewhere inside a line: the line goes where
    // it stands on a line of its own.
    LineToStderr(Line);
  } else if (OutputIsData) {
    FlushPlain();  // the rows before the stop
    LineToStderr(Line);
  } else {
    PlainBreakLine();
    PlainText(Line);
    PlainLineEnd();
    if (FlushPlain() != ErrNone) {  // standard output itself failed
      LineToStderr(Line);
    }
  }
  DropHeldLock();
  EndProcess(Number);
}

[[noreturn]] void BreakStop() {
  BreakPending = 0;
  Stopping = true;
  WriteChars("^C");
  LineEnd();
  if (Mode == ConsoleMode::Terminal)
    EndTerminal();
  else
    FlushPlain();
  DropHeldLock();
  EndProcess(255);
}

[[noreturn]] void ExitProgram(int Code) {
  if (Mode == ConsoleMode::Terminal) {
    EndTerminal();
  } else if (int E = FlushPlain()) {
    RunErrorStop(E, PlaceWriteStdout);
  }
  EndProcess(Code);
}

}  // namespace platform
