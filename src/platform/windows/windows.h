// Shared by the Windows files of the platform layer only: handles kept in
// the int fields of the interface, UTF-8 and UTF-16, Win32 errors as error
// numbers, the file calls behind the fault countdown, and what the board's
// files, the lock and the exchange share.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Missing from some mingw-w64 headers.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

// ---- handles.cpp: handles, text and the file calls --------------------------

// A kernel handle fits in 32 bits (Windows keeps them so for 32-bit
// programs): the interface's int fields hold them, -1 for none.
inline int FdOf(HANDLE H) { return H == INVALID_HANDLE_VALUE || !H ? -1 : int(HandleToLong(H)); }
inline HANDLE HandleOf(int Fd) { return Fd < 0 ? INVALID_HANDLE_VALUE : LongToHandle(Fd); }

std::wstring Widen(std::string_view Utf8);
std::string Narrow(std::wstring_view Wide);
// A path for the wide file calls: every path handed to one goes through
// this. A full path of MAX_PATH - 12 (248) characters or more gets the
// \\?\ prefix (\\?\UNC\server\share for \\server\share); a shorter one is
// as given.
std::wstring WidePath(const std::string& Path);

// Win32 error to error number; DirMissing turns ERROR_FILE_NOT_FOUND into 3.
int ErrorFromWin32(DWORD E, bool DirMissing = false);
// The system's text of a Win32 error, in UTF-8, without its line end.
std::string Win32Text(DWORD E);

// True when the fault countdown makes the calling file call fail now, the
// last error then FailErrno.
bool FaultNow();

// The file calls, each behind the fault countdown (FailErrno is then the
// Win32 error of the failing call; an injected failure is never retried).
// CreateFileW with FILE_SHARE_READ and FILE_SHARE_WRITE (the BBS may read
// and write while a run works) and more share flags in Share;
// INVALID_HANDLE_VALUE on failure. Creates (CREATE_NEW, CREATE_ALWAYS,
// OPEN_ALWAYS), RemovePath, MovePath and HardLink are retried with a short
// backoff for as long as the lock waits (LockWait, 10 s) on
// ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED (unless the name is missing,
// a directory or read-only), ERROR_LOCK_VIOLATION and
// ERROR_USER_MAPPED_FILE; an open of an existing file on a sharing
// violation only.
HANDLE OpenPath(const std::string& Path, DWORD Access, DWORD Disposition, DWORD Flags = 0,
                DWORD Share = 0);
int CloseHandleFd(int& Fd);  // an error number; Fd is -1 afterwards
// What a name holds, without following a reparse point: false with the
// last error set when it cannot be read.
bool AttributesOf(const std::string& Path, WIN32_FILE_ATTRIBUTE_DATA& A);
bool FileInfo(HANDLE H, BY_HANDLE_FILE_INFORMATION& I);
bool RemovePath(const std::string& Path);
// Replace: the rename by handle with FileRenameInfoEx and POSIX semantics
// (the source flushed first), so a holder of To that shares delete does not
// stop it; where that is refused, MoveFileExW with MOVEFILE_REPLACE_EXISTING
// | MOVEFILE_WRITE_THROUGH. Otherwise MoveFileExW with
// MOVEFILE_WRITE_THROUGH: the move is flushed when it returns (the names,
// not the file's data: that is its own flush).
bool MovePath(const std::string& From, const std::string& To, bool Replace);
bool HardLink(const std::string& Existing, const std::string& NewName);
// After a retried call gave up: "PATH is held by another program" naming
// the file another program held (when nobody was seen holding it, an access
// error: ", or this user may not change it" added); empty when the last
// such call succeeded or failed for another reason.
std::string HeldFileReason();
bool FlushHandle(HANDLE H);
// Up to N bytes at offset At, or from the current position when At is
// UINT64_MAX; the position is left as it was when At is given.
bool ReadAt(HANDLE H, uint8_t* Buf, size_t N, uint64_t At, size_t& Got);
// The one read loop: up to Max bytes over partial reads; an error number.
int ReadAllHandle(HANDLE H, uint8_t* Buf, size_t Max, size_t& Got);
// UTF-8 text to a console, written as UTF-16 whatever its code page.
int WriteConsoleText(HANDLE H, std::string_view Utf8);

// ---- filelook.cpp -------------------------------------------------------------

// The look of the file FromPath carried onto the new file To, as the POSIX
// build keeps mode and owner: its hidden and system attributes (archive is
// set, the file being new; read-only never), and its DACL when it has
// explicit entries (not only those inherited from its folder; a file
// system without one, FAT, is no failure). To needs write access (and
// WRITE_DAC, else it is reopened for it); an error number.
int CarryFileLook(const std::string& FromPath, HANDLE To);
// The owner of an open file as a number this run gives each owner SID it
// meets (the same SID, the same number); -1 where the file system keeps
// none or the handle may not read it.
int64_t OwnerOfHandle(HANDLE H);
// The number of the SID this process runs as.
int64_t RunnerOwner();
// "DOMAIN\\user" of an owner's number, else its SID as text.
std::string OwnerAccount(int64_t Owner);

// ---- env.cpp ------------------------------------------------------------------

// A command line split into arguments as CommandLineToArgvW splits it:
// the program's name up to the next quote or blank; then blanks between
// arguments, quotes grouping, 2n backslashes and a quote as n backslashes
// and a grouping quote, 2n+1 as n and a literal quote, and a doubled quote
// inside a group as a literal quote that ends the group.
std::vector<std::wstring> SplitCommandLine(std::wstring_view Line);

// ---- files.cpp ----------------------------------------------------------------

// The Win32 errors of a file system that makes no hard links.
bool NoHardLinks(DWORD E);
// A file of the board opened for reading, sharing all (the board's own
// renames are never blocked by a reader).
HANDLE OpenForReading(const std::string& Path);

// ---- locate.cpp -------------------------------------------------------------

// The identity of a file, to know it again: volume, index, size, time.
struct FileMark {
  uint64_t Volume = 0, Index = 0, Size = 0, WriteTime = 0;
  DWORD Attributes = 0;
};
FileMark MarkOf(const BY_HANDLE_FILE_INFORMATION& I);
// A link (reparse point) at Path goes by its name, never its target;
// ErrNone when the name is free or holds no link now.
int RemoveIfLink(const std::string& Path);

// ---- console.cpp / keyreader.cpp: the console -------------------------------

// The console's handles: standard input and output.
HANDLE ConsoleIn();
HANDLE ConsoleOut();
// Set by the control handler; the readers wait on it beside the input.
HANDLE BreakEvent();
// A window-size event seen by the key reader.
void NoteWindowChange();
// One console input record into the key reader's queue, which
// ReadTerminalKey hands out before it waits: a key's characters, a size
// change noted; a Ctrl-C is the break.
void TakeConsoleRecord(const INPUT_RECORD& R);
// The renderer's bytes to the console: as they are where it obeys VT
// sequences, else through the console functions (vtconsole.cpp).
int WriteTerminalBytes(std::string_view Bytes);

// ---- vtconsole.cpp: VT sequences on a console that does not obey them -------

// The colours the console had at start, for the default rendition.
void StartClassicConsole(HANDLE Out);
// The renderer's sequences (cup, clear, SGR, cursor shape and visibility)
// carried out through the console functions, text written between them;
// an error number.
int WriteClassicConsole(HANDLE Out, std::string_view Bytes);

}  // namespace platform
