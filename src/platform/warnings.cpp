// Warnings for standard error: control bytes escaped, and held back while
// the terminal is in use, so they do not tear the screen.
#include <deque>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Written once the terminal is given back; only the last few are kept.
constexpr size_t WarningsKept = 5;
std::deque<std::string> PendingWarnings;
std::string LastReason;  // for the screen of menu mode (TakeLastReason)

}  // namespace

void WriteStderr(std::string_view Text) {
  WriteAll(2, reinterpret_cast<const uint8_t*>(Text.data()), Text.size(), Sink::Stream);
}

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

void Reason(std::string_view Why) {
  LastReason = "karvelox: " + std::string(Why);
  Warn(LastReason);
}

std::string TakeLastReason() {
  std::string Why;
  Why.swap(LastReason);
  return Why;
}

std::vector<std::string> TakeHeldWarnings() {
  std::vector<std::string> Lines;
  for (std::string& Line : PendingWarnings) {
    if (!Line.empty() && Line.back() == '\n') Line.pop_back();
    Lines.push_back(std::move(Line));
  }
  PendingWarnings.clear();
  LastReason.clear();
  return Lines;
}

void FlushWarnings() {
  for (const std::string& Line : PendingWarnings) WriteStderr(Line);
  PendingWarnings.clear();
}

}  // namespace platform
