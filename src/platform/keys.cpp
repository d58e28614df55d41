// Terminal keys: the decoder, a pure function from the bytes a terminal
// sends to key characters. Arrows, Home and End arrive as 0 plus their scan
// code, and so do PgUp, PgDn, Delete, F1 and Shift-Tab while the browse
// keys are on; every other escape sequence is dropped whole. The reader
// that feeds it from the terminal is keyreader.cpp.
#include <cstring>

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

bool BrowseKeys = false;

namespace {

struct KeySequence {
  const char* Bytes;
  int Scan;
};

const KeySequence Sequences[] = {
    {"\x1b[A", KeyUp},    {"\x1b[B", KeyDown},  {"\x1b[C", KeyRight}, {"\x1b[D", KeyLeft},
    {"\x1bOA", KeyUp},    {"\x1bOB", KeyDown},  {"\x1bOC", KeyRight}, {"\x1bOD", KeyLeft},
    {"\x1b[H", KeyHome},  {"\x1b[F", KeyEnd},   {"\x1bOH", KeyHome},  {"\x1bOF", KeyEnd},
    {"\x1b[1~", KeyHome}, {"\x1b[4~", KeyEnd},  {"\x1b[7~", KeyHome}, {"\x1b[8~", KeyEnd},
};

// PgUp, PgDn, Delete, F1 (as xterm, rxvt and the Linux console send it)
// and Shift-Tab, only while the browse keys are on.
const KeySequence BrowseSequences[] = {
    {"\x1b[5~", KeyPageUp}, {"\x1b[6~", KeyPageDown}, {"\x1b[3~", KeyDeleteKey},
    {"\x1bOP", KeyF1},      {"\x1b[11~", KeyF1},      {"\x1b[[A", KeyF1},
    {"\x1b[Z", KeyShiftTab},
};

// The terminal's own sequences (terminfo), when they start with ESC: Home
// and End always, the browse keys' while they are on.
constexpr size_t TermKeyMax = 16;
struct TerminalKey {
  int Scan;
  bool Browse;
  char Bytes[TermKeyMax];
};
TerminalKey TermKeys[] = {
    {KeyHome, false, ""},     {KeyEnd, false, ""}, {KeyPageUp, true, ""},   {KeyPageDown, true, ""},
    {KeyDeleteKey, true, ""}, {KeyF1, true, ""},   {KeyShiftTab, true, ""},
};

constexpr size_t CsiMax = 32;  // a longer "sequence" is dropped as it stands

// Compares a known sequence with the bytes: 2 when they start with all of
// it, 1 when they are a proper beginning of it, 0 otherwise.
int MatchSequence(const char* Seq, const uint8_t* Bytes, size_t N) {
  const size_t Len = std::strlen(Seq);
  if (Len == 0) return 0;
  const size_t Cmp = N < Len ? N : Len;
  if (std::memcmp(Seq, Bytes, Cmp) != 0) return 0;
  return N >= Len ? 2 : 1;
}

// Tries one known sequence against the bytes, keeping the longest whole one.
void TrySequence(const char* Seq, int Scan, const uint8_t* Bytes, size_t N, size_t& Best,
                 int& BestScan, bool& Partial) {
  const int M = MatchSequence(Seq, Bytes, N);
  if (M == 1) Partial = true;
  if (M == 2 && std::strlen(Seq) > Best) {
    Best = std::strlen(Seq);
    BestScan = Scan;
  }
}

// Known sequences first: the longest complete match wins, else any that
// might still complete makes the input partial.
bool MatchKnown(const uint8_t* Bytes, size_t N, size_t& Used, int& Scan, bool& Partial) {
  size_t Best = 0;
  Partial = false;
  for (const KeySequence& K : Sequences) TrySequence(K.Bytes, K.Scan, Bytes, N, Best, Scan, Partial);
  if (BrowseKeys)
    for (const KeySequence& K : BrowseSequences)
      TrySequence(K.Bytes, K.Scan, Bytes, N, Best, Scan, Partial);
  for (const TerminalKey& K : TermKeys)
    if (!K.Browse || BrowseKeys) TrySequence(K.Bytes, K.Scan, Bytes, N, Best, Scan, Partial);
  Used = Best;
  return Best > 0;
}

// Length of the escape sequence at the start (ESC first), 0 while it is
// incomplete: CSI parameters and intermediates up to a final byte, SS3 and
// one character, or ESC and one character. With the browse keys on, the
// Linux console's function keys (ESC [ [ and a letter) are whole too, so
// no letter of theirs reaches the screen as a key.
size_t EscapeLength(const uint8_t* Bytes, size_t N) {
  if (N < 2) return 0;
  if (Bytes[1] == 'O') return N >= 3 ? 3 : 0;
  if (Bytes[1] != '[') return 2;
  if (BrowseKeys && N >= 3 && Bytes[2] == '[') {
    if (N < 4) return 0;
    return Bytes[3] >= 0x40 && Bytes[3] <= 0x7E ? 4 : 3;
  }
  for (size_t I = 2; I < N; ++I) {
    if (Bytes[I] >= 0x40 && Bytes[I] <= 0x7E) return I + 1;  // final byte
    if (Bytes[I] < 0x20 || Bytes[I] > 0x3F) return I;        // broken off: drop up to here
    if (I + 1 >= CsiMax) return I + 1;
  }
  return 0;
}

KeyParse DecodeEscape(const uint8_t* Bytes, size_t N, size_t& Used, int& Ch, int& Scan) {
  bool Partial = false;
  if (MatchKnown(Bytes, N, Used, Scan, Partial)) {
    Ch = KeyExtended;
    return KeyParse::Complete;
  }
  if (N >= 2 && Bytes[1] == KeyEscape) {  // ESC ESC: the first one was a key of its own
    Used = 1;
    Ch = KeyEscape;
    return KeyParse::Complete;
  }
  const size_t Len = EscapeLength(Bytes, N);
  if (Len == 0 || Partial) return KeyParse::Partial;
  Used = Len;
  Ch = -1;
  return KeyParse::Complete;
}

size_t Utf8Length(uint8_t Lead) {
  if (Lead >= 0xC2 && Lead <= 0xDF) return 2;
  if (Lead >= 0xE0 && Lead <= 0xEF) return 3;
  if (Lead >= 0xF0 && Lead <= 0xF4) return 4;
  return 0;
}

KeyParse DecodeUtf8Key(const uint8_t* Bytes, size_t N, size_t& Used, int& Ch) {
  const size_t Len = Utf8Length(Bytes[0]);
  Used = 1;
  Ch = '?';
  if (Len == 0) return KeyParse::Complete;  // a stray byte
  for (size_t I = 1; I < Len; ++I) {
    if (I >= N) return KeyParse::Partial;
    if ((Bytes[I] & 0xC0) != 0x80) return KeyParse::Complete;  // broken: the lead only
  }
  Used = Len;
  const std::string Cp = Utf8ToCp437(std::string_view(reinterpret_cast<const char*>(Bytes), Len));
  Ch = Cp.size() == 1 ? uint8_t(Cp[0]) : '?';
  if (Ch < 32 || Ch == 127) Ch = '?';  // a glyph of a control byte must not act as RETURN, ESC...
  return KeyParse::Complete;
}

// Keeps a terminfo key sequence that starts with ESC and fits; else none.
void KeepTerminalKey(char* Into, const char* From) {
  Into[0] = '\0';
  if (From && From[0] == KeyEscape && std::strlen(From) < TermKeyMax) std::strcpy(Into, From);
}

}  // namespace

void SetTerminalKeys(const char* Home, const char* End) {
  SetTerminalKey(KeyHome, Home);
  SetTerminalKey(KeyEnd, End);
}

void SetTerminalKey(int Scan, const char* Bytes) {
  for (TerminalKey& K : TermKeys)
    if (K.Scan == Scan) KeepTerminalKey(K.Bytes, Bytes);
}

void SetBrowseKeys(bool On) {
  BrowseKeys = On;
  ResizeToReport = false;  // a resize before the switch was drawn, not reported
}

KeyParse DecodeKey(const uint8_t* Bytes, size_t N, size_t& Used, int& Ch, int& Scan) {
  Used = 0;
  Ch = Scan = 0;
  if (N == 0) return KeyParse::NotKey;
  const uint8_t B = Bytes[0];
  if (B == KeyEscape) return DecodeEscape(Bytes, N, Used, Ch, Scan);
  if (B >= 0x80 && Utf8Locale) return DecodeUtf8Key(Bytes, N, Used, Ch);
  Used = 1;
  if (B == '\n' || B == '\r')
    Ch = KeyReturn;
  else if (B == 0)
    Ch = -1;  // a typed NUL must not pose as the start of an extended key
  else
    Ch = B >= 0x80 ? '?' : B;
  return KeyParse::Complete;
}

}  // namespace platform
