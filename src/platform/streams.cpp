// Plain files beside the board: reading a file in blocks and appending to
// the audit log; warnings that must not tear the screen; the UTC clock.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

int LastErrno = 0;
std::string PendingWarnings;  // written once the terminal is restored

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

void Warn(std::string_view Line) {
  std::string Text(Line);
  Text += '\n';
  if (Mode == ConsoleMode::Terminal && TerminalActive)
    PendingWarnings += Text;
  else
    WriteStderr(Text);
}

void FlushWarnings() {
  WriteStderr(PendingWarnings);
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
