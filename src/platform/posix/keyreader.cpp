// The terminal's key reader: bytes read from the terminal into a queue and
// decoded by DecodeKey, a lone ESC handed over after a short wait for what
// may follow, a resize as a key while the browse keys are on; and plain
// mode's byte-at-a-time read of standard input, so nothing past the answer
// is taken from a script.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr size_t QueueMax = 256;
uint8_t Queue[QueueMax];   // bytes read from the terminal, not yet decoded
size_t QueueLen = 0;
int PendingScan = -1;      // scan code of the extended key just delivered
bool InputEnded = false;   // end of input or a read error was seen

int EscapeDelayMs() {
  static int Delay = -1;
  if (Delay < 0) {
    const std::string S = GetEnv("ESCDELAY");
    char* End = nullptr;
    const long V = S.empty() ? -1 : std::strtol(S.c_str(), &End, 10);
    Delay = (V >= 0 && V <= 10000 && End && *End == '\0') ? int(V) : 100;
  }
  return Delay;
}

// Waits up to TimeoutMs (-1: without limit) for input; false on timeout.
bool WaitForInput(int TimeoutMs) {
  pollfd P{InputFd, POLLIN, 0};
  for (;;) {
    const int R = poll(&P, 1, TimeoutMs);
    if (R >= 0) return R > 0;
    if (errno != EINTR) return true;  // let the read report it
    CheckBreak();
  }
}

// Reads what the terminal has into the queue (one read); a Ctrl-C among
// it is the break. Block: wait when nothing is there yet. False at end of
// input or on a read error.
bool ReadIntoQueue(bool Block) {
  if (QueueLen >= QueueMax) return true;
  for (;;) {
    const ssize_t N = read(InputFd, Queue + QueueLen, QueueMax - QueueLen);
    if (N > 0) {
      if (std::memchr(Queue + QueueLen, KeyBreak, size_t(N))) {
        QueueLen = 0;
        BreakStop();
      }
      QueueLen += size_t(N);
      return true;
    }
    if (N < 0 && errno == EINTR) {
      CheckBreak();
      if (WindowChanged) return true;  // the caller draws the screen again before it waits
      continue;
    }
    if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // a non-blocking descriptor
      if (!Block) return true;
      WaitForInput(-1);
      continue;
    }
    InputEnded = true;
    return false;
  }
}

void DropFromQueue(size_t N) {
  std::memmove(Queue, Queue + N, QueueLen - N);
  QueueLen -= N;
}

// Decodes one key from the queue, waiting for the rest of a partial one.
// Returns false when the queue holds no whole key yet.
bool TakeKey(int& Ch, int& Scan) {
  size_t Used = 0;
  KeyParse R = DecodeKey(Queue, QueueLen, Used, Ch, Scan);
  if (R == KeyParse::Partial && !InputEnded && QueueLen < QueueMax &&
      WaitForInput(EscapeDelayMs())) {
    ReadIntoQueue(false);
    return false;  // decode again with the new bytes
  }
  if (R == KeyParse::Partial) {
    // Nothing more came: a lone ESC is the ESC key, the rest is dropped.
    Used = QueueLen;
    Ch = (QueueLen == 1 && Queue[0] == KeyEscape) ? KeyEscape : -1;
  }
  if (R == KeyParse::NotKey) return false;
  DropFromQueue(Used);
  return true;
}

}  // namespace

bool ReadPlainByte(uint8_t& Byte) {
  for (;;) {
    ssize_t N = read(InputFd, &Byte, 1);
    if (N == 1) return true;
    if (N < 0 && errno == EINTR) {
      CheckBreak();
      continue;
    }
    return false;
  }
}

int ReadTerminalKey() {
  if (PendingScan >= 0) {
    const int Scan = PendingScan;
    PendingScan = -1;
    return Scan;
  }
  for (;;) {
    int Ch = 0, Scan = 0;
    if (QueueLen > 0 && TakeKey(Ch, Scan)) {
      if (Ch < 0) continue;  // a dropped sequence
      if (Ch == KeyExtended) PendingScan = Scan;
      return Ch;
    }
    if (QueueLen > 0) continue;
    if (InputEnded) RunErrorStop(ErrGeneralFailure, PlaceReadTerminal);
    FlushOutput(true);  // the screen must be up to date before we wait
    if (QueueLen > 0) continue;  // the render's poll took keys: no wait for more
    if (ResizeToReport) {  // the keys typed before it are read: now the resize
      ResizeToReport = false;
      PendingScan = KeyResize;
      return KeyExtended;
    }
    if (!ReadIntoQueue(true)) RunErrorStop(ErrGeneralFailure, PlaceReadTerminal);
  }
}

void ResetTerminalInput() {
  QueueLen = 0;
  PendingScan = -1;
  InputEnded = false;
}

void PollTerminalInput() {
  if (Stopping || InputEnded) return;
  // a few reads at most: a flush must not be held up by a flood of input
  for (int I = 0; I < 4 && QueueLen < QueueMax && WaitForInput(0); ++I)
    if (!ReadIntoQueue(false)) return;
}

}  // namespace platform
