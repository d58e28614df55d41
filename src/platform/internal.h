// Shared by the files of the platform layer only, under a heading per file:
// the one write loop, the plain transcript, and the hooks between the
// terminal's capabilities, the renderer and the tty. What only the POSIX
// files share (system calls, the board's files, signals) is in posix.h,
// what only the Windows files share in windows/windows.h.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// ---- syscalls.cpp: the one write loop --------------------------------------

// Where a write goes: a file, behind the fault countdown; standard output
// or error, outside it; the terminal, outside it and waiting while the
// descriptor is full (another program may have left it non-blocking).
enum class Sink { File, Stream, Terminal };
// The one write loop: all N bytes, over partial writes. An error number; a
// write that takes nothing is the disk full (ErrShortWrite, errno ENOSPC).
// Safe in a signal handler for Sink::Terminal.
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To = Sink::File);

// ---- keyreader.cpp: plain input ----------------------------------------------

// One byte of standard input (InputFd) for plain mode; false at end of
// input or on a read error. A break that interrupts the read is the break.
bool ReadPlainByte(uint8_t& Byte);

// ---- locate.cpp: the lock ------------------------------------------------------

// On a way out that does not return (error stop, break, signal): the held
// lock's name is removed; the lock itself goes with the process.
void DropHeldLock();

// ---- env.cpp ----------------------------------------------------------------

// A monotonic clock in nanoseconds, for waits and the pace of rendering.
long long MonotonicNs();

// ---- warnings.cpp -----------------------------------------------------------

// Text to standard error, whole; a failure is not reported (nowhere to).
void WriteStderr(std::string_view Text);
// Writes the warnings held back while the terminal was in use.
void FlushWarnings();

// ---- runerror.cpp -----------------------------------------------------------

// Set once a way out of the program has begun (error stop, break): input
// is no longer polled for a break.
extern bool Stopping;

// ---- output.cpp: the plain transcript ---------------------------------------

// Text written, a line end, and the end of a pending, non-empty line
// (cursor to another row, a window set or cleared).
void PlainText(std::string_view Cp437);
void PlainLineEnd();
void PlainBreakLine();
// Forgets a pending line and a transcript turned off (part of ResetScreen).
void ResetPlainLine();
// Writes the plain buffer out; returns an error number.
int FlushPlain();

// ---- term.cpp: what the terminal can do -------------------------------------

// The capabilities used; the names are terminfo's.
enum Capability {
  CapCup, CapClear, CapSgr0, CapSetaf, CapSetab, CapRev, CapBold, CapBlink,
  CapCivis, CapCnorm, CapCvvis, CapSs, CapSe, CapSmacs, CapRmacs, CapAcsc,
  CapEnacs, CapKhome, CapKend, CapCount
};
struct TerminalCaps {
  std::string Strings[CapCount];  // raw capability strings, empty when absent
  int Colours;
  bool AutoMargin, EatNewline;    // am, xenl
  char LineDrawing[128];          // VT100 letter -> this terminal's, 0 when absent
};
extern TerminalCaps TermCaps;
// Reads the capabilities of terminal type Term once (setupterm); sets
// UseColour and the key decoder's Home and End. False when terminfo does
// not know Term, or it cannot move the cursor and clear.
bool ReadCapabilities(const char* Term);
bool HasCap(Capability C);
// Appends a capability, without its padding; nothing when it is absent.
void AppendCap(std::string& Out, Capability C);
void AppendCapParam(std::string& Out, Capability C, int P1, int P2 = 0);
// Whether the user's locale is UTF-8; the program itself stays in "C".
bool LocaleIsUtf8();

// ---- render.cpp: the renderer -----------------------------------------------

// Forgets what the terminal shows, its cursor and its rendition; Cleared:
// as just after a clear, in the default rendition.
void ResetRenderer(bool Cleared);
// The terminal's size in rows and columns; true when it differs from the
// size of the last render.
bool SetRenderSize(int Rows, int Cols);
// Clears the terminal in its default colours; it then shows blank cells.
void AppendClear(std::string& Out);
// The cells that differ from what the terminal shows, then the cursor; the
// terminal then counts as showing TheScreen.
void AppendChanges(std::string& Out);
// What puts the terminal back at the end: rendition, cursor shape, and the
// cursor below the last text.
std::string BuildExitText();

// ---- tty.cpp: the terminal device -------------------------------------------

// True once the terminal is in raw mode.
extern bool TerminalActive;
// Set when a write to the terminal failed: nothing more is sent to it.
extern bool TerminalBroken;
// Set by SIGWINCH while the terminal is in use: the next render sends every
// cell, since a resize may have cut or moved what the terminal shows even
// when the size is back as it was. A key read it interrupts renders first.
extern volatile sig_atomic_t WindowChanged;
// Ends the terminal session (restore, final cursor); idempotent.
void StopTerminal();

// ---- keys.cpp ---------------------------------------------------------------

// The terminal's own Home and End sequences (terminfo khome, kend), for the
// key decoder; empty when unknown.
void SetTerminalKeys(const char* Home, const char* End);

}  // namespace platform

#if !defined(_WIN32)
#include "platform/posix.h"
#endif
