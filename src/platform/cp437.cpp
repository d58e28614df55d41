// Code page 437 as UTF-8, one table of glyphs in rows of 16; the reverse
// map is built from it so every byte round-trips. Byte 0 shows as a blank,
// 0xFF is the no-break space.
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

const char* const Cp437ToUtf8[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 0x00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 0x10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 0x20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 0x30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 0x40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 0x50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 0x60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 0x70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 0x80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 0x90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 0xA0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 0xB0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 0xC0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 0xD0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 0xE0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // 0xF0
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

namespace {

// The one conversion: with Why, a character that code page 437 lacks (or
// a control character, or a byte that is not UTF-8) stops it with the
// reason; without, it becomes '?' and a control character stays itself.
bool ConvertUtf8(std::string_view Utf8, std::string& Out, std::string* Why) {
  Out.clear();
  Out.reserve(Utf8.size());
  const auto& Map = ReverseMap();
  while (!Utf8.empty()) {
    // Printable ASCII is the same in both and goes over in runs.
    size_t Plain = 0;
    while (Plain < Utf8.size() && uint8_t(Utf8[Plain]) >= 32 && uint8_t(Utf8[Plain]) < 127) ++Plain;
    Out.append(Utf8.substr(0, Plain));
    Utf8.remove_prefix(Plain);
    if (Utf8.empty()) break;
    size_t Used = 0;
    const long Cp = DecodeUtf8(Utf8, Used);
    const auto It = Cp < 0 ? Map.end() : Map.find(Cp);
    if (Why && (Cp < 0 || Cp < 32 || Cp == 127 || It == Map.end())) {
      char Code[24];
      if (Cp < 0) {
        std::snprintf(Code, sizeof Code, "0x%02X", unsigned(uint8_t(Utf8[0])));
        *Why = std::string("the byte ") + Code + " is not UTF-8";
        return false;
      }
      std::snprintf(Code, sizeof Code, "U+%04lX", Cp & 0x1FFFFF);
      if (Cp < 32 || Cp == 127)
        *Why = std::string("a control character (") + Code + ") is no text";
      else
        *Why = "\"" + std::string(Utf8.substr(0, Used)) + "\" (" + Code + ") is not in code page 437";
      return false;
    }
    Out += It == Map.end() ? '?' : char(It->second);
    Utf8.remove_prefix(Used);
  }
  return true;
}

}  // namespace

std::string Utf8ToCp437(std::string_view Utf8) {
  std::string Out;
  ConvertUtf8(Utf8, Out, nullptr);
  return Out;
}

bool Utf8ToCp437Exact(std::string_view Utf8, std::string& Out, std::string& Why) {
  return ConvertUtf8(Utf8, Out, &Why);
}

namespace {

// Bytes 32 to 126, eight at a time: no byte below 32 and none above 126.
bool AllPlain(uint64_t W) {
  constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  const uint64_t Below = (W - Ones * 0x20) & ~W & Highs;
  const uint64_t Above = ((W + Ones) | W) & Highs;
  return (Below | Above) == 0;
}

}  // namespace

bool PrintableAsciiText(std::string_view Text) {
  size_t I = 0;
  for (uint64_t W; I + 8 <= Text.size(); I += 8) {
    std::memcpy(&W, Text.data() + I, 8);
    if (!AllPlain(W)) return false;
  }
  while (I < Text.size() && uint8_t(Text[I]) >= 32 && uint8_t(Text[I]) < 127) ++I;
  return I == Text.size();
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

char* PutCp437AsUtf8(char* P, std::string_view Cp437) {
  size_t I = 0;
  for (uint64_t W; I + 8 <= Cp437.size(); I += 8) {
    std::memcpy(&W, Cp437.data() + I, 8);
    if (!AllPlain(W)) break;
    std::memcpy(P, &W, 8);
    P += 8;
  }
  for (; I < Cp437.size(); ++I) {
    const uint8_t Ch = uint8_t(Cp437[I]);
    if (Ch >= 32 && Ch < 127)
      *P++ = char(Ch);
    else
      for (const char* U = Cp437ToUtf8[Ch]; *U; ++U) *P++ = *U;
  }
  return P;
}

std::string Cp437ToUtf8Text(std::string_view Cp437) {
  std::string Out;
  Out.reserve(Cp437.size());
  AppendCp437AsUtf8(Out, Cp437);
  return Out;
}

}  // namespace platform
