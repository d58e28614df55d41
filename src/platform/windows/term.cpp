// What the console can do: Windows has no terminfo, so the capabilities are
// one fixed set of virtual-terminal sequences, which the console obeys
// with ENABLE_VIRTUAL_TERMINAL_PROCESSING on (Windows 10 and later, Windows
// Terminal, wine). Sixteen colours; text always as UTF-8.
#include "platform/windows/windows.h"

namespace platform {

bool UseColour = true;
bool Utf8Locale = true;
TerminalCaps TermCaps;

namespace {

// The fixed strings; the parameterised ones are built by AppendCapParam.
const char* const VtStrings[CapCount] = {
    "",           "\x1b[H\x1b[2J", "\x1b[0m",     "",           "",   "\x1b[7m",
    "\x1b[1m",    "\x1b[5m",       "\x1b[?25l",   "\x1b[?12l\x1b[?25h", "\x1b[?12;25h",
    "",           "\x1b[0 q",      "",            "",           "",   "",
    "",           "",              "",            "",           "",   "",
    ""};

}  // namespace

bool HasCap(Capability C) {
  return C == CapCup || C == CapSetaf || C == CapSetab || C == CapSs || VtStrings[C][0] != '\0';
}

void AppendCap(std::string& Out, Capability C) { Out += VtStrings[C]; }

void AppendCapParam(std::string& Out, Capability C, int P1, int P2) {
  switch (C) {
    case CapCup:  // row and column from 0
      Out += "\x1b[" + std::to_string(P1 + 1) + ';' + std::to_string(P2 + 1) + 'H';
      break;
    case CapSetaf:
      Out += "\x1b[" + std::to_string(P1 < 8 ? 30 + P1 : 90 + P1 - 8) + 'm';
      break;
    case CapSetab:
      Out += "\x1b[" + std::to_string(P1 < 8 ? 40 + P1 : 100 + P1 - 8) + 'm';
      break;
    case CapSs:
      Out += "\x1b[" + std::to_string(P1) + " q";
      break;
    default:
      AppendCap(Out, C);
  }
}

bool ReadCapabilities(const char* Term) {
  (void)Term;  // every console takes the same sequences
  for (int I = 0; I < CapCount; ++I) TermCaps.Strings[I] = VtStrings[I];
  TermCaps.Colours = 16;
  TermCaps.AutoMargin = false;  // the console is set not to wrap (console.cpp)
  TermCaps.EatNewline = false;
  for (char& C : TermCaps.LineDrawing) C = 0;
  UseColour = GetEnv("NO_COLOR").empty();
  SetTerminalKeys("", "");
  return true;
}

bool LocaleIsUtf8() { return true; }  // the console is set to UTF-8 for the run

}  // namespace platform
