// The one door to the operating system: console services on the screen
// model (80 x 25, or the terminal's size), the terminal and plain-mode
// output, key and line input, file services for the board, signals and the
// run-time error stop.
// Nothing in this folder includes a header of the subsystems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- error numbers ----------------------------------------------------------

// Error numbers of the run-time error stop (DOS numbers), as exit codes.
enum ErrorNumber : int {
  ErrNone = 0,
  ErrFileNotFound = 2,
  ErrPathNotFound = 3,
  ErrTooManyFiles = 4,
  ErrAccessDenied = 5,
  ErrBadHandle = 6,
  ErrNotSameDevice = 17,
  ErrShortRead = 100,
  ErrShortWrite = 101,
  ErrFileNotOpen = 103,
  ErrBadNumber = 106,
  ErrWriteProtected = 150,
  ErrGeneralFailure = 162,
};

// ---- screen.cpp: the screen model and the console services on it ------------

struct Cell {
  uint8_t Ch;    // code page 437 byte
  uint8_t Attr;  // background << 4 | text colour; 0x80 blinking
};

// The largest screen model; a larger terminal shows its top left.
constexpr int ScreenRowsMax = 128;
constexpr int ScreenColsMax = 320;

struct Screen {
  Cell Cells[ScreenRowsMax][ScreenColsMax];  // only through CellAt
  int Rows = 25, Cols = 80;  // the model's size: 25 x 80 unless SizeScreen chose another
  int Left, Top, Right, Bottom;  // current window, screen coordinates
  int Col, Row;              // cursor, window-relative, 1-based
  uint8_t Attr;              // current colours
  int CursorStart, CursorEnd;  // cursor scan lines; start > end hides it
  // Screen row R is stored in Cells[(R - 1 + RowShift[R - 1]) % Rows], so a
  // full-width scroll turns rows instead of moving them; all 0 (a zeroed or
  // reset Screen): rows in order.
  uint8_t RowShift[ScreenRowsMax];
};

extern Screen TheScreen;

inline Cell& CellAt(Screen& S, int Col, int Row) {
  int Stored = Row - 1 + S.RowShift[Row - 1];
  if (Stored >= S.Rows) Stored -= S.Rows;
  return S.Cells[Stored][Col - 1];
}

// Whole screen blank in light grey on black, window the whole screen,
// cursor 1,1, small cursor; plain-mode line state cleared. The screen is
// 25 x 80, as menu mode and every report draw it.
void ResetScreen();
// As ResetScreen, with a screen of Rows x Cols (clamped to 1..ScreenRowsMax
// and 1..ScreenColsMax): a full-screen keyword takes the terminal's size.
void SizeScreen(int Rows, int Cols);

void SetWindow(int Left, int Top, int Right, int Bottom);  // bad rectangles ignored
void MoveCursor(int Col, int Row);                         // outside the window ignored
void ClearWindow();
void SetTextColour(int C);
void SetBackground(int C);
void WriteChars(std::string_view Cp437);
void WriteChar(uint8_t Ch);
void WriteNumber(long long N);
void LineEnd();
void SetCursorType(int Start, int End);
// While on, writes change the model only: plain mode leaves frames out of
// its transcript.
void SetTranscriptOff(bool Off);

// ---- output.cpp: console mode and plain output ------------------------------

enum class ConsoleMode { Plain, Terminal };
extern ConsoleMode Mode;

// Chooses terminal or plain mode (standard input and output terminals, a
// known TERM that is not dumb, a terminal of at least 80 x 24 unless
// AllowSmall). Writes the unknown-terminal message to standard error.
void StartConsole(bool AllowSmall);

// Plain mode only: UTF-8 text straight to standard output, past the screen
// model (the CSV listing).
void WritePlainText(std::string_view Utf8);

// Plain output is flushed; in terminal mode the changed cells are sent.
// Force false sends at most every 50 ms (long passes).
void FlushOutput(bool Force);
// Everything written so far goes out now; a failing standard output is an
// error number here, so the caller can undo its work before it stops.
int FlushOutputNow();

// ---- term.cpp: what the terminal can do -------------------------------------

// Colour and glyph choices, read once at start.
extern bool UseColour;   // false: NO_COLOR or fewer than 8 colours; bars in reverse
extern bool Utf8Locale;

// ---- tty.cpp: the terminal --------------------------------------------------

// Whether standard input, and standard output, is a terminal.
bool InputIsTerminal();
bool OutputIsTerminal();
// Raw mode and a cleared screen; false when the terminal type is unknown
// (POSIX: TERM unset or unknown to terminfo; Windows takes every console).
bool StartTerminal();
// Sends the cells that differ from what the terminal shows, then the cursor.
// Also picks up a waiting Ctrl-C (break).
void RenderScreen();
// Idempotent: terminal modes, cursor shape and visibility, colours, and the
// final cursor row below the last text. Safe in a signal handler.
void RestoreTerminal();
// Terminal size in rows and columns (0 when unknown).
void TerminalSize(int& Rows, int& Cols);

// ---- resize.cpp: the smallest terminal menu mode can use --------------------

// Terminal mode, while the terminal is smaller than 80 x 24: shows "KARVELOX
// needs a terminal of at least 80 x 24", waits for a resize (Ctrl-C is the
// break), then sends the whole screen again. Otherwise returns at once.
void WaitForTerminalSize();

// ---- keys.cpp: terminal key decoding ----------------------------------------

// Key characters as ReadKey delivers them. An extended key is KeyExtended,
// then its scan code on the next read; the plain letters H, P, K, M, G and O
// are the same characters as the scan codes of the arrows, Home and End (I,
// Q, S and ; those of the browse keys), told apart by the KeyExtended only.
enum KeyCode : int {
  KeyExtended = 0,
  KeyBreak = 3,       // Ctrl-C
  KeyBackspace = 8,
  KeyReturn = 13,
  KeyEscape = 27,
  KeyDelete = 127,    // rubs out like Backspace
  KeyHome = 71,       // scan codes
  KeyUp = 72,
  KeyLeft = 75,
  KeyRight = 77,
  KeyEnd = 79,
  KeyDown = 80,
  // Scan codes only while the browse keys are on (SetBrowseKeys).
  KeyShiftTab = 15,
  KeyF1 = 59,
  KeyPageUp = 73,
  KeyPageDown = 81,
  KeyDeleteKey = 83,  // the Delete key, not the rub-out byte (KeyDelete)
  KeyResize = 0xF0,   // the terminal's size changed; the screen has been sent again
};

// The extra keys of a full-screen keyword. Off (the default, menu mode's
// keys): those keys are dropped like any other sequence, and a resize is
// only drawn again. On: PgUp, PgDn, Delete, F1 and Shift-Tab arrive as
// extended keys too (Tab is byte 9 either way), and a change of the
// terminal's size, once the renderer has taken it, as KeyExtended and
// KeyResize, so the caller can lay its screen out for the new size.
void SetBrowseKeys(bool On);

enum class KeyParse { Complete, Partial, NotKey };
// Decodes the bytes at the start of a buffer. Complete: Used bytes make one
// key; Ch is its character, or 0 with Scan set for an extended key, or -1
// for a sequence that is dropped whole. Partial: more bytes may follow.
KeyParse DecodeKey(const uint8_t* Bytes, size_t N, size_t& Used, int& Ch, int& Scan);
// One key character from the terminal (InputFd), extended keys as 0 then
// scan code; the screen is rendered before it waits. With the browse keys
// on, a resize the renderer took comes as 0 and KeyResize once the keys
// typed before it are read.
// End of input or a failing read is the run-time error stop (162); Ctrl-C
// is the break.
int ReadTerminalKey();
// Reads what is waiting on the terminal without blocking; a Ctrl-C among it
// is the break. Keys are kept for ReadTerminalKey.
void PollTerminalInput();

// ---- input.cpp: key and line input in both modes ----------------------------

// One key, no echo. Plain mode: one byte of standard input; at end of
// input a key wait goes on (returns 13).
int ReadKey();
// Line input with echo at the cursor (at most 126 characters). Returns
// false at end of input (plain mode), with Out empty.
bool ReadLine(std::string& Out);

// ---- runerror.cpp: the ways out ---------------------------------------------

// Ends a pending line, writes "Runtime error NNN at XXXX:XXXX.", restores
// the terminal and exits with Number. While standard output holds data
// (LIST --csv or --json), the data so far goes out and the line goes to
// standard error instead, never into the data.
[[noreturn]] void RunErrorStop(int Number, uint32_t Place);
void SetOutputIsData(bool IsData);
// Writes "^C" and a line end, restores the terminal, exits 255.
[[noreturn]] void BreakStop();
// Flushes output (a failing standard output is the run-time error stop),
// restores the terminal and exits with Code.
[[noreturn]] void ExitProgram(int Code);

// ---- signals.cpp ------------------------------------------------------------

// The first call of main: the arguments as the system holds them, in UTF-8
// (Windows: read as UTF-16 from the command line, whatever the code page;
// elsewhere they are left as they are).
void TakeArguments(int& Argc, char**& Argv);
// Descriptors 0-2 opened on the null device when closed; SIGPIPE and
// SIGXFSZ ignored; SIGINT, SIGTERM and SIGHUP handled.
void StartProcess();
// SIGINT in plain mode sets this; console services check it (break).
extern volatile int BreakPending;
void CheckBreak();
// SIGINT, SIGTERM and SIGHUP wait while the area file is replaced (and its
// edit logged); holds nest, the outermost release lets them act.
void HoldSignals();
void ReleaseSignals();

// ---- files.cpp: the board files ---------------------------------------------

constexpr size_t RecordSize = 224;
// No real board comes near this (32767 areas are 7 MiB): a larger
// MESSAGES.RA is refused before anything is copied.
constexpr uint64_t BoardSizeMax = 64ull * 1024 * 1024;

// Not an error number of the run-time error stop: MESSAGES.RA is no longer
// the file the run read (another program wrote it); the run is refused.
constexpr int ErrBoardChanged = 1000;

// A digest of a file's bytes, taken as they are read, to know the content
// again where timestamps are coarse (FAT, network shares, one-second
// inodes) or lazy (Windows): DigestAdd over the bytes in order. A digest
// may also start at a MiB boundary (DigestFrom) and be joined behind the
// digest of all bytes before it (DigestJoin): two halves of a file, taken
// side by side, give the whole file's digest.
struct ContentDigest {
  ContentDigest();
  uint64_t Acc[8];       // the lanes of the MiB being taken
  uint32_t Stripe = 0;   // its stripes taken in the current block
  uint32_t TailLen = 0;  // bytes of an unfinished stripe
  uint8_t Tail[64] = {};
  uint64_t Sum = 0;      // the MiBs done, each folded and mixed with its number
  uint64_t Start = 0;    // where the bytes began
  uint64_t Total = 0;    // where they end: Start + bytes taken
  bool Broken = false;   // a join of pieces that did not meet: never the same content
};
void DigestAdd(ContentDigest& D, const uint8_t* Bytes, size_t N);
ContentDigest DigestFrom(uint64_t Offset);  // Offset rounded down to a MiB
uint64_t DigestSplit(uint64_t Size);        // a MiB boundary near the middle
void DigestJoin(ContentDigest& Front, const ContentDigest& Back);
uint64_t DigestValue(const ContentDigest& D);
bool SameContent(const ContentDigest& A, const ContentDigest& B);

struct BoardFiles {
  std::string Dir;         // directory the files live in (a link's target's), for texts
  std::string AreaPath;    // MESSAGES.RA as found (the target of a link), for texts
  std::string TempPath;    // messtemp.ra, for texts
  std::string BackupPath;  // messages.old, for texts
  // The names inside Dir; every file call goes relative to DirFd, the
  // directory found (and locked), never through a name outside it.
  std::string AreaName, TempName, BackupName;
  int DirFd = -1;
  int LockFd = -1;         // held while the run may change the board
  int Error = 0;           // the error number of an OpenResult::Failed or BackupState::Failed
  int AreaFd = -1;
  int TempFd = -1;
  // The messages.old this run replaces, held open across the rename so its
  // space is given back at ReleaseReplacedBackup, not inside the rename.
  int ReplacedFd = -1;
  uint64_t AreaSize = 0;   // bytes, when opened
  uint64_t TempWritten = 0;    // bytes written to messtemp.ra
  uint64_t TempWrittenOut = 0; // of them, handed to the disk ahead of the flush
  bool TempMade = false;   // messtemp.ra is this run's and not yet in place
  // The file opened, to know it again before it is replaced.
  uint64_t AreaDevice = 0, AreaInode = 0;
  int64_t AreaMtimeSec = 0, AreaMtimeNsec = 0;
  uint32_t AreaMode = 0;   // permission bits
  int64_t AreaOwner = -1, AreaGroup = -1;  // -1 where the system keeps none
  // The bytes of the area file as read from its start (ReadAreaBlock, or
  // NoteAreaContent): before the replacement MESSAGES.RA must hold them.
  ContentDigest AreaDigest;
  uint64_t AreaReadAt = 0;     // the next sequential read's offset
  // The temporary name under which this run keeps the current board until
  // messtemp.ra has taken its place (empty when none is kept).
  std::string KeptName;
  uint64_t TempVolume = 0, TempIndex = 0;  // the messtemp.ra this run made
  // Set by the replacement when another program wrote MESSAGES.RA between
  // the last check and the rename: that edit is in messages.old now.
  bool ChangedInReplacement = false;
  std::string Why;         // what was wrong, when a call refused (for the reason line)
};

// Failed: the lock file could not be made although MESSAGES.RA may be
// written (a folder the user cannot write, no free inode, a read-only file
// system): B.Error is the run-time error's number, B.Why the reason.
enum class OpenResult { Opened, NotFound, Busy, Failed };

// The longest wait for another run's lock on the board, in seconds: set
// once at start-up from the run's settings (10 until then).
void SetLockWait(double Seconds);

// Finds MESSAGES.RA in RaDir (exact name, else the one name that matches
// ignoring case) and follows a link the way the kernel would not protect:
// each link on the way must be owned by this user or by the owner of the
// directory that holds it, or stand in a directory that nobody but its
// owner can write. Takes the exclusive lock when Lock (waiting up to 10 s,
// or the seconds SetLockWait gave: Busy); only a user who may write
// the board can take it. Opens the file for reading and, when ForWriting,
// checks it may be written. NotFound: missing, ambiguous, not a regular
// file, not openable, write-protected for everyone, above BoardSizeMax, a
// link refused by the rule above, or a link whose target is named like
// messtemp.ra or messages.old. messtemp.ra and messages.old keep a name
// that exists in another case. B.Why says what was wrong. On anything but
// Opened nothing stays open or locked.
OpenResult OpenBoard(const std::string& RaDir, bool ForWriting, bool Lock, BoardFiles& B);
// What the replacement would refuse, checked without changing anything (a
// dry run): a directory that cannot be written, a directory named
// messtemp.ra, a messages.old that cannot be replaced. An error number, and
// B.Why.
int CheckReplaceable(BoardFiles& B);
// Removes a stale messtemp.ra (a link or other non-regular file is removed
// by its name, never followed) and creates it (O_EXCL | O_NOFOLLOW) with
// the area file's permission bits, owner and group where permitted. A
// directory of that name is error 5; a failing removal its errno's number.
int CreateTempFile(BoardFiles& B);
// Copies the first Bytes of the area file into messtemp.ra: a pass that
// meets its first change late writes what stood before it.
int CopyAreaStart(BoardFiles& B, uint64_t Bytes);
// Reads up to Max bytes of the area file (retrying EINTR, looping on
// partial reads); Got is less than Max only at the end of the file.
int ReadAreaBlock(BoardFiles& B, uint8_t* Buf, size_t Max, size_t& Got);
// The area file's read position back to its start (a second read).
int RewindAreaFile(BoardFiles& B);
// The whole area file read once for its digest (B.AreaDigest), for a run
// that replaces MESSAGES.RA without reading it through ReadAreaBlock
// (UNDO): what it replaces must still be what it compared.
int NoteAreaContent(BoardFiles& B);
// Up to N bytes of the area file from offset At, its read position left
// as it is; Got is less than N only at the end of the file.
int ReadAreaAt(const BoardFiles& B, uint64_t At, uint8_t* Buf, size_t N, size_t& Got);
// Writes N bytes to messtemp.ra, looping over partial writes.
int WriteTempBlock(BoardFiles& B, const uint8_t* Buf, size_t N);
// The safe replacement: flush and close messtemp.ra, close the area file,
// check messages.old, check that MESSAGES.RA is still the file that was
// read (else messtemp.ra is removed and ErrBoardChanged returned), keep the
// current file as messages.old (hard link under a temporary name, renamed;
// a flushed copy where links are refused), rename messtemp.ra onto
// MESSAGES.RA; FinishReplacement flushes the directory. Signals are held
// from the backup step on (the caller holds them to the end). Step receives
// the failing step's number on error: 1 closing the area file, 2 flushing
// or closing messtemp.ra, 3 a messages.old that exists but is not
// replaceable (5 when it is a directory or write-protected for everyone), 4
// keeping the backup, 5 the rename onto MESSAGES.RA.
int ReplaceBoardFiles(BoardFiles& B, int& Step);
// Step 6 of the replacement: the directory flushed, so the names stand after
// a power loss. What is to be durable with the new file (the audit log) is
// written before it, and so goes out with the same flush.
int FinishReplacement(BoardFiles& B, int& Step);
// The replaced messages.old let go: the kernel frees its pages and blocks
// now (milliseconds for a large board, longer where freed blocks are
// discarded at once), which a caller does while a write it started goes to
// the disk. FinishReplacement does it at the latest.
void ReleaseReplacedBackup(BoardFiles& B);
// Removes messtemp.ra when this run made it (a run that stops before the
// replacement leaves no half file).
void DiscardTempFile(BoardFiles& B);
// Closes whatever is open and releases the lock.
void CloseBoard(BoardFiles& B);

// The files of a board a run may read again.
enum class BoardFile { Area, Backup };
// Opens one of them for reading, relative to the board directory and never
// through a link; an error number.
int OpenBoardFile(const BoardFiles& B, BoardFile Which, int& Fd);
// Up to Max bytes of a file open for reading; Got is less than Max only at
// the end of the file.
int ReadFileBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got);
void CloseReadFile(int& Fd);
// Up to Max bytes of a file open for reading from offset At, whatever its
// read position; Got is less than Max only at the end of the file.
int ReadFileAt(int Fd, uint64_t At, uint8_t* Buf, size_t Max, size_t& Got);
// Opens the file Path names for reading, only when it is a regular file
// (never a FIFO that could hang the run); an error number, with what was
// wrong in Why.
int OpenRegularFile(const std::string& Path, int& Fd, std::string& Why);
// Up to Max bytes of a file opened so; Got is less than Max only at the
// end of the file. An error number, with what was wrong in Why.
int ReadTextBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got, std::string& Why);
// The whole of a file named by Path (a regular file, never a FIFO that
// could hang the run), read in blocks into Out; an error number, with
// what was wrong in Why.
int ReadWholeFile(const std::string& Path, std::string& Out, std::string& Why);
// The size of a file opened by OpenRegularFile; an error number.
int TextFileSize(int Fd, uint64_t& Size);
// For work aside (below): up to Max bytes of a file opened by
// OpenRegularFile from offset At, whatever its read position; Got is less
// than Max only at the end of the file. An error number, and nothing kept
// of it for the run (no error text, no LastErrno).
int ReadTextAt(int Fd, uint64_t At, uint8_t* Buf, size_t Max, size_t& Got);

// ---- work aside ----------------------------------------------------------------

// Work(Arg) on a second thread while the caller goes on: the thread takes no
// signal (they stay with the run's own thread), and the work must touch
// nothing of the run's but the record Arg points to (no output, no error
// texts, no file service but reads that keep no error state, such as
// ReadTextAt). One at a time; FinishWorkAside
// waits for it. Where there is no such thread (Windows, a failed start, a
// test's fault armed, so that the faults fall on the calls in one order)
// the work is done at once in StartWorkAside.
void StartWorkAside(void (*Work)(void*), void* Arg);
void FinishWorkAside();
// Whether StartWorkAside would take a second thread now.
bool WorkAsideRuns();

// ---- exchange.cpp: putting messages.old back --------------------------------

enum class BackupState {
  Both, AreaMissing, NoBackup, NotABackup, Torn, TooLarge, NotFound, Busy, Failed
};

// Finds MESSAGES.RA and messages.old as OpenBoard does, takes the lock
// (unless DryRun) and checks the pair. Both: both are there, messages.old a
// regular file, MESSAGES.RA open for reading and writable (as OpenBoard
// with ForWriting); AreaMissing: no MESSAGES.RA, only messages.old
// (AreaPath names the new MESSAGES.RA); NoBackup: no messages.old;
// NotABackup: messages.old is not a regular file; Torn: its size is not a
// whole number of records; TooLarge: above BoardSizeMax; NotFound: as
// OpenBoard's, or neither file is there, or messages.old belongs to a user
// the board does not trust (B.Why names the owner); Busy: the lock wait
// ran out; Failed: as OpenBoard's. BackupSize is
// messages.old's size in bytes. On anything but Both and AreaMissing
// nothing stays open or locked.
BackupState OpenBackupPair(const std::string& RaDir, bool DryRun, BoardFiles& B,
                           uint64_t& BackupSize);
// MESSAGES.RA and messages.old change places in one atomic step, then the
// directory is flushed; where the system or file system has no such step,
// or messages.old has another name (a kept version), messages.old is
// copied to messtemp.ra and put in place by the safe replacement
// (ReplaceBoardFiles), so the live board never shares its file. First MESSAGES.RA must still be the file
// that was read (else ErrBoardChanged). Signals are held while the names
// change. Step on error: 1 the exchange, 2 flushing the directory, 3
// copying messages.old to messtemp.ra, 10 + the step of ReplaceBoardFiles.
int ExchangeBackup(BoardFiles& B, int& Step);
// Whether messages.old goes back as a copy through the safe replacement
// (it has a second name, a kept version; or it cannot be looked at).
bool BackupGoesBackAsCopy(const BoardFiles& B);
// With no MESSAGES.RA: messages.old is renamed to MESSAGES.RA (never over a
// file of that name where the system can say so), the directory flushed.
// A messages.old with another name is copied to messtemp.ra, which is
// renamed instead, and its name removed. Step on error: 1 the rename, 2
// flushing the directory, 3 the copy, 4 removing messages.old's name.
int RestoreBackup(BoardFiles& B, int& Step);

// ---- locate.cpp: paths -----------------------------------------------------

// A name in a directory, with the system's separator unless Dir ends in one.
std::string Join(const std::string& Dir, const std::string& Name);

// ---- history.cpp: the kept versions of the board ----------------------------

// The folder beside the board that keeps the replaced files.
extern const char* const HistoryName;
// One kept version: its sequence number (higher is newer), the UTC time of
// the change that replaced it ("YYYY-MM-DD HH:MM:SS"), its name in the
// folder and its size in bytes.
struct HistoryVersion {
  uint64_t Sequence = 0;
  std::string Time;
  std::string Name;
  uint64_t Size = 0;
};
// Once a replacement has put the new file in place, messages.old is the
// file it replaced: it is kept as the next version, stamped Time (a hard
// link; a flushed copy where links are refused). The folder is made when
// missing with the permission classes of MESSAGES.RA (search where read is
// granted); it is never followed when it is a link or no folder, and never
// used when neither this user, the owner of MESSAGES.RA nor that of the
// board directory owns it. Names of versions that hold a link or no regular
// file are removed (never followed), and Note says so. Then the oldest
// versions go while more than MaxVersions or MaxBytes are kept, and the
// folder is flushed. An error number, Why saying what failed.
int KeepHistoryVersion(const BoardFiles& B, const std::string& Time, uint32_t MaxVersions,
                       uint64_t MaxBytes, std::string& Note, std::string& Why);
// Before a replacement, while the disk still writes the new file: the
// versions that keeping the file it replaces would drop go now, so freeing
// them overlaps the wait for the disk instead of following it. Nothing
// goes when MESSAGES.RA is no longer the file the run read (the run will be
// refused); a folder that cannot be used is left to KeepHistoryVersion,
// which says so. An error number, Why naming the version that could not go.
int MakeRoomForVersion(const BoardFiles& B, uint32_t MaxVersions, uint64_t MaxBytes,
                       std::string& Why);
// The versions, newest first; none when there is no folder. An error
// number, Why saying what failed.
int ListHistory(const BoardFiles& B, std::vector<HistoryVersion>& Out, std::string& Why);
// One version opened for reading: only a regular file of whole records up
// to BoardSizeMax (else ErrAccessDenied); an error number.
int OpenHistoryFile(const BoardFiles& B, const std::string& Name, int& Fd);
// The whole of an open file (a version opened so) written into
// messtemp.ra (made by CreateTempFile), read from its start; an error
// number.
int CopyFileToTemp(BoardFiles& B, int From);

// ---- cp437.cpp: code page 437 and Unicode -----------------------------------

// UTF-8 form of each code page 437 byte (0 shows as a blank, 1-31 and 127
// as their glyphs).
extern const char* const Cp437ToUtf8[256];
// UTF-8 to code page 437; a character without a code page 437 form, or a
// malformed sequence, becomes '?'.
std::string Utf8ToCp437(std::string_view Utf8);
// The same, refusing what code page 437 cannot hold: false with the reason
// for a byte that is not UTF-8, a character code page 437 lacks ("\"日\"
// (U+65E5) is not in code page 437") or a control character (the glyphs
// code page 437 shows for bytes 1 to 31 and 127 are taken as those bytes).
bool Utf8ToCp437Exact(std::string_view Utf8, std::string& Out, std::string& Why);
// Whether every byte is 32 to 126 (the same in UTF-8 and code page 437).
bool PrintableAsciiText(std::string_view Text);
// Code page 437 text as UTF-8.
std::string Cp437ToUtf8Text(std::string_view Cp437);
void AppendCp437AsUtf8(std::string& Out, std::string_view Cp437);
// The same at P, with room for 3 bytes a character; the end of it. Printable
// ASCII, as most area names are, goes over eight bytes at a time.
char* PutCp437AsUtf8(char* P, std::string_view Cp437);

// ---- logfile.cpp: the audit log ---------------------------------------------

// The audit log, opened for appending. Setting is KARVELOX_LOG: empty for
// karvelox.log beside the board, opened relative to the board directory
// without following a link and only when it is a regular file (created
// with the area file's permission bits without execute); else the user's
// own path, refused when it is one of the board's files. Path names the
// log for the warning; an error number, Why set on a refusal.
int OpenBoardLog(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Path,
                 std::string& Why);
// The audit log as OpenBoardLog finds it, opened for reading (beside the
// board never through a link); an error number.
int OpenBoardLogForReading(const BoardFiles& B, const std::string& Setting, int& Fd);
// A file for a draft, beside the board and open for reading and writing,
// that no name reaches: it goes when its descriptor is closed.
int OpenScratchFile(const BoardFiles& B, int& Fd);
// All of From, from its start, appended to To; an error number.
int AppendWholeFile(int From, int To);
// Written in chunks, flushed (fsync) and closed. Each returns an error number.
int AppendFileText(int Fd, std::string_view Text);
int CloseAppendFile(int& Fd);
// Hands what is written so far to the disk, without waiting: the flush in
// CloseAppendFile then waits for less.
void StartAppendWriteOut(int Fd);
// Text of the errno of the last failing audit log call, for warnings.
std::string LastStreamError();

// ---- warnings.cpp -----------------------------------------------------------

// A warning line for standard error, its control bytes escaped; on a
// terminal it waits until the terminal is given back at the end (the last
// five are kept), so it does not tear the screen.
void Warn(std::string_view Line);
// The reason for a refusal: "karvelox: " and Why, as Warn writes it.
void Reason(std::string_view Why);
// The last reason given since the last call (UTF-8, empty for none), for a
// screen that shows it too: menu mode's pause.
std::string TakeLastReason();
// The warnings and reasons held for the end so far, taken (escaped, without
// their line ends): a full-screen keyword shows them in its own message
// line instead.
std::vector<std::string> TakeHeldWarnings();
// Outside text (a path, a typed word) with control bytes, C1 controls and
// bytes that are not UTF-8 shown as \xNN, so it cannot drive a terminal.
std::string EscapeControls(std::string_view Text);

// ---- env.cpp: environment, user and clock -----------------------------------

std::string GetEnv(const char* Name);  // empty when not set
// Login name for the audit log.
std::string UserName();
// Current UTC time as "YYYY-MM-DD HH:MM:SS".
std::string UtcTimestamp();

}  // namespace platform
