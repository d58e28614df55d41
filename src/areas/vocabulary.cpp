// The words of the columns, one table each, read and written by the same
// code: LIST, its CSV and JSON, --where, SET and APPLY all show and read a
// column through these, so what is shown reads back as the same bytes. A
// stored byte outside a table is shown as "#N" and "#N" reads as that byte.
#include <algorithm>

#include "areas/areas.h"

const char* const TypeNames[TypeCount] = {"Local", "Net", "Echo"};
const char* const StatusNames[StatusCount] = {"Pvt/Pub", "Private", "Public", "ReadOnly",
                                              "NoReply"};

char Upper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

bool SameWordAnyCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (Upper(A[I]) != Upper(B[I])) return false;
  return true;
}

namespace {

// SameWordAnyCase against a word of a table, read to its end as it is
// compared rather than measured first.
bool SameAsWordAnyCase(std::string_view A, const char* Word) {
  for (size_t I = 0; I < A.size(); ++I)
    if (Word[I] == 0 || Upper(A[I]) != Upper(Word[I])) return false;
  return Word[A.size()] == 0;
}

}  // namespace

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
    if (SameAsWordAnyCase(V, Names[I])) {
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

int ToggleBitOf(char Letter) {
  const size_t L = ToggleLetters.find(Upper(Letter));
  return L == std::string_view::npos ? -1 : ToggleBits[L];
}

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The characters a spreadsheet reads in a number beside its digits.
bool IsNumberMark(char C) {
  switch (C) {
    case ' ': case '.': case ',': case ':': case '/': case '%': case '$': case '+': case '-':
    case '(': case ')': case 'e': case 'E':
      return true;
  }
  return false;
}

// What stands between the words of a date.
bool IsDateGap(char C) { return C == ' ' || C == ',' || C == '.' || C == '-' || C == '/'; }

// A number, a time or a date of digits: digits with only the signs,
// separators and marks spreadsheets read in numbers ("00123", "1,000",
// "3e5", "12/25", "10:30", "(5)", "50 %").
bool LooksLikeNumber(std::string_view S) {
  bool Digit = false;
  for (char C : S) {
    if (IsDigit(C)) Digit = true;
    else if (!IsNumberMark(C)) return false;
  }
  return Digit;
}

// A date with a month's name: at most three words, digits or an English
// month (its first three letters or more), at least one of each ("Mar 5",
// "5 March 2026").
bool LooksLikeDate(std::string_view S) {
  static constexpr std::string_view Months[] = {"january", "february", "march", "april",
                                                "may", "june", "july", "august",
                                                "september", "october", "november", "december"};
  int Words = 0;
  bool Digits = false, Month = false;
  while (!S.empty()) {
    size_t Start = 0;
    while (Start < S.size() && IsDateGap(S[Start])) ++Start;
    if (Start == S.size()) break;
    S.remove_prefix(Start);
    size_t End = 0;
    while (End < S.size() && !IsDateGap(S[End])) ++End;
    const std::string_view W = S.substr(0, End);
    S.remove_prefix(End);
    if (++Words > 3) return false;
    if (std::all_of(W.begin(), W.end(), IsDigit)) {
      Digits = true;
      continue;
    }
    bool Known = false;
    for (const std::string_view Name : Months) {
      if ((W[0] | 0x20) != Name[0] || W.size() < 3 || W.size() > Name.size()) continue;
      Known |= SameWordAnyCase(W, Name.substr(0, W.size()));
    }
    if (!Known) return false;
    Month = true;
  }
  return Digits && Month;
}

}  // namespace

bool SpreadsheetReadsAsValue(std::string_view Name) {
  if (Name.empty()) return false;
  if (std::string_view("=+-@").find(Name[0]) != std::string_view::npos) return true;
  if (SameWordAnyCase(Name, "true") || SameWordAnyCase(Name, "false")) return true;
  if (LooksLikeNumber(Name) || LooksLikeDate(Name)) return true;
  return Name[0] == '\'' && SpreadsheetReadsAsValue(Name.substr(1));
}

bool ReadYesNo(std::string_view V, bool& Yes) {
  static const char* const YesWords[] = {"yes", "true", "1"};
  static const char* const NoWords[] = {"no", "false", "0"};
  for (const char* W : YesWords)
    if (SameAsWordAnyCase(V, W)) return Yes = true, true;
  for (const char* W : NoWords)
    if (SameAsWordAnyCase(V, W)) return Yes = false, true;
  return false;
}
