// Hooks for tests and fuzzers into the platform layer: the program itself
// never sets or calls them, and nothing above the platform but the tests
// includes this header.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// The N-th system call of the file services from now fails with FailErrno
// (an EINTR is retried like a real one; a failing close still releases the
// descriptor).
extern int FailCountdown;
extern int FailErrno;
// The lanes the content digest takes its stripes with: 0 the widest the
// CPU has, 1 plain 64-bit words, 2 SSE2 (x86 only). Every choice gives the
// same digest.
extern int DigestLanes;
// Plain-mode transcript sink: when set, plain output is appended here
// instead of being written to standard output.
extern std::string* PlainCapture;
// Plain mode writes text into the screen's cells as the terminal does
// (tests read them back); the program leaves them alone, since plain mode
// shows none.
extern bool PlainKeepsCells;
// Descriptor that plain-mode and terminal input read (tests point it at a
// pipe).
extern int InputFd;
// Takes the capabilities of terminal type Term without touching the
// terminal, as if it had Rows rows of Cols columns and had just been
// cleared; false when terminfo does not know Term.
bool LoadTerminalType(const char* Term, int Rows, int Cols = 80);
// Appends what RenderScreen would send now (no input polled); the terminal
// then counts as showing TheScreen.
void RenderToText(std::string& Out);
// The bytes RestoreTerminal would send now.
std::string TerminalExitText();
// Forgets queued key bytes, a pending scan code and an end of input.
void ResetTerminalInput();

}  // namespace platform
