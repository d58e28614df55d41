// Shared by the files of the platform layer only: the plain-mode transcript,
// the hooks between the screen model, the output and the terminal, and the
// file services that the board files and the backup exchange share.
#pragma once

#include <dirent.h>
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
// Text to standard error, whole; a failure is not reported (nowhere to).
void WriteStderr(std::string_view Text);
// A monotonic clock in nanoseconds, for waits and the pace of rendering.
long long MonotonicNs();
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

// ---- syscalls.cpp: the system calls of the file services -------------------

// Each behind the fault countdown (FaultNow: true when this call is to
// fail, errno set); EINTR is retried. They return what the call returns,
// errno set on failure. Names are relative to a directory descriptor, and
// no call follows a link in the last component of a name.
bool FaultNow();
// At start, outside the countdown: a closed descriptor 0 to 2 gets the null
// device, so no board file can land on it.
void FillStandardDescriptors();
int OpenFd(const char* Path, int Flags, mode_t Perm = 0);  // never 0 to 2
int OpenAtFd(int DirFd, const std::string& Name, int Flags, mode_t Perm = 0);
int CloseFd(int& Fd);  // an error number; Fd is -1 afterwards
int FstatFd(int Fd, struct stat& S);
int StatAt(int DirFd, const std::string& Name, struct stat& S);
int FsyncFd(int Fd);
int UnlinkAt(int DirFd, const std::string& Name);
int LinkAt(int DirFd, const std::string& From, const std::string& To);
int RenameAt(int DirFd, const std::string& From, const std::string& To);
// renameat2 with Flags inside the directory; ENOSYS where the system lacks it.
int RenameWithFlags(int DirFd, const std::string& From, const std::string& To, unsigned Flags);
// A removal outside the fault countdown, safe in a signal handler: for a
// name whose removal may fail without harm (the lock's, on the way out).
void RemoveNameUncounted(int DirFd, const char* Name);
// Outside the countdown, for a dry run's look: faccessat.
int AccessAt(int DirFd, const std::string& Name, int Access, int Flags);
// Outside the countdown, advice only (a failure shows at the flush): Len
// bytes of Fd from From handed to the disk without waiting, where the
// system can (Linux).
void AdviseWriteOut(int Fd, uint64_t From, uint64_t Len);
// The text of a link; false on failure.
bool ReadLinkAt(int DirFd, const std::string& Name, std::string& Out);
int FchmodFd(int Fd, mode_t Perm);
int FchownFd(int Fd, uid_t Uid, gid_t Gid);
int TryLock(int Fd);
// A directory stream on Fd (which it then owns); nullptr on failure.
DIR* OpenDirStream(int Fd);
// One entry; nullptr at the end (errno 0) or on an error. A readdir that
// failed keeps its place, so an EINTR is read again.
dirent* ReadDirEntry(DIR* D);
// Closes the stream and its descriptor, even when the call fails.
void CloseDirStream(DIR* D);
ssize_t PreadFd(int Fd, uint8_t* Buf, size_t N, uint64_t At);
// The one read loop: up to Max bytes, over partial reads; Got is less than
// Max only at the end of the file. An error number.
int ReadAll(int Fd, uint8_t* Buf, size_t Max, size_t& Got);
// Where a write goes: a file, behind the fault countdown; standard output
// or error, outside it; the terminal, outside it and waiting while the
// descriptor is full (another program may have left it non-blocking).
enum class Sink { File, Stream, Terminal };
// The one write loop: all N bytes, over partial writes. An error number; a
// write that takes nothing is the disk full (ErrShortWrite, errno ENOSPC).
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To = Sink::File);

// ---- files.cpp: shared by the board's files -----------------------------------

// The one copy loop: Len bytes of From from offset 0 (all of it when Len is
// UINT64_MAX) onto the end of To; an error number.
int CopyFileBytes(int From, int To, uint64_t Len);
// The owner and group of S onto Fd, where the system permits; a user who
// may not give the file away may still keep its group when it is one of
// the user's own. An error number.
int CopyOwner(int Fd, const struct stat& S);
std::string Join(const std::string& Dir, const std::string& Name);
bool SameIgnoringCase(const char* A, const char* B);

// ---- locate.cpp: finding the board and the lock -----------------------------

// Fills Dir, DirFd, the names and the paths; false when MESSAGES.RA is
// missing or ambiguous, or a link to it is refused or cannot be followed
// (B.Why says which). With AreaMissing given, a MESSAGES.RA that is not
// there is no failure: *AreaMissing is set and AreaName is a new
// MESSAGES.RA in RaDir.
bool Locate(const std::string& RaDir, BoardFiles& B, bool* AreaMissing = nullptr);
// Under the lock: the names found again in the same directory, since the
// run that held it may have changed them; false (B.Why) when the board is
// gone or now lives in another directory.
bool LocateAgain(const std::string& RaDir, BoardFiles& B, bool* AreaMissing = nullptr);
// The exclusive lock of the board directory (B.LockFd), waiting as
// OpenBoard says.
OpenResult LockBoard(BoardFiles& B);
// Gives the lock back (its file removed first, so a waiting run sees it go).
void UnlockBoard(BoardFiles& B);
// On a way out that does not return (error stop, break, signal): the held
// lock's name is removed; the lock itself goes with the process.
void DropHeldLock();
// A regular file, open for reading (B.AreaFd, B.AreaSize and the marks
// that know it again); when ForWriting it must also be writable now and not
// write-protected for everyone. Refused above BoardSizeMax.
bool OpenArea(BoardFiles& B, bool ForWriting);
// ErrNone while the name MESSAGES.RA still holds the file that was read
// (the same inode, size and modification time), ErrBoardChanged when it
// does not, or the error number of a failing look.
int AreaUnchanged(const BoardFiles& B);
// A companion's name that holds a link or another file that is not
// regular or a directory is stale: the name is removed, never followed.
// ErrNone when the name is free or a regular file or directory now.
int ClearStaleName(const BoardFiles& B, const std::string& Name);
// fsync of the board directory; an error number.
int FlushDir(BoardFiles& B);
// The name of the backup's temporary link and of the lock, inside the
// board directory.
extern const char* const LinkName;
extern const char* const LockName;

}  // namespace platform
