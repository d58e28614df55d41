// The words of the columns, one table each, read and written by the same
// code: LIST, its CSV and JSON, --where, SET and APPLY all show and read a
// column through these, so what is shown reads back as the same bytes. A
// stored byte outside a table is shown as "#N" and "#N" reads as that byte.
#include "areas/areas.h"

const char* const TypeNames[TypeCount] = {"Local", "Net", "Echo"};
const char* const StatusNames[StatusCount] = {"Pvt/Pub", "Private", "Public", "ReadOnly",
                                              "NoReply"};

namespace {

char Upper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

}  // namespace

bool SameWordAnyCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (Upper(A[I]) != Upper(B[I])) return false;
  return true;
}

char* PutNamedByte(char* P, uint8_t Stored, const char* const* Names, int Count) {
  if (Stored < Count) {
    for (const char* N = Names[Stored]; *N; ++N) *P++ = *N;
    return P;
  }
  *P++ = '#';
  return PutDecimal(P, Stored);
}

bool ReadNamedByte(std::string_view V, const char* const* Names, int Count, uint8_t& Stored) {
  for (int I = 0; I < Count; ++I)
    if (SameWordAnyCase(V, Names[I])) {
      Stored = uint8_t(I);
      return true;
    }
  const bool Raw = !V.empty() && V[0] == '#';
  if (Raw) V.remove_prefix(1);
  if (V.empty() || V.size() > 3) return false;
  unsigned N = 0;
  for (char C : V) {
    if (C < '0' || C > '9') return false;
    N = N * 10 + unsigned(C - '0');
  }
  if (Raw) {
    if (N > 255) return false;
    Stored = uint8_t(N);
    return true;
  }
  if (N < 1 || N > unsigned(Count)) return false;  // the choice counts from 1
  Stored = uint8_t(N - 1);
  return true;
}

char FlagLetter(bool On, bool Not) { return On && Not ? '?' : On ? 'X' : Not ? 'O' : '-'; }

bool ReadFlagLetter(char C, bool& On, bool& Not) {
  switch (Upper(C)) {
    case 'X': On = true, Not = false; return true;
    case 'O': On = false, Not = true; return true;
    case '-': On = false, Not = false; return true;
    case '?': On = true, Not = true; return true;  // both bits, as LIST shows them
  }
  return false;
}

int ToggleBitOf(char Letter) {
  const size_t L = ToggleLetters.find(Upper(Letter));
  return L == std::string_view::npos ? -1 : ToggleBits[L];
}

bool ReadYesNo(std::string_view V, bool& Yes) {
  static const char* const YesWords[] = {"yes", "true", "1"};
  static const char* const NoWords[] = {"no", "false", "0"};
  for (const char* W : YesWords)
    if (SameWordAnyCase(V, W)) return Yes = true, true;
  for (const char* W : NoWords)
    if (SameWordAnyCase(V, W)) return Yes = false, true;
  return false;
}
