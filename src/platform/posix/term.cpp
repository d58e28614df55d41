// What the terminal can do: the terminfo capabilities of its type, read
// once into a table indexed by Capability, the colours it has, and whether
// the locale's character set is UTF-8. The only file that includes
// <term.h>; the renderer sends capabilities through AppendCap.
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

#include <term.h>  // last: its macros (lines, columns, ...) must not reach other headers

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

bool UseColour = true;
bool Utf8Locale = true;
TerminalCaps TermCaps;

namespace {

const char* const CapNames[CapCount] = {
    "cup",   "clear", "sgr0",  "setaf", "setab", "rev",   "bold", "blink",
    "civis", "cnorm", "cvvis", "Ss",    "Se",    "smacs", "rmacs", "acsc",
    "enacs", "khome", "kend", "kpp",   "knp",   "kdch1", "kf1",  "kcbt"};

// Appends a capability string without its padding ("$<5>"): a terminal
// emulator needs none and would show it.
void AppendText(std::string& Out, const char* S) {
  if (!S) return;
  while (*S) {
    if (S[0] == '$' && S[1] == '<') {
      const char* End = std::strchr(S, '>');
      if (End) {
        S = End + 1;
        continue;
      }
    }
    Out += *S++;
  }
}

}  // namespace

bool HasCap(Capability C) { return !TermCaps.Strings[C].empty(); }

void AppendCap(std::string& Out, Capability C) { AppendText(Out, TermCaps.Strings[C].c_str()); }

void AppendCapParam(std::string& Out, Capability C, int P1, int P2) {
  if (!HasCap(C)) return;
  AppendText(Out, tiparm(TermCaps.Strings[C].c_str(), P1, P2));
}

bool ReadCapabilities(const char* Term) {
  TerminalCaps& T = TermCaps;
  int Err = 0;
  if (cur_term) del_curterm(cur_term);
  if (setupterm(Term, 1, &Err) != 0) return false;  // 0 is OK
  for (int I = 0; I < CapCount; ++I) {
    char* S = tigetstr(CapNames[I]);
    T.Strings[I] = (S && S != (char*)-1) ? S : "";
  }
  if (!HasCap(CapCup) || !HasCap(CapClear)) return false;  // cannot draw a screen
  T.Colours = tigetnum("colors");
  T.AutoMargin = tigetflag("am") > 0;
  T.EatNewline = tigetflag("xenl") > 0;
  std::memset(T.LineDrawing, 0, sizeof T.LineDrawing);
  const std::string& Acsc = T.Strings[CapAcsc];
  if (HasCap(CapSmacs))
    for (size_t I = 0; I + 1 < Acsc.size(); I += 2)
      if (uint8_t(Acsc[I]) < 128) T.LineDrawing[uint8_t(Acsc[I])] = Acsc[I + 1];
  std::string NoColour = GetEnv("NO_COLOR");
  UseColour = NoColour.empty() && T.Colours >= 8;
  SetTerminalKeys(T.Strings[CapKhome].c_str(), T.Strings[CapKend].c_str());
  SetTerminalKey(KeyPageUp, T.Strings[CapKpp].c_str());
  SetTerminalKey(KeyPageDown, T.Strings[CapKnp].c_str());
  SetTerminalKey(KeyDeleteKey, T.Strings[CapKdch1].c_str());
  SetTerminalKey(KeyF1, T.Strings[CapKf1].c_str());
  SetTerminalKey(KeyShiftTab, T.Strings[CapKcbt].c_str());
  return true;
}

bool LocaleIsUtf8() {
  const char* Old = std::setlocale(LC_CTYPE, "");
  bool Utf8 = Old && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");  // the rest of the program works in bytes
  return Utf8;
}

}  // namespace platform
