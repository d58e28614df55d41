// The file calls of the Windows platform layer, each behind the fault
// countdown, with the wide-character APIs and UTF-8 names; the one read
// loop, the one write loop (files, standard output and error with CRLF
// line ends, the console) and the one copy loop.
//
// Beside the BBS, the tosser and the scanners: another program that holds a
// file open makes creates, renames, deletes and links fail with a sharing or
// access error for as long as it keeps it. Those calls try again with a
// short backoff for as long as the lock waits (10 s), then give up and
// remember which file was held (HeldFileReason).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/windows/windows.h"

// Older mingw-w64 headers lack these, or give FileRenameInfoEx only for
// newer _WIN32_WINNT (and then number the enumerators after it wrongly).
#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#endif
#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif

namespace platform {

// While above zero, drops by one at each FaultNow call. Set to 3, two calls pass, the third fails
// and leaves 0, which switches the faults off again.
int FailCountdown = 0;
// A Win32 error code despite its name: FaultNow hands it to SetLastError, so a planned fault reads
// like a real one.
int FailErrno = 0;

// True when the countdown makes this call fail, the last error then set.
bool FaultNow() {
  if (FailCountdown <= 0 || --FailCountdown > 0) return false;
  SetLastError(DWORD(FailErrno));
  return true;
}

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD ShareEvery = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- waiting for another program's handle -----------------------------------

std::string HeldPath;     // the file held at the last give-up; empty: none
bool HeldDenied = false;  // that give-up was on ERROR_ACCESS_DENIED

// The errors another program's open handle (or mapped view) causes.
bool HeldError(DWORD E) {
  return E == ERROR_SHARING_VIOLATION || E == ERROR_ACCESS_DENIED ||
         E == ERROR_LOCK_VIOLATION || E == ERROR_USER_MAPPED_FILE;
}

// ERROR_ACCESS_DENIED also means "never": a name that is missing (the
// folder refuses new names), a directory, or a read-only file. None of
// those passes when another program lets go, so they fail at once.
bool DeniedForGood(const std::wstring& W) {
  const DWORD A = GetFileAttributesW(W.c_str());
  if (A == INVALID_FILE_ATTRIBUTES) {
    const DWORD E = GetLastError();
    return E == ERROR_FILE_NOT_FOUND || E == ERROR_PATH_NOT_FOUND;
  }
  return (A & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// Whether another process has the file at W open for its data: an open
// that shares nothing is refused. Asked only after a wait has ended.
bool HeldNow(const std::wstring& W) {
  const HANDLE H = CreateFileW(W.c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (H != INVALID_HANDLE_VALUE) {
    CloseHandle(H);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The calls retried, as data: which call with its arguments, which errors
// count as a hold, and what to name.
enum class HeldCall { Open, Delete, Move, Rename, Link };
struct Held {
  const std::string* Path;        // named when it gives up
  const std::wstring* Probe;      // DeniedForGood looks here; the call's own file
  bool SharingOnly = false;       // an open of an existing file: sharing errors only
  const std::string* Other = nullptr;   // a second file of the call (a rename's,
  const std::wstring* OtherW = nullptr; // a link's existing file) that may be the held one
  HeldCall Call = HeldCall::Delete;
  DWORD Access = 0, Share = 0, Disposition = 0, Flags = 0;  // Open's
  HANDLE Opened = INVALID_HANDLE_VALUE;                      // what Open gave
};

// The call once; false with its error (GetLastError) when it fails.
bool TryOnce(Held& H);

// Try until it succeeds, fails otherwise, or the wait is over; the last
// error is the call's.
bool Retried(Held& H) {
  HeldPath.clear();
  HeldDenied = false;
  if (TryOnce(H)) return true;
  DWORD E = GetLastError();
  const auto Waits = [&](DWORD Err) {
    if (H.SharingOnly) return Err == ERROR_SHARING_VIOLATION;
    return HeldError(Err) && !(Err == ERROR_ACCESS_DENIED && DeniedForGood(*H.Probe));
  };
  if (!Waits(E)) {
    SetLastError(E);
    return false;
  }
  const long long Deadline = MonotonicNs() + static_cast<long long>(LockWait() * 1e9);
  DWORD Pause = 10;
  for (;;) {
    const long long Left = Deadline - MonotonicNs();
    if (Left <= 0) break;
    Sleep(std::min<DWORD>(Pause, DWORD(Left / 1000000 + 1)));
    Pause = std::min<DWORD>(Pause * 2, 250);
    if (TryOnce(H)) return true;
    E = GetLastError();
    if (!Waits(E)) {
      SetLastError(E);
      return false;
    }
  }
  // The held one: the second file when only it is open elsewhere, else the
  // call's own name. An access error on a file nobody has open may be the
  // file's permissions: the reason says so.
  const bool OtherHeld = H.Other && HeldNow(*H.OtherW);
  const bool OwnHeld = HeldNow(*H.Probe);
  const bool TakeOther = OtherHeld && !OwnHeld;
  HeldPath = TakeOther ? *H.Other : *H.Path;
  HeldDenied = E == ERROR_ACCESS_DENIED && !OwnHeld && !OtherHeld;
  SetLastError(E);
  return false;
}

bool Creates(DWORD Disposition) {
  return Disposition == CREATE_NEW || Disposition == CREATE_ALWAYS ||
         Disposition == OPEN_ALWAYS;
}

}  // namespace

std::string HeldFileReason() {
  if (HeldPath.empty()) return std::string();
  return HeldPath + " is held by another program" +
         (HeldDenied ? ", or this user may not change it" : "");
}

// The first call measures, the second fills. Empty text returns early because the API fails on
// length 0; a failed conversion also gives an empty string.
std::wstring Widen(std::string_view Utf8) {
  if (Utf8.empty()) return std::wstring();
  const int N = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), nullptr, 0);
  std::wstring W(size_t(N > 0 ? N : 0), L'\0');
  if (N > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), W.data(), N);
  return W;
}

std::string Narrow(std::wstring_view Wide) {
  if (Wide.empty()) return std::string();
  const int N = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), int(Wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string S(size_t(N > 0 ? N : 0), '\0');
  if (N > 0)
    WideCharToMultiByte(CP_UTF8, 0, Wide.data(), int(Wide.size()), S.data(), N, nullptr,
                        nullptr);
  return S;
}

// Long paths: a full path longer than a folder may be (MAX_PATH - 12, room
// for an 8.3 name) goes to the system as \\?\C:\... or \\?\UNC\server\...,
// which the wide calls take up to 32,767 characters on every Windows
// version, with longPathAware in the manifest or not. Shorter paths are
// handed over as they are: the prefix turns off the system's own treatment
// of a name (relative parts, "/", trailing dots and spaces, device names),
// which GetFullPathNameW has done for a long one but which short paths keep
// exactly as before, and they keep their form in the system's messages.
namespace {

// W as a full path; a \\?\ or \\.\ path as it is.
std::wstring FullPath(const std::wstring& W) {
  if (W.empty() || W.rfind(L"\\\\?\\", 0) == 0 || W.rfind(L"\\\\.\\", 0) == 0) return W;
  const DWORD N = GetFullPathNameW(W.c_str(), 0, nullptr, nullptr);
  if (N == 0) return W;
  std::wstring Full(N, L'\0');
  const DWORD Got = GetFullPathNameW(W.c_str(), N, Full.data(), nullptr);
  if (Got == 0 || Got >= N) return W;
  Full.resize(Got);
  return Full;
}

}  // namespace

std::wstring WidePath(const std::string& Path) {
  const std::wstring W = Widen(Path);
  const std::wstring Full = FullPath(W);
  if (Full.size() < MAX_PATH - 12 || Full.rfind(L"\\\\?\\", 0) == 0 ||
      Full.rfind(L"\\\\.\\", 0) == 0)
    return W;
  if (Full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

HANDLE OpenPath(const std::string& Path, DWORD Access, DWORD Disposition, DWORD Flags,
                DWORD Share) {
  if (FaultNow()) return INVALID_HANDLE_VALUE;
  const std::wstring W = WidePath(Path);
  Held How{&Path, &W};
  How.SharingOnly = !Creates(Disposition);  // a read waits only for a sharing error
  How.Call = HeldCall::Open;
  How.Access = Access;
  How.Share = ShareAll | Share;
  How.Disposition = Disposition;
  How.Flags = Flags ? Flags : FILE_ATTRIBUTE_NORMAL;
  Retried(How);
  return How.Opened;
}

int CloseHandleFd(int& Fd) {
  if (Fd < 0) return ErrFileNotOpen;
  const bool Fail = FaultNow();
  // Saved now, since CloseHandle may overwrite the planned error.
  const DWORD E = Fail ? GetLastError() : 0;
  const bool Closed = CloseHandle(HandleOf(Fd)) != 0;  // released even after a fault
  // A second close then gets ErrFileNotOpen instead of closing a handle value the system may have
  // reused.
  Fd = -1;
  if (Fail) return ErrorFromWin32(E);
  return Closed ? ErrNone : ErrorFromWin32(GetLastError());
}

bool AttributesOf(const std::string& Path, WIN32_FILE_ATTRIBUTE_DATA& A) {
  if (FaultNow()) return false;
  return GetFileAttributesExW(WidePath(Path).c_str(), GetFileExInfoStandard, &A) != 0;
}

bool FileInfo(HANDLE H, BY_HANDLE_FILE_INFORMATION& I) {
  if (FaultNow()) return false;
  return GetFileInformationByHandle(H, &I) != 0;
}

bool RemovePath(const std::string& Path) {
  if (FaultNow()) return false;
  const std::wstring W = WidePath(Path);
  Held How{&Path, &W};
  How.Call = HeldCall::Delete;
  return Retried(How);
}

namespace {

// FILE_RENAME_INFO as Windows 10 1607 has it (the flags in place of
// ReplaceIfExists), whatever the headers say; the name follows it.
struct RenameInfoEx {
  DWORD Flags;
  HANDLE RootDirectory;
  DWORD FileNameLength;
  WCHAR FileName[1];
};
constexpr auto FileRenameInfoExClass = FILE_INFO_BY_HANDLE_CLASS(22);  // FileRenameInfoEx

// The errors of a system or file system without FileRenameInfoEx or its
// POSIX semantics (before Windows 10 1607, FAT, network shares, wine).
bool RenameExRefused(DWORD E) {
  return E == ERROR_INVALID_PARAMETER || E == ERROR_NOT_SUPPORTED || E == ERROR_INVALID_FUNCTION ||
         E == ERROR_CALL_NOT_IMPLEMENTED;
}

// From renamed onto To, replacing it, with POSIX semantics: the name To
// takes the new file at once even where another program holds the old one
// open sharing delete (it keeps reading the old file, now nameless). The
// source is opened write-through with write access and flushed first:
// the rename by handle does not write its file through the way
// MOVEFILE_WRITE_THROUGH does. Refused (RenameExRefused): MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, silently. What
// MOVEFILE_WRITE_THROUGH promises: the call returns only once the move is
// flushed to the disk (for a rename on one volume, the file system's
// metadata: the names); it does not make the file's data durable, which
// is the flush of the file before it (messtemp.ra's, by its writer).
bool RenameOver(const std::wstring& From, const std::wstring& ToName) {
  const std::wstring To = FullPath(ToName);  // the name by handle is taken whole
  const DWORD Flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH;
  HANDLE H = CreateFileW(From.c_str(), DELETE | GENERIC_WRITE, ShareEvery, nullptr,
                         OPEN_EXISTING, Flags, nullptr);
  bool Writable = H != INVALID_HANDLE_VALUE;
  if (!Writable && GetLastError() == ERROR_ACCESS_DENIED)  // a read-only file: no flush
    H = CreateFileW(From.c_str(), DELETE, ShareEvery, nullptr, OPEN_EXISTING, Flags, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  if (Writable && !FlushFileBuffers(H)) {
    const DWORD E = GetLastError();
    CloseHandle(H);
    SetLastError(E);
    return false;
  }
  const size_t NameBytes = To.size() * sizeof(WCHAR);
  const size_t Size = std::max(sizeof(RenameInfoEx),
                               offsetof(RenameInfoEx, FileName) + NameBytes + sizeof(WCHAR));
  std::vector<uint64_t> Room((Size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
  auto* Info = reinterpret_cast<RenameInfoEx*>(Room.data());
  Info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  Info->RootDirectory = nullptr;
  Info->FileNameLength = DWORD(NameBytes);
  std::memcpy(Info->FileName, To.c_str(), NameBytes + sizeof(WCHAR));  // with its NUL
  if (SetFileInformationByHandle(H, FileRenameInfoExClass, Info, DWORD(Size))) {
    // The rename stands; a failing flush of its metadata cannot undo it.
    if (Writable) FlushFileBuffers(H);
    CloseHandle(H);
    return true;
  }
  const DWORD E = GetLastError();
  CloseHandle(H);
  if (!RenameExRefused(E)) {
    SetLastError(E);
    return false;
  }
  return MoveFileExW(From.c_str(), To.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool TryOnce(Held& H) {
  const wchar_t* const Own = H.Probe->c_str();
  switch (H.Call) {
    case HeldCall::Open:
      H.Opened = CreateFileW(Own, H.Access, H.Share, nullptr, H.Disposition, H.Flags, nullptr);
      return H.Opened != INVALID_HANDLE_VALUE;
    case HeldCall::Delete: return DeleteFileW(Own) != 0;
    case HeldCall::Move: return MoveFileExW(H.OtherW->c_str(), Own, MOVEFILE_WRITE_THROUGH) != 0;
    case HeldCall::Rename: return RenameOver(*H.OtherW, *H.Probe);
    case HeldCall::Link: return CreateHardLinkW(Own, H.OtherW->c_str(), nullptr) != 0;
  }
  return false;
}

}  // namespace

bool MovePath(const std::string& From, const std::string& To, bool Replace) {
  if (FaultNow()) return false;
  const std::wstring F = WidePath(From), T = WidePath(To);
  Held How{&To, &T};
  How.Other = &From;
  How.OtherW = &F;
  How.Call = Replace ? HeldCall::Rename : HeldCall::Move;
  return Retried(How);
}

bool HardLink(const std::string& Existing, const std::string& NewName) {
  if (FaultNow()) return false;
  const std::wstring E = WidePath(Existing), N = WidePath(NewName);
  Held How{&NewName, &N};
  How.Other = &Existing;
  How.OtherW = &E;
  How.Call = HeldCall::Link;
  return Retried(How);
}

bool FlushHandle(HANDLE H) {
  if (FaultNow()) return false;
  return FlushFileBuffers(H) != 0;
}

// At of UINT64_MAX reads on from the current position, as a pipe needs. True with Got 0 means the
// end; a read may bring fewer than N bytes.
bool ReadAt(HANDLE H, uint8_t* Buf, size_t N, uint64_t At, size_t& Got) {
  Got = 0;
  if (FaultNow()) return false;
  // ReadFile takes a 32-bit count: 4 GiB cast directly would become 0 and look like the end.
  const DWORD Want = N > 1u << 30 ? DWORD(1u << 30) : DWORD(N);
  DWORD Done = 0;
  if (At == UINT64_MAX) {
    // A pipe whose writer has closed counts as the end, not as an error.
    if (!ReadFile(H, Buf, Want, &Done, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;
    Got = Done;
    return true;
  }
  // A positioned read moves a synchronous handle's position: it is put back.
  LARGE_INTEGER Zero{}, Was{};
  if (!SetFilePointerEx(H, Zero, &Was, FILE_CURRENT)) return false;
  OVERLAPPED O{};
  O.Offset = DWORD(At & 0xFFFFFFFFu);
  O.OffsetHigh = DWORD(At >> 32);
  const bool Ok = ReadFile(H, Buf, Want, &Done, &O) != 0 || GetLastError() == ERROR_HANDLE_EOF;
  // Kept across the seek back, so that callers see the read's error.
  const DWORD E = GetLastError();
  SetFilePointerEx(H, Was, nullptr, FILE_BEGIN);
  SetLastError(E);
  if (Ok) Got = Done;
  return Ok;
}

// ErrNone with Got below Max means the input ended early; the caller must compare.
int ReadAllHandle(HANDLE H, uint8_t* Buf, size_t Max, size_t& Got) {
  Got = 0;
  while (Got < Max) {
    size_t N = 0;
    if (!ReadAt(H, Buf + Got, Max - Got, UINT64_MAX, N)) return ErrorFromWin32(GetLastError());
    if (N == 0) break;
    Got += N;
  }
  return ErrNone;
}

int WriteConsoleText(HANDLE H, std::string_view Utf8) {
  const std::wstring W = Widen(Utf8);
  size_t At = 0;
  while (At < W.size()) {
    DWORD Done = 0;
    const DWORD Want = W.size() - At > 8192 ? 8192 : DWORD(W.size() - At);
    if (!WriteConsoleW(H, W.data() + At, Want, &Done, nullptr))
      return ErrorFromWin32(GetLastError());
    At += Done;
  }
  return ErrNone;
}

namespace {

// Standard output and error: "\n" goes out as CRLF; a console is written
// in UTF-16, whatever its code page.
int WriteStream(HANDLE H, const uint8_t* Buf, size_t N) {
  DWORD Mode = 0;
  std::string Text;
  Text.reserve(N + N / 16);
  for (size_t I = 0; I < N; ++I) {
    if (Buf[I] == '\n') Text += '\r';
    Text += char(Buf[I]);
  }
  // GetConsoleMode succeeds only on a console, so it serves as the test; redirected output stays
  // UTF-8.
  if (GetConsoleMode(H, &Mode)) return WriteConsoleText(H, Text);
  size_t At = 0;
  while (At < Text.size()) {
    DWORD Done = 0;
    const DWORD Want = Text.size() - At > 1u << 20 ? DWORD(1u << 20) : DWORD(Text.size() - At);
    if (!WriteFile(H, Text.data() + At, Want, &Done, nullptr))
      return ErrorFromWin32(GetLastError());
    // Without this, a write that succeeds with no progress would loop forever.
    if (Done == 0) return ErrShortWrite;
    At += Done;
  }
  return ErrNone;
}

HANDLE StreamHandle(int Fd) {
  if (Fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  if (Fd == 2) return GetStdHandle(STD_ERROR_HANDLE);
  return HandleOf(Fd);
}

}  // namespace

// WriteStream never asks FaultNow; the file loop asks before each piece, so 3 MiB written in full
// pieces uses three counts.
int WriteAll(int Fd, const uint8_t* Buf, size_t N, Sink To) {
  if (N == 0) return ErrNone;
  if (To == Sink::Stream) return WriteStream(StreamHandle(Fd), Buf, N);
  if (To == Sink::Terminal)
    return WriteTerminalBytes(std::string_view(reinterpret_cast<const char*>(Buf), N));
  const HANDLE H = HandleOf(Fd);
  while (N > 0) {
    DWORD Done = 0;
    const DWORD Want = N > 1u << 20 ? DWORD(1u << 20) : DWORD(N);
    if (FaultNow() || !WriteFile(H, Buf, Want, &Done, nullptr))
      return ErrorFromWin32(GetLastError());
    if (Done == 0) return ErrShortWrite;
    Buf += Done;
    N -= Done;
  }
  return ErrNone;
}

}  // namespace platform
