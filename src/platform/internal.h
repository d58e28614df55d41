// Shared by the files of the platform layer only, under a heading per file:
// the system calls behind the fault countdown, what the board's files, the
// lock and the exchange share, the plain transcript, and the hooks between
// the terminal's capabilities, the renderer and the tty.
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

// ---- syscalls.cpp: the system calls of the file services --------------------

// Each behind the fault countdown (FaultNow: true when this call is to
// fail, errno set); EINTR is retried. They return what the call returns,
// errno set on failure. Names are relative to a directory descriptor, and
// no call follows a link in the last component of a name.
bool FaultNow();
int OpenFd(const char* Path, int Flags, mode_t Perm = 0);  // never 0 to 2
int OpenAtFd(int DirFd, const std::string& Name, int Flags, mode_t Perm = 0);
int CloseFd(int& Fd);  // an error number; Fd is -1 afterwards
int FstatFd(int Fd, struct stat& S);
int StatAt(int DirFd, const std::string& Name, struct stat& S);
int FsyncFd(int Fd);
int UnlinkAt(int DirFd, const std::string& Name);
int LinkAt(int DirFd, const std::string& From, const std::string& To);
int RenameAt(int DirFd, const std::string& From, const std::string& To);
// linkat and renameat from one directory to another (a link is never followed).
int LinkBetween(int FromDir, const std::string& From, int ToDir, const std::string& To);
int RenameBetween(int FromDir, const std::string& From, int ToDir, const std::string& To);
int MakeDirAt(int DirFd, const std::string& Name, mode_t Perm);
// renameat2 with Flags inside the directory; ENOSYS where the system lacks it.
int RenameWithFlags(int DirFd, const std::string& From, const std::string& To, unsigned Flags);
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
// Safe in a signal handler for Sink::Terminal.
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To = Sink::File);

// Outside the countdown. At start: a closed descriptor 0 to 2 gets the null
// device, so no board file can land on it.
void FillStandardDescriptors();
// A removal safe in a signal handler, for a name whose removal may fail
// without harm (the lock's, on the way out).
void RemoveNameUncounted(int DirFd, const char* Name);
// faccessat, for a dry run's look.
int AccessAt(int DirFd, const std::string& Name, int Access, int Flags);
// Advice only (a failure shows at the flush): Len bytes of Fd from From
// handed to the disk without waiting, where the system can (Linux).
void AdviseWriteOut(int Fd, uint64_t From, uint64_t Len);

// ---- locate.cpp: finding the board and the lock -----------------------------

// The name of the backup's temporary link and of the lock, inside the
// board directory.
extern const char* const LinkName;
extern const char* const LockName;
std::string Join(const std::string& Dir, const std::string& Name);
bool SameIgnoringCase(const char* A, const char* B);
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
// A companion's name that holds a link or another file that is not
// regular or a directory is stale: the name is removed, never followed.
// ErrNone when the name is free or a regular file or directory now.
int ClearStaleName(const BoardFiles& B, const std::string& Name);
// True when File belongs to this user, to the owner of the area file
// (Area) or to the owner of the board directory (Dir): one that no other
// user of a shared directory can have put there.
bool OwnerTrusted(const struct stat& File, const struct stat& Area, const struct stat& Dir);
// The exclusive lock of the board directory (B.LockFd), waiting as
// OpenBoard says.
OpenResult LockBoard(BoardFiles& B);
// Gives the lock back (its file removed first, so a waiting run sees it go).
void UnlockBoard(BoardFiles& B);
// On a way out that does not return (error stop, break, signal): the held
// lock's name is removed; the lock itself goes with the process.
void DropHeldLock();

// ---- files.cpp: shared with the exchange and the audit log ------------------

// The one copy loop: Len bytes of From from offset 0 (all of it when Len is
// UINT64_MAX) onto the end of To; an error number.
int CopyFileBytes(int From, int To, uint64_t Len);
// The owner and group of S onto Fd, where the system permits; a user who
// may not give the file away may still keep its group when it is one of
// the user's own. An error number.
int CopyOwner(int Fd, const struct stat& S);
// A flushed copy of the regular file From (never through a link) as the
// new file To, made with O_EXCL, with From's permission bits and, where
// permitted, its owner and group; for file systems that refuse hard links
// and for files that must not share one. An error number, errno the cause.
int CopyFileFlushed(int FromDir, const std::string& From, int ToDir, const std::string& To);
// A regular file, open for reading (B.AreaFd, B.AreaSize and the marks
// that know it again); when ForWriting it must also be writable now and not
// write-protected for everyone. Refused above BoardSizeMax.
bool OpenArea(BoardFiles& B, bool ForWriting);
// Holds the signals (HoldSignals) for the names to change, if MESSAGES.RA
// is still the file that was read (the same inode, size and modification
// time): ErrNone, and the caller releases them. Else nothing stays held:
// ErrBoardChanged, B.Why saying that the other program's change is kept
// and Outcome (what this run leaves undone), or the error of a failing look.
int HoldIfUnchanged(BoardFiles& B, const char* Outcome);
// fsync of the board directory; an error number.
int FlushDir(const BoardFiles& B);

// ---- env.cpp ----------------------------------------------------------------

// A monotonic clock in nanoseconds, for waits and the pace of rendering.
long long MonotonicNs();

// ---- warnings.cpp -----------------------------------------------------------

// Text to standard error, whole; a failure is not reported (nowhere to).
void WriteStderr(std::string_view Text);
// Writes the warnings held back while the terminal was in use.
void FlushWarnings();

// ---- signals.cpp ------------------------------------------------------------

// Handler for Sig, without SA_RESTART: a blocked read or wait returns.
void HandleSignal(int Sig, void (*Handler)(int));
// The signals of HoldSignals held for one short step that may run anywhere,
// in a signal handler or inside a hold (a write to the terminal): the mask
// before it is kept in Before and put back as it was; a break waits for
// its next check.
void HoldSignalsBriefly(sigset_t& Before);
void EndBriefHold(const sigset_t& Before);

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
