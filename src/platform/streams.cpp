// Plain files beside the board: reading a file in blocks and appending to
// the audit log; warnings that must not tear the screen; the UTC clock.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <cstring>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

int LastErrno = 0;
// Written once the terminal is given back; only the last few are kept.
constexpr size_t WarningsKept = 5;
std::deque<std::string> PendingWarnings;

int Fail() {
  LastErrno = errno;
  return ErrorFromErrno(errno);
}

void WriteStderr(std::string_view Text) {
  while (!Text.empty()) {
    ssize_t N = write(2, Text.data(), Text.size());
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return;
    Text.remove_prefix(size_t(N));
  }
}

}  // namespace

int OpenForReading(const std::string& Path, int& Fd) {
  // O_NONBLOCK: a FIFO of that name must not hang the run
  do Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  return Fd < 0 ? Fail() : ErrNone;
}

int ReadFileBlock(int Fd, uint8_t* Buf, size_t Max, size_t& Got) {
  Got = 0;
  while (Got < Max) {
    ssize_t N = read(Fd, Buf + Got, Max - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return Fail();
    if (N == 0) break;
    Got += size_t(N);
  }
  return ErrNone;
}

void CloseReadFile(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

int OpenAppendFile(const std::string& Path, int& Fd) {
  // O_NONBLOCK: a log that is a FIFO nobody reads fails at once instead of
  // blocking the edit
  do Fd = open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  while (Fd < 0 && errno == EINTR);
  return Fd < 0 ? Fail() : ErrNone;
}

int AppendFileText(int Fd, std::string_view Text) {
  while (!Text.empty()) {
    ssize_t N = write(Fd, Text.data(), Text.size());
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return Fail();
    if (N == 0) {
      LastErrno = ENOSPC;
      return ErrShortWrite;
    }
    Text.remove_prefix(size_t(N));
  }
  return ErrNone;
}

int CloseAppendFile(int& Fd) {
  if (Fd < 0) return ErrNone;
  int E = ErrNone;
  if (fsync(Fd) != 0 && errno != EINVAL) E = Fail();
  if (close(Fd) != 0 && E == ErrNone && errno != EINTR) E = Fail();
  Fd = -1;
  return E;
}

std::string LastStreamError() { return std::strerror(LastErrno); }

std::string EscapeControls(std::string_view Text) {
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(Text.size());
  auto Escape = [&](uint8_t B) {
    Out += "\\x";
    Out += Hex[B >> 4];
    Out += Hex[B & 15];
  };
  for (size_t I = 0; I < Text.size();) {
    const uint8_t B = uint8_t(Text[I]);
    if (B < 0x80) {
      if (B < 32 || B == 127) Escape(B);
      else Out += char(B);
      ++I;
      continue;
    }
    // A whole UTF-8 sequence stands as it is, unless it encodes a C1
    // control (U+0080..U+009F), which some terminals obey.
    const size_t Len = B >= 0xF0 && B <= 0xF4 ? 4 : B >= 0xE0 ? 3 : B >= 0xC2 && B < 0xE0 ? 2 : 0;
    bool Whole = Len > 0 && B < 0xF5 && I + Len <= Text.size();
    for (size_t K = 1; Whole && K < Len; ++K)
      Whole = (uint8_t(Text[I + K]) & 0xC0) == 0x80;
    if (Whole && Len == 2 && B == 0xC2 && uint8_t(Text[I + 1]) < 0xA0) Whole = false;
    if (!Whole) {
      Escape(B);
      ++I;
      continue;
    }
    Out.append(Text.substr(I, Len));
    I += Len;
  }
  return Out;
}

void Warn(std::string_view Line) {
  std::string Text = EscapeControls(Line);
  Text += '\n';
  if (Mode == ConsoleMode::Terminal && TerminalActive) {
    // The screen is the program's until the end: the last few lines wait.
    PendingWarnings.push_back(std::move(Text));
    if (PendingWarnings.size() > WarningsKept) PendingWarnings.pop_front();
  } else {
    WriteStderr(Text);
  }
}

void Reason(std::string_view Why) { Warn("karvelox: " + std::string(Why)); }

void FlushWarnings() {
  for (const std::string& Line : PendingWarnings) WriteStderr(Line);
  PendingWarnings.clear();
}

std::string UtcTimestamp() {
  std::time_t Now = std::time(nullptr);
  std::tm T{};
  gmtime_r(&Now, &T);
  char Buf[32];
  std::strftime(Buf, sizeof Buf, "%Y-%m-%d %H:%M:%S", &T);
  return Buf;
}

}  // namespace platform
