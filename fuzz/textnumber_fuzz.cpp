// TextToNumber on any text: the value and error position against the
// rules of the number form read here from scratch (blanks, a sign, "$" and
// hex digits or decimal digits, nothing after; the digit that follows 2^28
// does not fit; decimal within 32 bits signed), and every accepted value
// read back from its decimal text.
#include <string>

#include "fuzz.h"
#include "shell/shell.h"

namespace {

int DigitOf(char C, bool Hex) {
  if (C >= '0' && C <= '9') return C - '0';
  if (!Hex) return -1;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// The error position of S by the rules of the number form, 0 when S is a
// number; Value its 32-bit value then. The rules in order: the end before
// any digit is the length plus one; a digit after an accumulated 2^28 or
// more, or the first character that is no digit, is that character; a
// decimal number outside 32 bits signed is the position after its digits.
size_t ReadReference(const std::string& S, int32_t& Value) {
  size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  const bool Hex = I < S.size() && S[I] == '$';
  if (Hex) ++I;
  if (I == S.size()) return S.size() + 1;
  uint64_t V = 0;
  for (; I < S.size(); ++I) {
    const int D = DigitOf(S[I], Hex);
    if (D < 0 || V >= (1u << 28)) return I + 1;
    V = V * (Hex ? 16 : 10) + uint64_t(D);
  }
  if (!Hex && V > (Negative ? 0x80000000ull : 0x7FFFFFFFull)) return S.size() + 1;
  const uint32_t U = uint32_t(V);
  Value = int32_t(Negative ? 0u - U : U);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const Text T = MakeText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  const std::string S(View(T));
  int ErrorPos = -1;
  const int32_t Got = TextToNumber(T, ErrorPos);
  int32_t Want = 0;
  const size_t WantPos = ReadReference(S, Want);
  Check(size_t(ErrorPos) == WantPos, "wrong error position");
  if (WantPos != 0) {
    Check(Got == 0, "a refused text gives a value");
    return 0;
  }
  Check(Got == Want, "wrong value");
  int Back = -1;
  Check(TextToNumber(NumberToText(Got), Back) == Got && Back == 0, "decimal text not read back");
  return 0;
}
