// Console mode choice and output: the plain-mode transcript buffer and the
// flush points of both modes.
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
constexpr size_t PlainBufferMax = 32 * 1024;
long long LastRenderNs = 0;
bool TranscriptOff = false;

void PlainAppend(std::string_view Utf8) {
  if (PlainCapture) {
    PlainCapture->append(Utf8);
    return;
  }
  // One fixed-size buffer: written out before it would grow, so memory
  // stays the same whatever the number of areas.
  if (PlainBuffer.size() + Utf8.size() > PlainBufferMax && !PlainBuffer.empty())
    if (int E = FlushPlain()) RunErrorStop(E, PlaceWriteStdout);
  if (PlainBuffer.capacity() < PlainBufferMax) PlainBuffer.reserve(PlainBufferMax);
  PlainBuffer.append(Utf8);
}

// Whether every byte is 32 to 126; in fixed-length steps the compiler
// turns into vectors of bytes (byte arithmetic throughout, so no lane
// is widened).
bool Outside(char Ch) { return uint8_t(uint8_t(Ch) - uint8_t(32)) > uint8_t(94); }

bool PrintableAscii(std::string_view T) {
  size_t I = 0;
  for (; I + 32 <= T.size(); I += 32) {
    uint8_t Bad = 0;
    for (size_t J = 0; J < 32; ++J) Bad = uint8_t(Bad | uint8_t(Outside(T[I + J])));
    if (Bad) return false;
  }
  for (; I < T.size(); ++I)
    if (Outside(T[I])) return false;
  return true;
}

}  // namespace

void SetTranscriptOff(bool Off) { TranscriptOff = Off; }

void PlainText(std::string_view Cp437) {
  if (Cp437.empty() || TranscriptOff) return;
  // Printable ASCII is its own UTF-8: such text goes out whole, so a long
  // pass costs a copy per line, not a table look-up per character.
  if (PrintableAscii(Cp437)) {
    PlainAppend(Cp437);
    PlainPending = true;
    return;
  }
  size_t Run = 0;
  for (size_t I = 0; I < Cp437.size(); ++I) {
    if (!Outside(Cp437[I])) continue;
    if (I > Run) PlainAppend(Cp437.substr(Run, I - Run));
    PlainAppend(Cp437ToUtf8[uint8_t(Cp437[I])]);
    Run = I + 1;
  }
  if (Run < Cp437.size()) PlainAppend(Cp437.substr(Run));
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

void ResetPlainLine() {
  PlainPending = false;
  TranscriptOff = false;
}

int FlushPlain() {
  const int E = WriteAll(1, reinterpret_cast<const uint8_t*>(PlainBuffer.data()),
                         PlainBuffer.size(), Sink::Stream);
  PlainBuffer.clear();  // after a failure too: the error stop must not try it again
  return E;
}

void StartConsole(bool AllowSmall) {
  Mode = ConsoleMode::Plain;
  if (!InputIsTerminal() || !OutputIsTerminal()) return;
  std::string Term = GetEnv("TERM");
  if (Term == "dumb") return;
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  if (!AllowSmall && (Rows < 24 || Cols < 80)) return;
  if (!StartTerminal()) {
    Reason("unknown terminal type, plain output");
    return;
  }
  Mode = ConsoleMode::Terminal;
}

int FlushOutputNow() {
  if (Mode == ConsoleMode::Plain) return FlushPlain();
  RenderScreen();
  return ErrNone;
}

void FlushOutput(bool Force) {
  if (Mode == ConsoleMode::Plain) {
    if (!Force) return;
    if (int E = FlushPlain()) RunErrorStop(E, PlaceWriteStdout);
    return;
  }
  long long Now = MonotonicNs();
  if (!Force && Now - LastRenderNs < 50000000LL) return;
  LastRenderNs = Now;
  RenderScreen();
}

}  // namespace platform
