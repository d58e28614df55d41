// The file calls of the Windows platform layer, each behind the fault
// countdown, with the wide-character APIs and UTF-8 names; the one read
// loop, the one write loop (files, standard output and error with CRLF
// line ends, the console) and the one copy loop.
#include "platform/windows/windows.h"

namespace platform {

// While above zero, drops by one at each FaultNow call. Set to 3, two calls pass, the third fails
// and leaves 0, which switches the faults off again.
int FailCountdown = 0;
// A Win32 error code despite its name: FaultNow hands it to SetLastError, so a planned fault reads
// like a real one.
int FailErrno = 0;

namespace {

// True when the countdown makes this call fail, the last error then set.
bool FaultNow() {
  if (FailCountdown <= 0 || --FailCountdown > 0) return false;
  SetLastError(DWORD(FailErrno));
  return true;
}

// FILE_SHARE_DELETE is left out: while such a handle is open nobody can rename or delete the file,
// unless the caller adds that flag through Share.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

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

HANDLE OpenPath(const std::string& Path, DWORD Access, DWORD Disposition, DWORD Flags,
                DWORD Share) {
  if (FaultNow()) return INVALID_HANDLE_VALUE;
  return CreateFileW(Widen(Path).c_str(), Access, ShareAll | Share, nullptr, Disposition,
                     Flags ? Flags : FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Describes the name itself, not a link's target, which is what lets RemoveIfLink and the history
// code see a reparse point.
bool AttributesOf(const std::string& Path, WIN32_FILE_ATTRIBUTE_DATA& A) {
  if (FaultNow()) return false;
  return GetFileAttributesExW(Widen(Path).c_str(), GetFileExInfoStandard, &A) != 0;
}

bool FileInfo(HANDLE H, BY_HANDLE_FILE_INFORMATION& I) {
  if (FaultNow()) return false;
  return GetFileInformationByHandle(H, &I) != 0;
}

bool RemovePath(const std::string& Path) {
  if (FaultNow()) return false;
  return DeleteFileW(Widen(Path).c_str()) != 0;
}

// Without Replace an existing To makes the move fail; KeepAs counts on that to leave a kept
// version alone.
bool MovePath(const std::string& From, const std::string& To, bool Replace) {
  if (FaultNow()) return false;
  const DWORD Flags = MOVEFILE_WRITE_THROUGH | (Replace ? MOVEFILE_REPLACE_EXISTING : 0);
  return MoveFileExW(Widen(From).c_str(), Widen(To).c_str(), Flags) != 0;
}

bool HardLink(const std::string& Existing, const std::string& NewName) {
  if (FaultNow()) return false;
  // CreateHardLinkW takes the new name first, the reverse of this function's order.
  return CreateHardLinkW(Widen(NewName).c_str(), Widen(Existing).c_str(), nullptr) != 0;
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

// Len of UINT64_MAX copies to the end of From, read from offset 0; To is written at its current
// position. The static buffer means two copies must not overlap.
int CopyFileBytes(HANDLE From, HANDLE To, uint64_t Len) {
  static uint8_t Buf[65536];
  uint64_t At = 0;
  while (At < Len) {
    // For Len 100000 the first pass wants 65536 bytes, the second 34464.
    const size_t Want = Len - At < sizeof Buf ? size_t(Len - At) : sizeof Buf;
    size_t Got = 0;
    if (!ReadAt(From, Buf, Want, At, Got)) return ErrorFromWin32(GetLastError());
    if (Got == 0) return Len == UINT64_MAX ? ErrNone : ErrShortRead;
    if (int E = WriteAll(FdOf(To), Buf, Got)) return E;
    At += Got;
  }
  return ErrNone;
}

}  // namespace platform
