// Shared by the files of the platform layer only: the plain-mode transcript,
// the hooks between the screen model, the output and the terminal, and the
// file services that the board files and the backup exchange share.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Plain transcript: text written, a line end, and the end of a pending,
// non-empty line (cursor to another row, a window set or cleared).
void PlainText(std::string_view Cp437);
void PlainLineEnd();
void PlainBreakLine();
// Forgets a pending line and a transcript turned off (part of ResetScreen).
void ResetPlainLine();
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
// Set by SIGWINCH while the terminal is in use: the next render sends every
// cell, since a resize may have cut or moved what the terminal shows even
// when the size is back as it was. A key read it interrupts renders first.
extern volatile sig_atomic_t WindowChanged;
// The terminal's own Home and End sequences (terminfo khome, kend), for the
// key decoder; empty when unknown.
void SetTerminalKeys(const char* Home, const char* End);

// ---- files.cpp: shared with exchange.cpp ------------------------------------

// The system calls of the board files, each behind the fault countdown
// (FaultNow: true when this call is to fail, errno set); EINTR is retried.
// They return what the call returns, errno set on failure.
bool FaultNow();
int OpenFd(const char* Path, int Flags, mode_t Perm = 0);  // never 0 to 2
int CloseFd(int& Fd);  // an error number; Fd is -1 afterwards
int FstatFd(int Fd, struct stat& S);
int LstatPath(const std::string& Path, struct stat& S);
int FsyncFd(int Fd);
int UnlinkPath(const std::string& Path);
int LinkPath(const std::string& From, const std::string& To);
int RenamePath(const std::string& From, const std::string& To);
int FchmodFd(int Fd, mode_t Perm);
int FchownFd(int Fd, uid_t Uid, gid_t Gid);
int TryLock(int Fd);
ssize_t ReadFd(int Fd, uint8_t* Buf, size_t N);
ssize_t WriteFd(int Fd, const uint8_t* Buf, size_t N);
// Writes all N bytes, looping over partial writes; an error number.
int WriteAll(int Fd, const uint8_t* Buf, size_t N);

std::string Join(const std::string& Dir, const std::string& Name);
// Fills Dir, AreaPath, TempPath and BackupPath; false when MESSAGES.RA is
// missing or ambiguous, or a link to it cannot be resolved. With AreaMissing
// given, a MESSAGES.RA that is not there is no failure: *AreaMissing is set
// and AreaPath names a new MESSAGES.RA in RaDir.
bool Locate(const std::string& RaDir, BoardFiles& B, bool* AreaMissing = nullptr);
// The exclusive lock on B.Dir (B.DirFd), waiting as OpenBoard says.
OpenResult LockDir(BoardFiles& B);
// A regular file, open for reading (B.AreaFd, B.AreaSize); when ForWriting
// it must also be writable now and not write-protected for everyone.
bool OpenArea(BoardFiles& B, bool ForWriting);
// fsync of the board directory; an error number.
int FlushDir(BoardFiles& B);

}  // namespace platform
