// The text of a file APPLY reads, as UTF-8, a block at a time: UTF-8 as it
// is (its byte-order mark dropped), UTF-16 by its byte-order mark, or the
// 8-bit code page --encoding names. Spreadsheets save CSV in all of them.
#include "areas/areas.h"

namespace {

void PutCodePoint(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += char(Cp);
  } else if (Cp < 0x800) {
    Out += char(0xC0 | Cp >> 6);
    Out += char(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += char(0xE0 | Cp >> 12);
    Out += char(0x80 | (Cp >> 6 & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  } else {
    Out += char(0xF0 | Cp >> 18);
    Out += char(0x80 | (Cp >> 12 & 0x3F));
    Out += char(0x80 | (Cp >> 6 & 0x3F));
    Out += char(0x80 | (Cp & 0x3F));
  }
}

// Windows-1252's bytes 0x80 to 0x9F; 0 where it has none.
constexpr uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr uint32_t NoCharacter = 0xFFFD;  // which code page 437 lacks: the cell is refused

}  // namespace

bool TextFormByName(std::string_view Name, TextForm& Form) {
  static const struct {
    const char* Name;
    TextForm Form;
  } Names[] = {{"utf-8", TextForm::Utf8},     {"utf8", TextForm::Utf8},
               {"cp1252", TextForm::Cp1252},  {"windows-1252", TextForm::Cp1252},
               {"latin1", TextForm::Latin1},  {"iso-8859-1", TextForm::Latin1},
               {"cp437", TextForm::Cp437},    {"ibm437", TextForm::Cp437}};
  for (const auto& N : Names)
    if (SameWordAnyCase(Name, N.Name)) {
      Form = N.Form;
      return true;
    }
  return false;
}

std::string_view DecodeText(TextDecoder& D, std::string_view In) {
  D.Out.clear();
  if (!D.Started) {
    D.Started = true;
    if (In.substr(0, 3) == "\xEF\xBB\xBF") {
      In.remove_prefix(3);
      D.Form = TextForm::Utf8;
    } else if (In.substr(0, 2) == "\xFF\xFE" || In.substr(0, 2) == "\xFE\xFF") {
      D.Form = In[0] == '\xFF' ? TextForm::Utf16Le : TextForm::Utf16Be;
      In.remove_prefix(2);
    }
  }
  switch (D.Form) {
    case TextForm::Utf8: return In;
    case TextForm::Latin1: case TextForm::Cp1252: case TextForm::Cp437:
      for (char C : In) {
        const uint8_t B = uint8_t(C);
        if (B < 0x7F) D.Out += C;  // ASCII, line ends and separators as they are
        else if (D.Form == TextForm::Cp437) D.Out += platform::Cp437ToUtf8[B];
        else if (B == 0x7F) D.Out += C;
        else if (D.Form == TextForm::Cp1252 && B < 0xA0)
          PutCodePoint(D.Out, Cp1252High[B - 0x80] ? Cp1252High[B - 0x80] : NoCharacter);
        else PutCodePoint(D.Out, B);
      }
      return D.Out;
    case TextForm::Utf16Le: case TextForm::Utf16Be: {
      D.Carry.append(In);
      const bool Le = D.Form == TextForm::Utf16Le;
      size_t I = 0;
      for (; I + 2 <= D.Carry.size(); I += 2) {
        const auto Unit = [&](size_t At) {
          const uint8_t A = uint8_t(D.Carry[At]), B = uint8_t(D.Carry[At + 1]);
          return uint32_t(Le ? A | B << 8 : B | A << 8);
        };
        uint32_t Cp = Unit(I);
        if (Cp >= 0xD800 && Cp < 0xDC00) {  // a pair: both halves needed
          if (I + 4 > D.Carry.size()) break;
          const uint32_t Low = Unit(I + 2);
          if (Low >= 0xDC00 && Low < 0xE000) {
            Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Low - 0xDC00);
            I += 2;
          } else {
            Cp = NoCharacter;
          }
        } else if (Cp >= 0xDC00 && Cp < 0xE000) {
          Cp = NoCharacter;
        }
        PutCodePoint(D.Out, Cp);
      }
      D.Carry.erase(0, I);
      return D.Out;
    }
  }
  return In;
}
