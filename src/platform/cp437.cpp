// Code page 437 as UTF-8, one table; the reverse map is built from it so
// every byte round-trips.
#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

const char* const Cp437ToUtf8[256] = {
    " ", "\xe2\x98\xba" "", "\xe2\x98\xbb" "", "\xe2\x99\xa5" "", "\xe2\x99\xa6" "", "\xe2\x99\xa3" "", "\xe2\x99\xa0" "", "\xe2\x80\xa2" "",
    "\xe2\x97\x98" "", "\xe2\x97\x8b" "", "\xe2\x97\x99" "", "\xe2\x99\x82" "", "\xe2\x99\x80" "", "\xe2\x99\xaa" "", "\xe2\x99\xab" "", "\xe2\x98\xbc" "",
    "\xe2\x96\xba" "", "\xe2\x97\x84" "", "\xe2\x86\x95" "", "\xe2\x80\xbc" "", "\xc2\xb6" "", "\xc2\xa7" "", "\xe2\x96\xac" "", "\xe2\x86\xa8" "",
    "\xe2\x86\x91" "", "\xe2\x86\x93" "", "\xe2\x86\x92" "", "\xe2\x86\x90" "", "\xe2\x88\x9f" "", "\xe2\x86\x94" "", "\xe2\x96\xb2" "", "\xe2\x96\xbc" "",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82" "",
    "\xc3\x87" "", "\xc3\xbc" "", "\xc3\xa9" "", "\xc3\xa2" "", "\xc3\xa4" "", "\xc3\xa0" "", "\xc3\xa5" "", "\xc3\xa7" "",
    "\xc3\xaa" "", "\xc3\xab" "", "\xc3\xa8" "", "\xc3\xaf" "", "\xc3\xae" "", "\xc3\xac" "", "\xc3\x84" "", "\xc3\x85" "",
    "\xc3\x89" "", "\xc3\xa6" "", "\xc3\x86" "", "\xc3\xb4" "", "\xc3\xb6" "", "\xc3\xb2" "", "\xc3\xbb" "", "\xc3\xb9" "",
    "\xc3\xbf" "", "\xc3\x96" "", "\xc3\x9c" "", "\xc2\xa2" "", "\xc2\xa3" "", "\xc2\xa5" "", "\xe2\x82\xa7" "", "\xc6\x92" "",
    "\xc3\xa1" "", "\xc3\xad" "", "\xc3\xb3" "", "\xc3\xba" "", "\xc3\xb1" "", "\xc3\x91" "", "\xc2\xaa" "", "\xc2\xba" "",
    "\xc2\xbf" "", "\xe2\x8c\x90" "", "\xc2\xac" "", "\xc2\xbd" "", "\xc2\xbc" "", "\xc2\xa1" "", "\xc2\xab" "", "\xc2\xbb" "",
    "\xe2\x96\x91" "", "\xe2\x96\x92" "", "\xe2\x96\x93" "", "\xe2\x94\x82" "", "\xe2\x94\xa4" "", "\xe2\x95\xa1" "", "\xe2\x95\xa2" "", "\xe2\x95\x96" "",
    "\xe2\x95\x95" "", "\xe2\x95\xa3" "", "\xe2\x95\x91" "", "\xe2\x95\x97" "", "\xe2\x95\x9d" "", "\xe2\x95\x9c" "", "\xe2\x95\x9b" "", "\xe2\x94\x90" "",
    "\xe2\x94\x94" "", "\xe2\x94\xb4" "", "\xe2\x94\xac" "", "\xe2\x94\x9c" "", "\xe2\x94\x80" "", "\xe2\x94\xbc" "", "\xe2\x95\x9e" "", "\xe2\x95\x9f" "",
    "\xe2\x95\x9a" "", "\xe2\x95\x94" "", "\xe2\x95\xa9" "", "\xe2\x95\xa6" "", "\xe2\x95\xa0" "", "\xe2\x95\x90" "", "\xe2\x95\xac" "", "\xe2\x95\xa7" "",
    "\xe2\x95\xa8" "", "\xe2\x95\xa4" "", "\xe2\x95\xa5" "", "\xe2\x95\x99" "", "\xe2\x95\x98" "", "\xe2\x95\x92" "", "\xe2\x95\x93" "", "\xe2\x95\xab" "",
    "\xe2\x95\xaa" "", "\xe2\x94\x98" "", "\xe2\x94\x8c" "", "\xe2\x96\x88" "", "\xe2\x96\x84" "", "\xe2\x96\x8c" "", "\xe2\x96\x90" "", "\xe2\x96\x80" "",
    "\xce\xb1" "", "\xc3\x9f" "", "\xce\x93" "", "\xcf\x80" "", "\xce\xa3" "", "\xcf\x83" "", "\xc2\xb5" "", "\xcf\x84" "",
    "\xce\xa6" "", "\xce\x98" "", "\xce\xa9" "", "\xce\xb4" "", "\xe2\x88\x9e" "", "\xcf\x86" "", "\xce\xb5" "", "\xe2\x88\xa9" "",
    "\xe2\x89\xa1" "", "\xc2\xb1" "", "\xe2\x89\xa5" "", "\xe2\x89\xa4" "", "\xe2\x8c\xa0" "", "\xe2\x8c\xa1" "", "\xc3\xb7" "", "\xe2\x89\x88" "",
    "\xc2\xb0" "", "\xe2\x88\x99" "", "\xc2\xb7" "", "\xe2\x88\x9a" "", "\xe2\x81\xbf" "", "\xc2\xb2" "", "\xe2\x96\xa0" "", "\xc2\xa0" "",
};

namespace {

// Code point of the UTF-8 sequence at the start of S; Used gets its length.
// Malformed input gives -1 and consumes one byte.
long DecodeUtf8(std::string_view S, size_t& Used) {
  const auto B = [&](size_t I) { return uint8_t(S[I]); };
  uint8_t Lead = B(0);
  Used = 1;
  if (Lead < 0x80) return Lead;
  size_t Len = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 0;
  if (Len == 0 || Lead >= 0xF8 || S.size() < Len) return -1;
  long Cp = Lead & (0x7F >> Len);
  for (size_t I = 1; I < Len; ++I) {
    if ((B(I) & 0xC0) != 0x80) return -1;
    Cp = Cp << 6 | (B(I) & 0x3F);
  }
  Used = Len;
  return Cp;
}

const std::unordered_map<long, uint8_t>& ReverseMap() {
  static const std::unordered_map<long, uint8_t> Map = [] {
    std::unordered_map<long, uint8_t> M;
    for (int I = 255; I >= 1; --I) {
      size_t Used = 0;
      M[DecodeUtf8(Cp437ToUtf8[I], Used)] = uint8_t(I);
    }
    for (int I = 1; I < 32; ++I) M[I] = uint8_t(I);  // control bytes stay themselves
    M[127] = 127;
    M[0] = 0;
    return M;
  }();
  return Map;
}

}  // namespace

std::string Utf8ToCp437(std::string_view Utf8) {
  std::string Out;
  Out.reserve(Utf8.size());
  const auto& Map = ReverseMap();
  while (!Utf8.empty()) {
    size_t Used = 0;
    long Cp = DecodeUtf8(Utf8, Used);
    auto It = Cp < 0 ? Map.end() : Map.find(Cp);
    Out += It == Map.end() ? '?' : char(It->second);
    Utf8.remove_prefix(Used);
  }
  return Out;
}

void AppendCp437AsUtf8(std::string& Out, std::string_view Cp437) {
  // Printable ASCII is its own UTF-8 and goes over in runs.
  size_t Run = 0;
  for (size_t I = 0; I < Cp437.size(); ++I) {
    const uint8_t Ch = uint8_t(Cp437[I]);
    if (Ch >= 32 && Ch < 127) continue;
    Out.append(Cp437.substr(Run, I - Run));
    Out += Cp437ToUtf8[Ch];
    Run = I + 1;
  }
  Out.append(Cp437.substr(Run));
}

std::string Cp437ToUtf8Text(std::string_view Cp437) {
  std::string Out;
  Out.reserve(Cp437.size());
  AppendCp437AsUtf8(Out, Cp437);
  return Out;
}

}  // namespace platform
