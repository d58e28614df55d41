// The selection flags as one filter: each flag a condition, all of them
// ANDed, tested on each record as a pass meets it. LIST uses it beside the
// range and group of its parameters.
#include <algorithm>

#include "areas/areas.h"

namespace {

// Code page 437 letters to one case: ASCII, and the accented letters that
// have both forms in the code page.
uint8_t FoldCase(uint8_t C) {
  if (C >= 'a' && C <= 'z') return uint8_t(C - 'a' + 'A');
  // Each pair is the small letter, then its capital, so 0x81 folds to 0x9A; a byte in neither
  // place comes back unchanged.
  static const uint8_t Pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                     {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (const auto& P : Pairs)
    if (C == P[0]) return P[1];
  return C;
}

bool SameFolded(std::string_view A, std::string_view B) {
  // Equal sizes must be settled first: the loop indexes B by A's length.
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (FoldCase(uint8_t(A[I])) != FoldCase(uint8_t(B[I]))) return false;
  return true;
}

// A decimal number from 1 to Max, digits only; -1 for anything else.
int SmallNumber(std::string_view S, int Max) {
  // Five characters at most keep V at 99999 or below, so the sum cannot overflow. Leading zeros
  // count: "00007" is 7, "000007" is refused.
  if (S.empty() || S.size() > 5) return -1;
  int V = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return -1;
    V = V * 10 + (C - '0');
  }
  return V >= 1 && V <= Max ? V : -1;
}

// Splits at commas, then each item at its first dash: "1-5,9,12-20" gives 1-5, 9-9 and 12-20.
// Spans may already hold earlier items when a later one fails, so they are good only after true.
bool ParseSpans(std::string_view S, std::vector<AreaSpan>& Spans) {
  if (S.empty()) return false;
  for (;;) {
    const size_t Comma = S.find(',');
    const std::string_view Item = S.substr(0, Comma);
    const size_t Dash = Item.find('-');
    const int First = SmallNumber(Item.substr(0, Dash), 32767);
    // Everything after the first dash must be a number, so "1-2-3" fails on "2-3".
    const int Last = Dash == std::string_view::npos ? First : SmallNumber(Item.substr(Dash + 1), 32767);
    if (First < 0 || Last < 0 || First > Last) return false;
    Spans.push_back(AreaSpan{First, Last});
    if (Comma == std::string_view::npos) return true;
    // A trailing comma leaves S empty, and the next round refuses the empty item.
    S.remove_prefix(Comma + 1);
  }
}

std::string Quoted(std::string_view Cp437) { return "\"" + platform::Cp437ToUtf8Text(Cp437) + "\""; }

// One flag and its value as a condition; false with the reason.
bool MakeCondition(const SelectionWord& W, AreaCondition& C, std::string& Why) {
  const std::string_view V = W.Value;
  if (W.Flag == "--all") {
    C.Kind = CondAll;
  } else if (W.Flag == "--used") {
    C.Kind = CondUsed;
  } else if (W.Flag == "--areas") {
    C.Kind = CondAreas;
    if (!ParseSpans(V, C.Spans)) {
      Why = "--areas takes area numbers and ranges from 1 to 32767, first to last, "
            "as 1-5,9,12-20; not " + Quoted(V);
      return false;
    }
  } else if (W.Flag == "--group") {
    C.Kind = CondGroup;
    const int G = SmallNumber(V, 255);
    if (G < 0) {
      Why = "--group takes a group number from 1 to 255, not " + Quoted(V);
      return false;
    }
    C.Group = int16_t(G);
  } else if (W.Flag == "--name") {
    C.Kind = CondName;
    // Kept as typed; GlobMatches folds case on each comparison. An empty pattern takes only areas
    // with an empty name.
    C.Text = W.Value;
  } else if (W.Flag == "--type") {
    C.Kind = CondType;
    static const char* const Types[3] = {"Local", "Net", "Echo"};
    // The index found is the type byte stored in the record (Local 0, Net 1, Echo 2), so the order
    // of Types matters.
    int T = 0;
    while (T < 3 && !SameFolded(V, Types[T])) ++T;
    if (T == 3) {
      Why = "--type takes Local, Net or Echo, not " + Quoted(V);
      return false;
    }
    C.Type = uint8_t(T);
  } else if (W.Flag == "--where") {
    C.Kind = CondWhere;
    // The first '=' divides, so "name=A=B" looks for the text "A=B" in column name.
    const size_t Eq = V.find('=');
    if (Eq == std::string_view::npos) {
      Why = "--where takes COLUMN=VALUE with a column of LIST --csv, not " + Quoted(V);
      return false;
    }
    C.Column = ListColumnByName(V.substr(0, Eq));
    if (C.Column < 0) {
      Why = "--where: no column " + Quoted(V.substr(0, Eq)) + "; the columns are";
      for (int Col = 0; Col < ColumnCount; ++Col) Why += std::string(Col ? ", " : " ") + ListColumnName(Col);
      return false;
    }
    C.Text = std::string(V.substr(Eq + 1));
  } else {
    Why = W.Flag + " is no selection flag";
    return false;
  }
  return true;
}

bool ConditionTakes(const AreaCondition& C, bool AltGroups, int Number, const AreaRecord& R) {
  switch (C.Kind) {
    case CondAll: return true;
    case CondUsed: return !AreaNameView(R).empty();
    case CondAreas:
      // Spans may overlap or stand in any order; one hit is enough.
      for (const AreaSpan& S : C.Spans)
        if (S.First <= Number && Number <= S.Last) return true;
      return false;
    case CondGroup: return GroupMatches(R, C.Group, AltGroups);
    case CondName: return GlobMatches(C.Text, AreaNameView(R));
    case CondType: return R.Bytes[OffAreaType] == C.Type;
    // Compares the whole text as LIST shows it, with no wildcards. An unnamed area therefore
    // matches name=[Unused] here, while --name sees its name as empty.
    case CondWhere: return SameFolded(ListColumnText(Number, R, C.Column), C.Text);
  }
  return false;
}

}  // namespace

// On a mismatch the last '*' swallows one more character and matching resumes behind it. "A*C" on
// "ABCC": '*' first takes nothing, then "B", then "BC", and the final C ends both.
bool GlobMatches(std::string_view Pattern, std::string_view Name) {
  // Greedy with one step back to the last '*': linear enough for 40 characters.
  size_t P = 0, N = 0, StarP = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even where
    // the name has one too.
    if (P < Pattern.size() && Pattern[P] == '*') {
      StarP = P++;
      StarN = N;
    } else if (P < Pattern.size() &&
               (Pattern[P] == '?' || FoldCase(uint8_t(Pattern[P])) == FoldCase(uint8_t(Name[N])))) {
      ++P;
      ++N;
    } else if (StarP != std::string_view::npos) {
      P = StarP + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') ++P;
  return P == Pattern.size();
}

// Stops at the first bad flag with its reason in Why; F then holds only the conditions before it
// and must not be used.
bool MakeAreaFilter(const std::vector<SelectionWord>& Words, bool AltGroups, AreaFilter& F,
                    std::string& Why) {
  F = AreaFilter{};
  F.AltGroups = AltGroups;
  for (const SelectionWord& W : Words) {
    AreaCondition C;
    if (!MakeCondition(W, C, Why)) return false;
    F.Conditions.push_back(std::move(C));
  }
  return true;
}

// Without conditions every record is taken.
bool FilterTakes(const AreaFilter& F, int Number, const AreaRecord& R) {
  for (const AreaCondition& C : F.Conditions)
    if (!ConditionTakes(C, F.AltGroups, Number, R)) return false;
  return true;
}

// An upper bound that lets ListAreas end its pass early; records below it are still tested. Spans
// 1-5,9 and a second flag with 3-20 have tops 9 and 20, so the result is 9. Without area
// conditions it stays 32767.
int FilterLastArea(const AreaFilter& F) {
  int Last = 32767;
  for (const AreaCondition& C : F.Conditions) {
    if (C.Kind != CondAreas) continue;
    int Top = 0;
    for (const AreaSpan& S : C.Spans) Top = std::max(Top, S.Last);
    Last = std::min(Last, Top);
  }
  return Last;
}
