// Shared by the files of the platform layer only, under a heading per file:
// the one write loop, the plain transcript, and the hooks between the
// terminal's capabilities, the renderer and the tty. What only the POSIX
// files share (system calls, the board's files, signals) is in posix.h,
// what only the Windows files share in windows/windows.h.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filecalls.h"
#include "platform/platform.h"
#include "platform/testhooks.h"

namespace platform {

// ---- syscalls.cpp: the one write loop ---------------------------------------

// Where a write goes: a file, behind the fault countdown; standard output
// or error, outside it; the terminal, outside it and waiting while the
// descriptor is full (another program may have left it non-blocking).
enum class Sink { File, Stream, Terminal };
// The one write loop: all N bytes, over partial writes. An error number; a
// write that takes nothing is the disk full (ErrShortWrite, errno ENOSPC).
// Safe in a signal handler for Sink::Terminal.
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To = Sink::File);

// ---- keyreader.cpp: plain input ---------------------------------------------

// One byte of standard input (InputFd) for plain mode; false at end of
// input or on a read error. A break that interrupts the read is the break.
bool ReadPlainByte(uint8_t& Byte);

// ---- board.cpp: the board's names and the order of opening ------------------

// The name of the backup's temporary link and of the lock, inside the
// board directory; MESSAGES.RA.
extern const char* const LinkName;
extern const char* const LockName;
extern const char* const AreaName;
bool SameIgnoringCase(const char* A, const char* B);
// True when Name, in any letter case, has the form of the temporary names
// this program makes beside the board (".karvelox-" ... ".tmp").
bool IsTemporaryName(const std::string& Name);
// True when Name is, in any letter case, one of the names this program
// gives its own files beside the board (messtemp.ra, messages.old, the
// backup's temporary name, the lock).
bool IsCompanionName(const std::string& Name);
// The names of the board's own files in its directory, as found.
std::array<std::string, 5> BoardNames(const BoardFiles& B);
// True when Name is, in any letter case, one of those.
bool IsBoardName(const BoardFiles& B, const std::string& Name);
// What a directory holds under each wanted name (MESSAGES.RA, messtemp.ra,
// messages.old): the exact name, or the names that match it ignoring case
// (the first in byte order kept).
struct NameFound {
  bool Exact = false;
  int Others = 0;
  std::string Other;
  std::vector<std::string> AllOthers;  // in the listing's order
};
enum NameIndex { IxArea, IxTemp, IxBackup, NameCount };
extern const char* const WantedNames[NameCount];
// One name of the directory's listing counted in.
void NoteName(NameFound (&Found)[NameCount], const std::string& Name);
// The names and paths in B.Dir: Area for MESSAGES.RA, the companions as
// they exist or else exactly. False (B.Why naming each and its owner) when
// messages.old has two or more names that differ only in case.
bool SetNames(BoardFiles& B, const NameFound (&Found)[NameCount], const std::string& Area);
// MESSAGES.RA's name among those found. Refused (B.Why): missing, or more
// than one name that differs only in case (the exact one included), each
// named with its owner. NewArea: missing and allowed
// (AreaMissing given; the names are set). Found: Name is it.
enum class NamePick { Refused, NewArea, Found };
NamePick PickAreaName(const NameFound (&Found)[NameCount], BoardFiles& B, bool* AreaMissing,
                      std::string& Name);
// The longest wait for the lock in seconds, as SetLockWait gave it (10
// until then).
double LockWait();

// ---- logplace.cpp, logfile.cpp (and windows/): the audit log's place ---------

extern const char* const LogName;  // karvelox.log
// karvelox.log beside the board, opened for appending (made when missing);
// an error number, Why set on a refusal.
int OpenLogBeside(const BoardFiles& B, int& Fd, std::string& Why);
// The user's own log path, opened for appending (made when missing); never
// a file of the board. An error number, Why set on a refusal.
int OpenLogAt(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Why);

// ---- locate.cpp, files.cpp, exchange.cpp (and windows/): the system's side --

// The directory RA names, as the system takes it (unset or empty: the root).
std::string BoardDirectory(const std::string& RaDir);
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
// Closes B.AreaFd when it is open.
void CloseAreaFile(BoardFiles& B);
// What the lock found about messages.old (and MESSAGES.RA beside it), as
// OpenBackupPair says.
BackupState CheckPair(BoardFiles& B, bool AreaMissing, uint64_t& BackupSize);
// The quick first half of AreaUnchanged: the same inode, size and
// modification time, the content not read; Seen, when given, the look.
int AreaLookUnchanged(const BoardFiles& B, FileLook* Seen = nullptr);
// ErrNone while the name MESSAGES.RA still holds the file that was read
// (the same inode, size and modification time, then, when the run read all
// of it, the same bytes: B.AreaDigest against the file read again),
// ErrBoardChanged when it does not, or the error number of a failing look.
// Seen, when given, is the look the bytes were compared under.
int AreaUnchanged(const BoardFiles& B, FileLook* Seen = nullptr);
// ErrNone when MESSAGES.RA's look still equals Seen, its change time
// included (nothing has written to it since, where WritesShowInLook);
// else as AreaUnchanged, the bytes compared again.
int AreaUnchangedSince(const BoardFiles& B, const FileLook& Seen);
// Under the lock, before a change: what a stopped run left beside the
// board. A board it kept and did not yet rename onto messages.old goes
// there; its other temporary files go. Another user's are left alone.
// The directory's flush at the end of the change carries these out too.
void SettleLeftovers(BoardFiles& B);
// Holds the signals (HoldSignals) for the names to change, if MESSAGES.RA
// is still the file that was read (AreaUnchanged): ErrNone, and the caller
// releases them. Else nothing stays held:
// ErrBoardChanged, B.Why saying that the other program's change is kept
// and Outcome (what this run leaves undone), or the error of a failing look.
// With Seen, MESSAGES.RA is known by AreaUnchangedSince.
int HoldIfUnchanged(BoardFiles& B, const char* Outcome, const FileLook* Seen = nullptr);
// B.Why for ErrBoardChanged: the other program's change is kept, and Outcome.
void SayChanged(BoardFiles& B, const char* Outcome);

// ---- env.cpp ----------------------------------------------------------------

// A monotonic clock in nanoseconds, for waits and the pace of rendering.
long long MonotonicNs();

// ---- warnings.cpp -----------------------------------------------------------

// Text to standard error, whole; a failure is not reported (nowhere to).
void WriteStderr(std::string_view Text);
// Writes the warnings held back while the terminal was in use.
void FlushWarnings();

// ---- signals.cpp, windows/process.cpp: the end ---------------------------------

// Ends the process at once with Code: no handlers, no flush of C streams
// (the program writes through its own buffers, flushed before).
[[noreturn]] void EndProcess(int Code);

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
  CapEnacs, CapKhome, CapKend, CapKpp, CapKnp, CapKdch1, CapKf1, CapKcbt, CapCount
};
struct TerminalCaps {
  std::string Strings[CapCount];  // raw capability strings, empty when absent
  int Colours;
  bool AutoMargin, EatNewline;    // am, xenl
  char LineDrawing[128];          // VT100 letter -> this terminal's, 0 when absent
};
extern TerminalCaps TermCaps;
// Reads the capabilities of terminal type Term once (setupterm); sets
// UseColour and the key decoder's Home and End and browse keys. False when
// terminfo does not know Term, or it cannot move the cursor and clear.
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

// ---- versions.cpp: the names of the kept versions ---------------------------

// A copy in the making inside the folder, renamed onto its version's name
// once flushed.
extern const char* const HistoryCopyName;
// The most digits a version's sequence may have, and the largest sequence.
constexpr size_t SequenceDigitsMax = 19;
constexpr uint64_t SequenceMax = 9999999999999999999ull;
// "<sequence>-<stamp>.ra", the sequence 1 to 19 digits: a version's name
// (Sequence, Time and Name set); false for any other name.
bool ParseVersionName(const std::string& Name, HistoryVersion& V);
// Versions still to be kept, never themselves dropped.
struct VersionsToCome {
  size_t Count = 0;
  uint64_t Bytes = 0;
};
// How many of the oldest of Kept (oldest first) go so that, with those to
// come, at most MaxVersions and MaxBytes are kept. The newest version (the
// last of Kept when none is to come) never goes: a byte limit below one
// board keeps it alone.
size_t OldestToDrop(const std::vector<HistoryVersion>& Kept, const VersionsToCome& Coming,
                    uint32_t MaxVersions, uint64_t MaxBytes);
// The version after LastSequence, of the change made at Time
// ("YYYY-MM-DD HH:MM:SS"): its sequence (SequenceMax stays SequenceMax) and
// name, the sequence zero-padded to six digits.
HistoryVersion NextVersion(uint64_t LastSequence, const std::string& Time);

// ---- display.cpp: what the terminal shows -----------------------------------

// The terminal's size for the renderer; true when it changed.
bool TakeTerminalSize();
// Bytes to the terminal; a failure is the run-time error stop.
void SendOrStop(const std::string& Out);
// The terminal taken into use: cleared, and the bytes that give it back
// ready (the size and modes are the device's, set first).
void ShowTerminal();
// The bytes that put the terminal back, made now for a later way out, and
// sent (unless the terminal failed).
void PrepareExitBytes();
void SendExitBytes();

// ---- tty.cpp, windows/console.cpp: the terminal device ----------------------

// Bytes to the terminal, whole; an error number.
int WriteTerminal(const char* Bytes, size_t Len);

// True once the terminal is in raw mode.
extern bool TerminalActive;
// Set when a write to the terminal failed: nothing more is sent to it.
extern bool TerminalBroken;
// Set by SIGWINCH while the terminal is in use: the next render sends every
// cell, since a resize may have cut or moved what the terminal shows even
// when the size is back as it was. A key read it interrupts renders first.
extern volatile sig_atomic_t WindowChanged;
// Set by a render that drew all again for a new size or a window change,
// while the browse keys are on: the key reader's KeyResize, still to be
// read (the reader clears it).
extern bool ResizeToReport;
// Ends the terminal session (restore, final cursor); idempotent.
void StopTerminal();

// ---- keys.cpp ---------------------------------------------------------------

// The terminal's own Home and End sequences (terminfo khome, kend), for the
// key decoder; empty when unknown.
void SetTerminalKeys(const char* Home, const char* End);
// The terminal's own sequence of the key with scan code Scan (Home, End or
// a browse key: terminfo kpp, knp, kdch1, kf1, kcbt); empty when unknown.
// A browse key's counts only while the browse keys are on.
void SetTerminalKey(int Scan, const char* Bytes);
// Whether the browse keys are on (SetBrowseKeys).
extern bool BrowseKeys;

}  // namespace platform
