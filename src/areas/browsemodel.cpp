// The browser's model as data: the board as read, the list of areas shown
// (filter, unused areas), the bar, the tags, the pending edits laid over
// the records, their counts, and the plan they make for SET's pass.
#include <algorithm>
#include <cstring>
#include <map>

#include "areas/browse.h"

namespace {

// The column sets with the heading and width of each column.
struct ColumnLook {
  int Column;
  const char* Heading;
  int Width;
};
const ColumnLook Looks[] = {
    {ColumnArea + 1 + FieldAge, "Age", 3},
    {ColumnArea + 1 + FieldReadSecurity, "Read", 5},
    {ColumnArea + 1 + FieldWriteSecurity, "Write", 5},
    {ColumnArea + 1 + FieldSysopSecurity, "Sysop", 5},
    {ColumnArea + 1 + FieldDaysKill, "Days", 4},
    {ColumnArea + 1 + FieldRecvKill, "Recv", 4},
    {ColumnArea + 1 + FieldCountKill, "Limit", 5},
    {ColumnArea + 1 + FieldReadFlags, "Read flags", 35},
    {ColumnArea + 1 + FieldWriteFlags, "Write flags", 35},
    {ColumnArea + 1 + FieldSysopFlags, "Sysop flags", 35},
    {ColumnArea + 1 + FieldType, "Type", 5},
    {ColumnArea + 1 + FieldStatus, "Status", 8},
    {ColumnArea + 1 + FieldToggles, "Toggles", 7},
    {ColumnArea + 1 + FieldGroup, "Group", 5},
    {ColumnAltGroups, "Alt groups", 17},
    {ColumnAllGroups, "All", 3},
    {ColumnBoardNumber, "Board #", 7},
};

// The search is linear over a short table, and a null result means the column has no look of its
// own. BrowseHeading and BrowseWidth then fall back to the list's column name and a width of 5.
const ColumnLook* LookOf(int Column) {
  for (const ColumnLook& L : Looks)
    if (L.Column == Column) return &L;
  return nullptr;
}

// Field numbers count from 0 here, and the fields' columns follow directly after ColumnArea, hence
// the 1.
constexpr int Col(int Field) { return ColumnArea + 1 + Field; }

// Area numbers count from 1, Board and Tagged from 0. Number 0, which BarArea gives for "no area",
// would wrap to a huge index, so callers must rule it out first.
size_t Index(int Number) { return size_t(Number - 1); }

std::string Utf8(std::string_view Cp437) { return platform::Cp437ToUtf8Text(Cp437); }

bool AllDigits(const std::string& S) {
  return !S.empty() && S.find_first_not_of("0123456789") == std::string::npos;
}

// The values held, the commonest first; among as common ones, numbers by
// value, texts in order.
bool CommonerFirst(const std::pair<std::string, size_t>& A, const std::pair<std::string, size_t>& B) {
  if (A.second != B.second) return A.second > B.second;
  // Among whole numbers without leading zeros the one with fewer digits is smaller: 9 goes before
  // 10, although as text "10" sorts before "9". Numbers of equal length compare correctly as text
  // below.
  if (AllDigits(A.first) && AllDigits(B.first) && A.first.size() != B.first.size())
    return A.first.size() < B.first.size();
  return A.first < B.first;
}

}  // namespace

// Both lists are static, so the references handed out stay valid. The board number set is appended
// last, which keeps the index of every other set the same in both lists.
const std::vector<BrowseColumnSet>& BrowseColumnSets(bool BoardNumbers) {
  static const std::vector<BrowseColumnSet> Sets = {
      {"security", {Col(FieldAge), Col(FieldReadSecurity), Col(FieldWriteSecurity),
                    Col(FieldSysopSecurity)}},
      {"kill", {Col(FieldDaysKill), Col(FieldRecvKill), Col(FieldCountKill)}},
      {"flags", {Col(FieldReadFlags), Col(FieldWriteFlags), Col(FieldSysopFlags)}},
      {"type", {Col(FieldType), Col(FieldStatus), Col(FieldToggles)}},
      {"groups", {Col(FieldGroup), ColumnAltGroups, ColumnAllGroups}},
  };
  static const std::vector<BrowseColumnSet> WithNumbers = [] {
    std::vector<BrowseColumnSet> S = Sets;
    S.push_back({"board number", {ColumnBoardNumber}});
    return S;
  }();
  return BoardNumbers ? WithNumbers : Sets;
}

const char* BrowseHeading(int Column) {
  const ColumnLook* L = LookOf(Column);
  return L ? L->Heading : ListColumnName(Column);
}

int BrowseWidth(int Column) {
  const ColumnLook* L = LookOf(Column);
  return L ? L->Width : 5;
}

bool AreaUsed(const AreaRecord& R) { return !AreaNameView(R).empty(); }

// Takes a freshly read board while keeping the tags, the edits, the filter and the area under the
// bar. All that is derived from the records is worked out again here.
void LoadBrowseBoard(BrowseModel& M, std::vector<AreaRecord> Board,
                     const platform::ContentDigest& Digest) {
  const int Kept = BarArea(M);
  M.Board = std::move(Board);
  M.Digest = Digest;
  // Tags go by area number and survive a reload. A longer board gets untagged areas at its end; a
  // shorter one loses the tags past its end, which is why the count is taken anew.
  M.Tagged.resize(M.Board.size(), 0);
  M.TagCount = size_t(std::count(M.Tagged.begin(), M.Tagged.end(), uint8_t(1)));
  BoardNumbering N;
  for (size_t I = 0; I < M.Board.size(); ++I) NoteBoardNumber(N, int(I) + 1, M.Board[I]);
  M.BoardNumbers = NumbersOwnAreas(N);
  // The board number set may have gone with the new board. An index past the end would be used
  // unchecked by the drawing code, so set and cursor both go back to the first.
  if (M.Set >= BrowseColumnSets(M.BoardNumbers).size()) M.Set = M.Cursor = 0;
  RefreshShown(M);
  if (Kept > 0) MoveBarTo(M, Kept);
  // The edits are still pending, but the records below them may now hold other values, so the
  // number that would change can differ.
  CountPending(M);
}

// Rebuilds Shown in ascending order, which the binary search in MoveBarTo depends on. The bar
// stays on its area, or goes to the next one shown if that area has dropped out.
void RefreshShown(BrowseModel& M) {
  const int Kept = BarArea(M);
  M.Shown.clear();
  for (size_t I = 0; I < M.Board.size() && I < 32767; ++I) {
    const AreaRecord& R = M.Board[I];
    if (!M.ShowUnused && !AreaUsed(R)) continue;
    // The filter sees the record as read, not with the pending edits, so an edit does not make its
    // area vanish from the list.
    if (!M.Filter.Conditions.empty() && !FilterTakes(M.Filter, int(I) + 1, R)) continue;
    M.Shown.push_back(int(I) + 1);
  }
  // Top is only reset here because the height of the list is not known; KeepBarShown has to bring
  // the bar back into view before drawing.
  M.Bar = M.Top = 0;
  if (Kept > 0) MoveBarTo(M, Kept);
}

int BarArea(const BrowseModel& M) { return M.Bar < M.Shown.size() ? M.Shown[M.Bar] : 0; }

// True means an area with this number or a higher one was found, not an exact hit. With 3, 7 and 9
// shown, 5 puts the bar on 7 and returns true, while 12 puts it on 9 and returns false. An empty
// list leaves the bar alone.
bool MoveBarTo(BrowseModel& M, int Number) {
  const auto At = std::lower_bound(M.Shown.begin(), M.Shown.end(), Number);
  if (At == M.Shown.end()) {
    if (M.Shown.empty()) return false;
    M.Bar = M.Shown.size() - 1;
    return false;
  }
  M.Bar = size_t(At - M.Shown.begin());
  return true;
}

void KeepBarShown(BrowseModel& M, size_t Height) {
  // With a height of 0 the scroll step below would set Top to Bar + 1, past the bar.
  if (Height == 0) Height = 1;
  if (M.Bar < M.Top) M.Top = M.Bar;
  // Scrolls just far enough to make the bar the last row: bar 25, top 0 and height 20 give top 6,
  // so entries 6 to 25 are seen.
  if (M.Bar >= M.Top + Height) M.Top = M.Bar - Height + 1;
  // no empty lines below the last area while earlier ones fit
  if (M.Shown.size() >= Height && M.Top + Height > M.Shown.size()) M.Top = M.Shown.size() - Height;
  if (M.Shown.size() < Height) M.Top = 0;
}

void MoveBar(BrowseModel& M, long Delta, size_t Height) {
  // An empty list would make Last -1, and clamp needs its lower bound to be no greater than its
  // upper one.
  if (M.Shown.empty()) return;
  const long Last = long(M.Shown.size()) - 1;
  // The sum is done in signed numbers, so that a step up from near the start goes below zero and
  // is clamped instead of wrapping.
  const long To = std::clamp(long(M.Bar) + Delta, 0L, Last);
  M.Bar = size_t(To);
  KeepBarShown(M, Height);
}

bool FindName(BrowseModel& M, std::string_view Cp437Pattern) {
  if (M.Shown.empty() || Cp437Pattern.empty()) return false;
  std::string Pattern(Cp437Pattern);
  // A pattern without wildcards is looked for anywhere in the name; with one, it must match as
  // typed.
  if (Pattern.find_first_of("*?") == std::string::npos) Pattern = "*" + Pattern + "*";
  for (size_t K = 1; K <= M.Shown.size(); ++K) {
    // Starts after the bar, so repeating a search goes to the next match, and wraps round. With
    // five areas shown and the bar at 3 the order is 4, 0, 1, 2, 3: the bar's own area comes last.
    const size_t I = (M.Bar + K) % M.Shown.size();
    if (GlobMatches(Pattern, AreaNameView(M.Board[Index(M.Shown[I])]))) {
      M.Bar = I;
      return true;
    }
  }
  return false;
}

// Quotes may open in the middle of a word and join its parts: a"b c"d is the one word ab cd. There
// is no escape character, but either quote may stand inside the other. An unclosed quote returns
// false, with the words so far left in Words.
bool SplitTypedWords(std::string_view Line, std::vector<std::string>& Words) {
  Words.clear();
  std::string Word;
  bool InWord = false;
  char Quote = 0;
  for (char C : Line) {
    if (Quote) {
      if (C == Quote) Quote = 0;
      else Word += C;
      continue;
    }
    if (C == '\'' || C == '"') {
      Quote = C;
      // Set at the quote itself, so that '' counts as an empty word rather than as nothing.
      InWord = true;
    } else if (C == ' ' || C == '\t') {
      if (InWord) Words.push_back(Word);
      Word.clear();
      InWord = false;
    } else {
      Word += C;
      InWord = true;
    }
  }
  if (InWord) Words.push_back(Word);
  return Quote == 0;
}

bool SetBrowseFilter(BrowseModel& M, const std::vector<SelectionWord>& Words, bool AltGroups,
                     const std::string& Text, std::string& Why) {
  // Built aside, so that words which make no filter leave the old filter, its text and the list as
  // they were.
  AreaFilter F;
  if (!MakeAreaFilter(Words, AltGroups, F, Why)) return false;
  M.Filter = std::move(F);
  M.FilterText = Words.empty() ? std::string() : Text;
  RefreshShown(M);
  return true;
}

void ToggleTag(BrowseModel& M) {
  const int N = BarArea(M);
  if (N == 0) return;
  uint8_t& T = M.Tagged[Index(N)];
  T = uint8_t(!T);
  // TagCount must equal the number of tags set, hidden areas included: EditTargets relies on it
  // being 0 to choose the bar's area instead.
  M.TagCount = T ? M.TagCount + 1 : M.TagCount - 1;
}

void TagAllShown(BrowseModel& M) {
  for (int N : M.Shown)
    if (!M.Tagged[Index(N)]) {
      M.Tagged[Index(N)] = 1;
      ++M.TagCount;
    }
}

void UntagAll(BrowseModel& M) {
  std::fill(M.Tagged.begin(), M.Tagged.end(), uint8_t(0));
  M.TagCount = 0;
}

// Only shown areas are inverted; tagged areas hidden by the filter keep their tags.
void InvertTags(BrowseModel& M) {
  for (int N : M.Shown) {
    uint8_t& T = M.Tagged[Index(N)];
    T = uint8_t(!T);
    M.TagCount = T ? M.TagCount + 1 : M.TagCount - 1;
  }
}

// Any tag takes precedence over the bar, and tagged areas count even when the filter hides them.
// The result is ascending and without duplicates, as SpansOf needs it.
std::vector<int> EditTargets(const BrowseModel& M) {
  std::vector<int> Out;
  if (M.TagCount == 0) {
    if (const int N = BarArea(M)) Out.push_back(N);
    return Out;
  }
  for (size_t I = 0; I < M.Tagged.size(); ++I)
    if (M.Tagged[I]) Out.push_back(int(I) + 1);
  return Out;
}

// Lays the edits over a copy in the order they were made, so each works on what the earlier ones
// left. Number must be an area of the board.
AreaRecord PendingRecord(const BrowseModel& M, int Number) {
  AreaRecord R = M.Board[Index(Number)];
  for (const BrowseEdit& E : M.Edits)
    if (AssignmentTakes(E.Assignment, Number)) ApplyAssignment(R, E.Assignment);
  return R;
}

std::string ValuesHeld(const BrowseModel& M, const std::vector<int>& Targets, int Column,
                       size_t Max) {
  std::map<std::string, size_t> Count;
  for (int N : Targets) ++Count[ListColumnText(N, PendingRecord(M, N), Column)];
  // A single target gives its bare value, without a count.
  if (Targets.size() == 1 && !Count.empty()) return Utf8(Count.begin()->first);
  std::vector<std::pair<std::string, size_t>> Held(Count.begin(), Count.end());
  std::sort(Held.begin(), Held.end(), CommonerFirst);
  std::string Out;
  for (size_t I = 0; I < Held.size() && I < Max; ++I)
    Out += (I ? ", " : "") + Utf8(Held[I].first) + " (" + AreaCount(Held[I].second) + ")";
  if (Held.size() > Max) Out += ", ...";
  return Out;
}

std::string EditWord(int Column, std::string_view Typed) {
  while (!Typed.empty() && Typed.front() == ' ') Typed.remove_prefix(1);
  while (!Typed.empty() && Typed.back() == ' ') Typed.remove_suffix(1);
  const std::string Name = ListColumnName(Column);
  const std::string Value = Utf8(Typed);
  // The range is tested first because AreaFields has entries only for the field columns; the
  // alternate groups and board number columns have none.
  const bool NumberField = Column >= 1 && Column <= FieldCount &&
                           (AreaFields[Column - 1].Form == FormByte ||
                            AreaFields[Column - 1].Form == FormWord);
  if (NumberField && Typed.size() >= 2 && Typed[1] == '=' &&
      std::strchr("+-<>", Typed[0]) != nullptr)
    return Name + Value;
  const bool FlagField = Column >= 1 && Column <= FieldCount &&
                         AreaFields[Column - 1].Form == FormFlags;
  // one flag: "A7=X"
  if (FlagField && Typed.size() == 4 && Typed[2] == '=') return Name + "." + Value;
  // A typed equals sign is not doubled: for a column NAME, both "=30" and "30" become NAME=30. A
  // leading "+=" stays an operator in number fields only; elsewhere it is part of the value.
  if (!Typed.empty() && Typed[0] == '=') return Name + Value;
  return Name + "=" + Value;
}

namespace {

// How many areas of Targets the assignment takes out of its field's range
// once the earlier edits are laid over them, the first ten in Named.
size_t OutOfRange(const BrowseModel& M, const SetAssignment& A, const std::vector<int>& Targets,
                  std::vector<int>& Named) {
  size_t Count = 0;
  for (int N : Targets) {
    AreaRecord R = PendingRecord(M, N);
    if (ApplyAssignment(R, A)) continue;
    // Named stops at ten for the message, while Count goes on to the full number.
    if (Named.size() < 10) Named.push_back(N);
    ++Count;
  }
  return Count;
}

// The areas the pending edits are laid over, ascending.
std::vector<int> TouchedAreas(const BrowseModel& M) {
  // Marking areas first merges edits that overlap, so each area comes out once. The bound on the
  // board's size matters after a reload with fewer areas, when older spans may reach past the end.
  std::vector<uint8_t> Seen(M.Board.size(), 0);
  for (const BrowseEdit& E : M.Edits)
    for (const AreaSpan& S : E.Assignment.Only)
      for (int N = S.First; N <= S.Last && size_t(N) <= M.Board.size(); ++N) Seen[Index(N)] = 1;
  std::vector<int> Areas;
  for (size_t I = 0; I < Seen.size(); ++I)
    if (Seen[I]) Areas.push_back(int(I) + 1);
  return Areas;
}

}  // namespace

// An edit goes in whole or not at all: one target out of range refuses it for all of them, and
// Edits is unchanged on every false return.
bool AddEdit(BrowseModel& M, const std::string& Word, const std::vector<int>& Targets,
             std::string& Why) {
  if (Targets.empty()) {
    Why = "no area to change: none is shown";
    return false;
  }
  SetPlan Plan;
  if (!MakeSetPlan({Word}, Plan, Why)) return false;
  if (Plan.Assignments.size() != 1) {
    Why = "SET: one COLUMN=VALUE an edit";
    return false;
  }
  SetAssignment A = std::move(Plan.Assignments.front());
  std::vector<int> Named;
  if (const size_t Count = OutOfRange(M, A, Targets, Named)) {
    Why = RangeRefusal(A, Named, Count);
    return false;
  }
  // The targets are fixed now; later changes to tags, bar or filter do not move the edit to other
  // areas.
  A.Only = SpansOf(Targets);
  M.Edits.push_back(BrowseEdit{Word, std::move(A)});
  CountPending(M);
  return true;
}

bool AddCopyEdit(BrowseModel& M, int From, const std::vector<int>& Targets, std::string& Why) {
  if (From < 1 || size_t(From) > M.Board.size()) {
    Why = "no area to copy from";
    return false;
  }
  // The settings are copied with the edits pending at this moment. Later edits to the source area
  // do not reach the copy.
  const AreaRecord R = PendingRecord(M, From);
  if (!AreaUsed(R)) {
    Why = "SET: --from: area " + std::to_string(From) + " is unused: it has no settings to copy";
    return false;
  }
  if (Targets.empty()) {
    Why = "no area to change: none is shown";
    return false;
  }
  SetAssignment A = CopySettings(R);
  A.Only = SpansOf(Targets);
  M.Edits.push_back(BrowseEdit{"--from " + std::to_string(From), std::move(A)});
  CountPending(M);
  return true;
}

void DiscardEdits(BrowseModel& M) {
  M.Edits.clear();
  CountPending(M);
}

// Has to run after each change to Edits or Board, since PendingLine only reads the two counts.
void CountPending(BrowseModel& M) {
  M.Touched = M.WouldChange = 0;
  if (M.Edits.empty()) return;
  for (int N : TouchedAreas(M)) {
    ++M.Touched;
    const AreaRecord R = PendingRecord(M, N);
    // Compares whole records, so an area whose edits set what it already holds, or cancel out, is
    // touched but not counted as changing.
    if (std::memcmp(R.Bytes, M.Board[Index(N)].Bytes, sizeof R.Bytes) != 0) ++M.WouldChange;
  }
}

std::string PendingLine(const BrowseModel& M) {
  const size_t E = M.Edits.size();
  // Cannot go below zero, as WouldChange counts a part of the touched areas: 5 touched and 3
  // changing leave 2.
  const uint32_t Held = M.Touched - M.WouldChange;
  return std::to_string(E) + (E == 1 ? " edit pending: " : " edits pending: ") +
         AreaCount(M.WouldChange) + " would change, " + std::to_string(Held) +
         (Held == 1 ? " already holds the values" : " already hold the values");
}

std::vector<std::string> PendingChanges(const BrowseModel& M, int Number) {
  std::vector<std::string> Out;
  if (Number < 1 || size_t(Number) > M.Board.size()) return Out;
  const AreaRecord& Old = M.Board[Index(Number)];
  const AreaRecord New = PendingRecord(M, Number);
  if (std::memcmp(Old.Bytes, New.Bytes, sizeof Old.Bytes) == 0) return Out;
  for (int C = ColumnArea + 1; C < ColumnCount; ++C) {
    // Changes are told by the columns' text, so bytes that differ without showing in a column add
    // no entry.
    const std::string Before = ListColumnText(Number, Old, C), After = ListColumnText(Number, New, C);
    if (Before != After)
      Out.push_back(std::string(ListColumnName(C)) + " " + Utf8(Before) + " -> " + Utf8(After));
  }
  return Out;
}

// Needs ascending numbers without duplicates: 3, 4, 5, 9 become 3-5 and 9, but a repeated number
// would start a second span.
std::vector<AreaSpan> SpansOf(const std::vector<int>& Ascending) {
  std::vector<AreaSpan> Out;
  for (int N : Ascending) {
    if (!Out.empty() && Out.back().Last + 1 == N)
      Out.back().Last = N;
    else
      Out.push_back(AreaSpan{N, N});
  }
  return Out;
}

std::string AreaSpansText(const std::vector<AreaSpan>& Spans) {
  std::string Out;
  for (const AreaSpan& S : Spans) {
    if (!Out.empty()) Out += ',';
    Out += std::to_string(S.First);
    if (S.Last != S.First) Out += '-' + std::to_string(S.Last);
  }
  return Out;
}

namespace {

bool SameSpans(const std::vector<AreaSpan>& A, const std::vector<AreaSpan>& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (A[I].First != B[I].First || A[I].Last != B[I].Last) return false;
  return true;
}

}  // namespace

void MakeBrowsePlan(const BrowseModel& M, SetPlan& Plan, AreaFilter& Filter) {
  Plan = SetPlan{};
  Filter = AreaFilter{};
  // Stays true without edits, when the loop never runs and front() is not called on an empty list.
  bool OneSet = true;
  for (const BrowseEdit& E : M.Edits)
    OneSet = OneSet && SameSpans(E.Assignment.Only, M.Edits.front().Assignment.Only);
  AreaCondition C;
  C.Kind = CondAreas;
  // The filter takes the union of all edits' areas. With one edit over 3-5 and another over 9 it
  // is 3-5,9, and each assignment keeps its own Only to stay within its part.
  C.Spans = SpansOf(TouchedAreas(M));
  Filter.Conditions.push_back(C);
  // The plan only points at the caller's Filter, and below at the model's digest: both must
  // outlive the plan.
  Plan.Filter = &Filter;
  Plan.SelectionWords = " --areas " + AreaSpansText(C.Spans);
  for (const BrowseEdit& E : M.Edits) {
    Plan.Assignments.push_back(E.Assignment);
    // Edits over the same areas are the SET command of those areas: the
    // assignments need no narrowing, and the log reads as that command.
    if (OneSet) {
      Plan.Assignments.back().Only.clear();
      Plan.LogWords += " " + E.Word;
    } else {
      Plan.LogWords += " " + E.Word + " (" + AreaSpansText(E.Assignment.Only) + ")";
    }
  }
  Plan.ReadBefore = &M.Digest;
}
