// Texts: length-prefixed, at most 255 code page 437 characters, as every
// parameter, answer, keyword and area name is held; joining them, and the
// keyword form and number conversions that the command line, the prompts
// and the value checks all use.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/base.h"

Text MakeText(std::string_view S) {
  Text T{};
  AppendText(T, S);
  return T;
}

std::string_view View(const Text& T) { return std::string_view(T.Chars, T.Len); }

void AppendText(Text& T, std::string_view S) {
  size_t Room = sizeof T.Chars - T.Len;
  size_t N = std::min(Room, S.size());
  if (N > 0) std::memcpy(T.Chars + T.Len, S.data(), N);
  T.Len = uint8_t(T.Len + N);
}

bool SameText(const Text& T, std::string_view S) { return View(T) == S; }

void UpperWithSlash(Text& T) {
  if ((T.Len == 0 || T.Chars[T.Len - 1] != '\\') && T.Len < sizeof T.Chars)
    T.Chars[T.Len++] = '\\';
  for (int I = 0; I < T.Len; ++I)
    if (T.Chars[I] >= 'a' && T.Chars[I] <= 'z') T.Chars[I] = char(T.Chars[I] - 'a' + 'A');
}

Text DropLastChar(const Text& T) {
  Text R = T;
  if (R.Len > 0) --R.Len;
  return R;
}

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

int32_t TextToNumber(const Text& T, int& ErrorPos) {
  const int Len = T.Len;
  int I = 0;
  while (I < Len && T.Chars[I] == ' ') ++I;
  bool Negative = false;
  if (I < Len && (T.Chars[I] == '+' || T.Chars[I] == '-')) Negative = T.Chars[I++] == '-';
  const bool Hex = I < Len && T.Chars[I] == '$';
  if (Hex) ++I;
  const int Base = Hex ? 16 : 10;
  uint32_t Value = 0;
  int Digits = 0;
  for (; I < Len; ++I, ++Digits) {
    int D = Hex ? HexDigit(T.Chars[I]) : (T.Chars[I] >= '0' && T.Chars[I] <= '9' ? T.Chars[I] - '0' : -1);
    if (D < 0) break;
    // A digit after a value of 2^28 or more would overflow 32 bits.
    if (Value >= 0x10000000u) {
      ErrorPos = I + 1;
      return 0;
    }
    Value = Value * uint32_t(Base) + uint32_t(D);
  }
  if (Digits == 0) {
    ErrorPos = I < Len ? I + 1 : Len + 1;
    return 0;
  }
  if (I < Len) {
    ErrorPos = I + 1;
    return 0;
  }
  if (!Hex) {
    // Decimal values must stay inside the signed 32-bit range.
    uint32_t Limit = Negative ? 0x80000000u : 0x7FFFFFFFu;
    if (Value > Limit) {
      ErrorPos = I + 1;
      return 0;
    }
  }
  ErrorPos = 0;
  uint32_t Result = Negative ? 0u - Value : Value;
  return int32_t(Result);
}

Text NumberToText(long long N) {
  char Buf[24];
  int Len = std::snprintf(Buf, sizeof Buf, "%lld", N);
  return MakeText(std::string_view(Buf, size_t(Len)));
}

char* PutDecimal(char* P, unsigned V) {
  // Two digits at a time from the end, out of a table of the hundred pairs:
  // the numbers of a record are small, and a pass writes two or more for
  // each of thousands of areas.
  static constexpr char Pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const int Digits = V < 10 ? 1 : V < 100 ? 2 : V < 1000 ? 3 : V < 10000 ? 4 : V < 100000 ? 5 : 0;
  if (Digits == 0) return std::to_chars(P, P + 10, V).ptr;
  char* const End = P + Digits;
  char* Q = End;
  for (; V >= 100; V /= 100) {
    Q -= 2;
    std::memcpy(Q, Pairs + 2 * (V % 100), 2);
  }
  if (V >= 10)
    std::memcpy(Q - 2, Pairs + 2 * V, 2);
  else
    Q[-1] = char('0' + V);
  return End;
}
