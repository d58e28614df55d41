// Console mode choice and output: the plain-mode transcript buffer and the
// flush points of both modes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

ConsoleMode Mode = ConsoleMode::Plain;
std::string* PlainCapture = nullptr;
int InputFd = 0;

namespace {

std::string PlainBuffer;          // UTF-8 waiting for standard output
bool PlainPending = false;        // text written since the last "\n"
constexpr size_t PlainBufferMax = 64 * 1024;
long long LastRenderNs = 0;
bool TranscriptOff = false;

long long NowNs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return (long long)T.tv_sec * 1000000000LL + T.tv_nsec;
}

void PlainAppend(std::string_view Utf8) {
  if (PlainCapture) {
    PlainCapture->append(Utf8);
    return;
  }
  PlainBuffer.append(Utf8);
  if (PlainBuffer.size() >= PlainBufferMax)
    if (int E = FlushPlain()) RunErrorStop(E, PlaceWriteStdout);
}

}  // namespace

void SetTranscriptOff(bool Off) { TranscriptOff = Off; }

void PlainText(std::string_view Cp437) {
  if (Cp437.empty() || TranscriptOff) return;
  for (char Ch : Cp437) PlainAppend(Cp437ToUtf8[uint8_t(Ch)]);
  PlainPending = true;
}

void PlainLineEnd() {
  if (TranscriptOff) return;
  PlainAppend("\n");
  PlainPending = false;
}

void WritePlainText(std::string_view Utf8) {
  if (Utf8.empty()) return;
  PlainAppend(Utf8);
  PlainPending = Utf8.back() != '\n';
}

void PlainBreakLine() {
  if (PlainPending) PlainLineEnd();
}

int FlushPlain() {
  size_t Done = 0;
  while (Done < PlainBuffer.size()) {
    ssize_t N = write(1, PlainBuffer.data() + Done, PlainBuffer.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      int E = N < 0 ? ErrorFromErrno(errno) : ErrShortWrite;
      PlainBuffer.clear();  // the error stop must not try it again
      return E ? E : ErrGeneralFailure;
    }
    Done += size_t(N);
  }
  PlainBuffer.clear();
  return ErrNone;
}

void StartConsole(bool AllowSmall) {
  Mode = ConsoleMode::Plain;
  if (!isatty(0) || !isatty(1)) return;
  std::string Term = GetEnv("TERM");
  if (Term == "dumb") return;
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  if (!AllowSmall && (Rows < 24 || Cols < 80)) return;
  if (Term.empty() || !StartTerminal()) {
    std::fputs("karvelox: unknown terminal type, plain output\n", stderr);
    return;
  }
  Mode = ConsoleMode::Terminal;
}

void FlushOutput(bool Force) {
  if (Mode == ConsoleMode::Plain) {
    if (!Force) return;
    if (int E = FlushPlain()) RunErrorStop(E, PlaceWriteStdout);
    return;
  }
  long long Now = NowNs();
  if (!Force && Now - LastRenderNs < 50000000LL) return;
  LastRenderNs = Now;
  RenderScreen();
}

}  // namespace platform
