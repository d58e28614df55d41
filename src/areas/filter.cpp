// The selection flags as one filter: each flag a condition, all of them
// ANDed, tested on each record as a pass meets it. LIST uses it beside the
// range and group of its parameters.
#include <algorithm>

#include "areas/areas.h"

namespace {

// Code page 437 letters to one case: ASCII, and the accented letters that
// have both forms in the code page.
uint8_t FoldCase(uint8_t C) {
  // Only the lower-case form is changed, so a caller has to fold both sides before comparing them.
  if (C >= 'a' && C <= 'z') return uint8_t(C - 'a' + 'A');
  if (C == 0) return ' ';  // LIST shows a byte 0 as a blank
  // In each pair the first byte folds to the second. A byte found in no pair comes back unchanged.
  static const uint8_t Pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                     {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (const auto& P : Pairs)
    if (C == P[0]) return P[1];
  return C;
}

// Folding is byte for byte, so texts of unequal length cannot match. Testing this first also keeps
// the index inside both.
bool SameFolded(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (FoldCase(uint8_t(A[I])) != FoldCase(uint8_t(B[I]))) return false;
  return true;
}

// A decimal number from 1 to Max, digits only; -1 for anything else.
int SmallNumber(std::string_view S, int Max) {
  // Five characters hold 32767 and 65535, and V cannot pass 99999, so it cannot overflow. Leading
  // zeros count towards the five.
  if (S.empty() || S.size() > 5) return -1;
  int V = 0;
  for (char C : S) {
    if (C < '0' || C > '9') return -1;
    V = V * 10 + (C - '0');
  }
  // Zero gives -1 too, so a caller that allows 0 must test for it itself.
  return V >= 1 && V <= Max ? V : -1;
}

// Appends to Spans without clearing it, and a refusal can leave the earlier items in it. Spans may
// overlap or come in any order, as ConditionTakes needs only one that fits.
bool ParseSpans(std::string_view S, std::vector<AreaSpan>& Spans) {
  if (S.empty()) return false;
  for (;;) {
    const size_t Comma = S.find(',');
    const std::string_view Item = S.substr(0, Comma);
    // Without a dash, substr takes the whole item and Last equals First: "9" becomes 9 to 9. In
    // "1-5-9" the second part is "5-9", refused for its dash.
    const size_t Dash = Item.find('-');
    const int First = SmallNumber(Item.substr(0, Dash), 32767);
    const int Last = Dash == std::string_view::npos ? First : SmallNumber(Item.substr(Dash + 1), 32767);
    if (First < 0 || Last < 0 || First > Last) return false;
    Spans.push_back(AreaSpan{First, Last});
    if (Comma == std::string_view::npos) return true;
    // After a trailing comma S is empty here; the next turn then reads an empty item and refuses
    // the list.
    S.remove_prefix(Comma + 1);
  }
}

std::string Quoted(std::string_view Cp437) { return "\"" + platform::Cp437ToUtf8Text(Cp437) + "\""; }

// Whether a column is a number: the area, its board number and the
// numeric fields.
bool NumericColumn(int Column) {
  if (Column == ColumnArea || Column == ColumnBoardNumber) return true;
  // Field columns count from 1 and AreaFields from 0, so this test has to come before the index
  // below.
  if (Column < 1 || Column > FieldCount) return false;
  return AreaFields[Column - 1].Form == FormByte || AreaFields[Column - 1].Form == FormWord;
}

// Call it only for a column that NumericColumn accepts: the index into AreaFields is not checked
// here.
long ColumnNumber(int Number, const AreaRecord& R, int Column) {
  if (Column == ColumnArea) return Number;
  if (Column == ColumnBoardNumber) return BoardNumberOf(R);
  const AreaFieldInfo& F = AreaFields[Column - 1];
  return F.Form == FormByte ? R.Bytes[F.Offset] : GetU16(R, F.Offset);
}

// "COLUMN OP VALUE" of --where; false with the reason.
bool MakeWhere(std::string_view V, AreaCondition& C, std::string& Why) {
  // Finds where the column name ends. "COLUMN>=5" splits at 6, leaving ">=5" to be matched against
  // Ops.
  const size_t At = V.find_first_of("=!<>~");
  if (At == std::string_view::npos || At == 0) {
    Why = "--where takes COLUMN=VALUE (or !=, <, <=, >, >=, ~ for a glob, !~) with a column of "
          "LIST --csv, not " + Quoted(V);
    return false;
  }
  const std::string_view Name = V.substr(0, At);
  // The two-character operators stand first because the first match wins. With "<" ahead of "<=",
  // the text "<=5" would be read as "<" with the value "=5".
  static const struct {
    const char* Text;
    WhereOp Op;
  } Ops[] = {{"!=", WhereOp::NotEqual}, {"<=", WhereOp::LessOrEqual},
             {">=", WhereOp::GreaterOrEqual}, {"!~", WhereOp::NotGlob},
             {"=", WhereOp::Equal}, {"<", WhereOp::Less}, {">", WhereOp::Greater},
             {"~", WhereOp::Glob}};
  std::string_view Rest = V.substr(At);
  bool Found = false;
  for (const auto& O : Ops)
    if (Rest.starts_with(O.Text)) {
      C.Op = O.Op;
      Rest.remove_prefix(std::string_view(O.Text).size());
      Found = true;
      break;
    }
  C.Column = ListColumnByName(Name);
  // Found stays false only for a "!" followed by neither "=" nor "~", as each other character that
  // can start Rest is an operator by itself.
  if (!Found || C.Column < 0) {
    if (!Found) {
      Why = "--where: no comparison in " + Quoted(V) + "; it takes =, !=, <, <=, >, >=, ~ or !~";
      return false;
    }
    Why = "--where: no column " + Quoted(Name);
    Why += NearestColumnSaid(Name);
    for (int Col = 0; Col < ColumnCount; ++Col) Why += std::string(Col ? ", " : " ") + ListColumnName(Col);
    return false;
  }
  C.Text = std::string(Rest);
  const bool Ordered = C.Op != WhereOp::Equal && C.Op != WhereOp::NotEqual &&
                       C.Op != WhereOp::Glob && C.Op != WhereOp::NotGlob;
  if (!NumericColumn(C.Column)) {
    if (!Ordered) return true;
    Why = "--where: " + std::string(ListColumnName(C.Column)) +
          " is no number; <, <=, > and >= compare numbers, and its text takes =, !=, ~ or !~";
    return false;
  }
  // A glob is matched against the column's text even when the column is a number, so the value
  // needs no parsing.
  if (C.Op == WhereOp::Glob || C.Op == WhereOp::NotGlob) return true;
  const bool Wide = C.Column == ColumnBoardNumber ||
                    (C.Column >= 1 && C.Column <= FieldCount &&
                     AreaFields[C.Column - 1].Form == FormWord);
  const long Max = C.Column == ColumnArea ? 32767 : Wide ? 65535 : 255;
  const int N = SmallNumber(Rest, int(Max));
  // SmallNumber refuses 0, so it is taken here by its text.
  if (Rest == "0") {
    C.Number = 0;
  } else if (N > 0) {
    C.Number = N;
  } else if (Wide && Rest.size() > 1 && Rest[0] == '-' && SmallNumber(Rest.substr(1), 32768) > 0) {
    // Only 16-bit columns take a negative value: -1 becomes 65535 and -32768 becomes 32768. The
    // ordered comparisons use that converted number.
    C.Number = 65536 - SmallNumber(Rest.substr(1), 32768);  // as SET stores a negative one
  } else {
    Why = "--where: " + std::string(ListColumnName(C.Column)) + " is a number from 0 to " +
          std::to_string(Max) + "; not " + Quoted(Rest);
    return false;
  }
  return true;
}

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
    C.Text = W.Value;
  } else if (W.Flag == "--type") {
    C.Kind = CondType;
    // T ends as the index in TypeNames, the number ConditionTakes compares with the record's type
    // byte. Reaching TypeCount means no name matched.
    int T = 0;
    while (T < TypeCount && !SameFolded(V, TypeNames[T])) ++T;
    if (T == TypeCount) {
      Why = "--type takes Local, Net or Echo, not " + Quoted(V);
      return false;
    }
    C.Type = uint8_t(T);
  } else if (W.Flag == "--where") {
    C.Kind = CondWhere;
    if (!MakeWhere(V, C, Why)) return false;
  } else {
    Why = W.Flag + " is no selection flag";
    return false;
  }
  return true;
}

bool WhereTakes(const AreaCondition& C, int Number, const AreaRecord& R) {
  // Globs go first because they work on the text of any column. The comparison at the end turns
  // the result round for NotGlob.
  if (C.Op == WhereOp::Glob || C.Op == WhereOp::NotGlob)
    return GlobMatches(C.Text, ListColumnText(Number, R, C.Column)) == (C.Op == WhereOp::Glob);
  if (!NumericColumn(C.Column)) {
    const bool Same = SameFolded(ListColumnText(Number, R, C.Column), C.Text);
    // MakeWhere lets no ordered operator through for a text column, so what is not Equal here is
    // NotEqual.
    return C.Op == WhereOp::Equal ? Same : !Same;
  }
  const long V = ColumnNumber(Number, R, C.Column);
  switch (C.Op) {
    case WhereOp::Equal: return V == C.Number;
    case WhereOp::NotEqual: return V != C.Number;
    case WhereOp::Less: return V < C.Number;
    case WhereOp::LessOrEqual: return V <= C.Number;
    case WhereOp::Greater: return V > C.Number;
    case WhereOp::GreaterOrEqual: return V >= C.Number;
    default: return false;
  }
}

bool ConditionTakes(const AreaCondition& C, bool AltGroups, int Number, const AreaRecord& R) {
  switch (C.Kind) {
    // Adds no limit of its own; conditions beside it still apply.
    case CondAll: return true;
    case CondUsed: return !AreaNameView(R).empty();
    case CondAreas:
      for (const AreaSpan& S : C.Spans)
        if (S.First <= Number && Number <= S.Last) return true;
      return false;
    case CondGroup: return GroupMatches(R, C.Group, AltGroups);
    case CondName: return GlobMatches(C.Text, AreaNameView(R));
    case CondType: return R.Bytes[OffAreaType] == C.Type;
    case CondWhere: return WhereTakes(C, Number, R);
  }
  return false;
}

}  // namespace

// '*' stands for any run of bytes, even none, and '?' for exactly one. An empty pattern matches
// only an empty name.
bool GlobMatches(std::string_view Pattern, std::string_view Name) {
  // Greedy with one step back to the last '*': linear enough for 40 characters.
  size_t P = 0, N = 0, StarP = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && Pattern[P] == '*') {
      // The star first takes nothing. Its place is noted so a later mismatch can return to it, and
      // a newer star replaces an older one.
      StarP = P++;
      StarN = N;
    } else if (P < Pattern.size() &&
               (Pattern[P] == '?' || FoldCase(uint8_t(Pattern[P])) == FoldCase(uint8_t(Name[N])))) {
      ++P;
      ++N;
    } else if (StarP != std::string_view::npos) {
      // Let the last star take one more byte and retry what follows it. With "*AB" on "AAB", B
      // fails against the second A, so the star takes the first A and "AB" then matches.
      P = StarP + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') ++P;
  // The name is used up, so pattern left over after any closing stars means no match.
  return P == Pattern.size();
}

// On false, Why holds the reason and F only the conditions before the refused word, so F must not
// be used.
bool MakeAreaFilter(const std::vector<SelectionWord>& Words, bool AltGroups, AreaFilter& F,
                    std::string& Why) {
  F = AreaFilter{};
  F.AltGroups = AltGroups;
  for (const SelectionWord& W : Words) {
    // A fresh condition for each word, since MakeCondition sets only the fields its kind needs.
    AreaCondition C;
    if (!MakeCondition(W, C, Why)) return false;
    F.Conditions.push_back(std::move(C));
  }
  return true;
}

// A filter without conditions takes every record.
bool FilterTakes(const AreaFilter& F, int Number, const AreaRecord& R) {
  for (const AreaCondition& C : F.Conditions)
    if (!ConditionTakes(C, F.AltGroups, Number, R)) return false;
  return true;
}

// An upper bound for a pass, not necessarily an area that the filter takes. Only --areas lowers
// it.
int FilterLastArea(const AreaFilter& F) {
  int Last = 32767;
  for (const AreaCondition& C : F.Conditions) {
    if (C.Kind != CondAreas) continue;
    int Top = 0;
    for (const AreaSpan& S : C.Spans) Top = std::max(Top, S.Last);
    // Conditions are ANDed, so the lowest top counts: "1-5,20" and "3-9" have the tops 20 and 9,
    // giving 9.
    Last = std::min(Last, Top);
  }
  return Last;
}
