// Shared by the files of the platform layer only: the plain-mode transcript
// and the hooks between the screen model, the output and the terminal.
#pragma once

#include <string_view>

namespace platform {

// Plain transcript: text written, a line end, and the end of a pending,
// non-empty line (cursor to another row, a window set or cleared).
void PlainText(std::string_view Cp437);
void PlainLineEnd();
void PlainBreakLine();
// Writes the plain buffer out; returns an error number.
int FlushPlain();
// Ends the terminal session (restore, final cursor); idempotent.
void StopTerminal();
// Writes the warnings held back while the terminal was in use.
void FlushWarnings();
// True once the terminal is in raw mode.
extern bool TerminalActive;
// Set when a write to the terminal failed: nothing more is sent to it.
extern bool TerminalBroken;
// Set once a way out of the program has begun (error stop, break): input
// is no longer polled for a break.
extern bool Stopping;
// The terminal's own Home and End sequences (terminfo khome, kend), for the
// key decoder; empty when unknown.
void SetTerminalKeys(const char* Home, const char* End);

}  // namespace platform
