#include <gtest/gtest.h>

#include <cstring>

#include "areas/browse.h"

namespace {

AreaRecord Area(const std::string& Name, uint16_t ReadSecurity, uint16_t Group) {
  AreaRecord R{};
  R.Bytes[OffName] = uint8_t(Name.size());
  std::memcpy(R.Bytes + OffName + 1, Name.data(), Name.size());
  PutU16(R, OffReadSecurity, ReadSecurity);
  PutU16(R, OffGroup, Group);
  R.Bytes[OffAttribute] = 0x03;  // E, C
  return R;
}

// Ten areas: 1 to 9 used (security 10 times the number, groups 1 to 3),
// 10 unused.
BrowseModel TenAreas() {
  std::vector<AreaRecord> Board;
  for (int N = 1; N <= 9; ++N)
    Board.push_back(Area(N % 2 ? "Fido chat " + std::to_string(N) : "Local " + std::to_string(N),
                         uint16_t(N * 10), uint16_t(1 + N % 3)));
  Board.push_back(AreaRecord{});
  BrowseModel M;
  LoadBrowseBoard(M, Board, platform::ContentDigest{});
  return M;
}

std::string Column(const BrowseModel& M, int Number, int Column) {
  return ListColumnText(Number, PendingRecord(M, Number), Column);
}

constexpr int ReadSec = 1 + FieldReadSecurity;
constexpr int Toggles = 1 + FieldToggles;

TEST(BrowseModel, ShowsUsedAreasFiltersAndKeepsTheBar) {
  BrowseModel M = TenAreas();
  EXPECT_EQ(M.Shown.size(), 9u);
  M.ShowUnused = true;
  RefreshShown(M);
  EXPECT_EQ(M.Shown.size(), 10u);
  ASSERT_TRUE(MoveBarTo(M, 7));
  std::string Why;
  ASSERT_TRUE(SetBrowseFilter(M, {{"--where", "read_security>=50"}}, false, "--where x", Why)) << Why;
  EXPECT_EQ(M.Shown, (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(BarArea(M), 7);  // the bar stays on its area
  // A refused filter keeps the one before.
  EXPECT_FALSE(SetBrowseFilter(M, {{"--where", "read_secruity<5"}}, false, "x", Why));
  EXPECT_NE(Why.find("read_security"), std::string::npos) << Why;
  EXPECT_EQ(M.Shown.size(), 5u);
  ASSERT_TRUE(SetBrowseFilter(M, {}, false, "", Why));
  EXPECT_EQ(M.Shown.size(), 10u);
  EXPECT_TRUE(M.FilterText.empty());
}

TEST(BrowseModel, MovesFindsAndPages) {
  BrowseModel M = TenAreas();
  MoveBar(M, 5, 3);
  EXPECT_EQ(BarArea(M), 6);
  EXPECT_EQ(M.Top, 3u);  // the bar is the last of three lines
  MoveBar(M, 100, 3);
  EXPECT_EQ(BarArea(M), 9);
  MoveBar(M, -100, 3);
  EXPECT_EQ(BarArea(M), 1);
  EXPECT_EQ(M.Top, 0u);
  EXPECT_TRUE(FindName(M, "local"));  // anywhere in the name, any case
  EXPECT_EQ(BarArea(M), 2);
  EXPECT_TRUE(FindName(M, "LOCAL*"));  // the next one, from the bar on
  EXPECT_EQ(BarArea(M), 4);
  EXPECT_FALSE(FindName(M, "nothing"));
  EXPECT_FALSE(MoveBarTo(M, 10));  // unused: not shown
}

TEST(BrowseModel, TagsChooseTheTargets) {
  BrowseModel M = TenAreas();
  MoveBarTo(M, 3);
  EXPECT_EQ(EditTargets(M), std::vector<int>{3});  // none tagged: the bar's area
  ToggleTag(M);
  MoveBarTo(M, 5);
  ToggleTag(M);
  EXPECT_EQ(EditTargets(M), (std::vector<int>{3, 5}));
  InvertTags(M);
  EXPECT_EQ(M.TagCount, 7u);
  UntagAll(M);
  EXPECT_EQ(M.TagCount, 0u);
  TagAllShown(M);
  EXPECT_EQ(M.TagCount, 9u);
}

TEST(BrowseModel, EditsPreviewCountAndRefuse) {
  BrowseModel M = TenAreas();
  std::string Why;
  // 10 to 90: ">=" raises the five below 60, holds the four at or above.
  std::vector<int> All{1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_TRUE(AddEdit(M, EditWord(ReadSec, ">=60"), All, Why)) << Why;
  EXPECT_EQ(M.Edits.back().Word, "read_security>=60");
  EXPECT_EQ(Column(M, 3, ReadSec), "60");
  EXPECT_EQ(Column(M, 8, ReadSec), "80");
  EXPECT_EQ(M.WouldChange, 5u);
  EXPECT_EQ(PendingLine(M), "1 edit pending: 5 areas would change, 4 already hold the values");
  // A second edit over other areas is laid over the first.
  ASSERT_TRUE(AddEdit(M, EditWord(Toggles, "+D"), {8}, Why)) << Why;
  EXPECT_EQ(Column(M, 8, Toggles), "ECD");
  EXPECT_EQ(Column(M, 7, Toggles), "EC");
  EXPECT_EQ(PendingChanges(M, 8), std::vector<std::string>{"toggles EC -> ECD"});
  EXPECT_EQ(PendingChanges(M, 2), std::vector<std::string>{"read_security 20 -> 60"});
  EXPECT_EQ(PendingLine(M), "2 edits pending: 6 areas would change, 3 already hold the values");
  // A bad value and a change out of range add nothing.
  EXPECT_FALSE(AddEdit(M, EditWord(ReadSec, "abc"), All, Why));
  EXPECT_FALSE(AddEdit(M, EditWord(ReadSec, "-=65"), All, Why));
  EXPECT_NE(Why.find("areas 1, 2, 3, 4, 5"), std::string::npos) << Why;
  EXPECT_EQ(M.Edits.size(), 2u);
  EXPECT_EQ(ValuesHeld(M, All, ReadSec), "60 (6 areas), 70 (1 area), 80 (1 area), 90 (1 area)");
  EXPECT_EQ(ValuesHeld(M, {4}, ReadSec), "60");
}

TEST(BrowseModel, EditWordsAreSetWords) {
  EXPECT_EQ(EditWord(ReadSec, " 20 "), "read_security=20");
  EXPECT_EQ(EditWord(ReadSec, "+=5"), "read_security+=5");
  EXPECT_EQ(EditWord(ReadSec, "<=5"), "read_security<=5");
  EXPECT_EQ(EditWord(Toggles, "-A"), "toggles=-A");
  EXPECT_EQ(EditWord(1 + FieldReadFlags, "A7=X"), "read_flags.A7=X");
  EXPECT_EQ(EditWord(ColumnAltGroups, "3 0 0"), "alt_groups=3 0 0");
}

TEST(BrowseModel, CopyRefusesAnUnusedArea) {
  BrowseModel M = TenAreas();
  std::string Why;
  EXPECT_FALSE(AddCopyEdit(M, 10, {1, 2}, Why));
  EXPECT_NE(Why.find("unused"), std::string::npos);
  ASSERT_TRUE(AddCopyEdit(M, 9, {1, 2}, Why)) << Why;
  EXPECT_EQ(Column(M, 1, ReadSec), "90");
  EXPECT_EQ(Column(M, 1, 1 + FieldName), "Fido chat 1");  // the name stays
}

// One set of areas: the plan is SET's own (no narrowing, its words); edits
// over different areas narrow each assignment.
TEST(BrowseModel, PlanIsSetsPlan) {
  BrowseModel M = TenAreas();
  std::string Why;
  ASSERT_TRUE(AddEdit(M, "read_security=20", {3, 4, 5, 9}, Why));
  ASSERT_TRUE(AddEdit(M, "toggles=+D", {3, 4, 5, 9}, Why));
  SetPlan Plan;
  AreaFilter F;
  MakeBrowsePlan(M, Plan, F);
  EXPECT_EQ(Plan.SelectionWords, " --areas 3-5,9");
  EXPECT_EQ(Plan.LogWords, " read_security=20 toggles=+D");
  for (const SetAssignment& A : Plan.Assignments) EXPECT_TRUE(A.Only.empty());
  ASSERT_TRUE(AddEdit(M, "age=18", {1}, Why));
  MakeBrowsePlan(M, Plan, F);
  EXPECT_EQ(Plan.SelectionWords, " --areas 1,3-5,9");
  EXPECT_EQ(Plan.LogWords, " read_security=20 (3-5,9) toggles=+D (3-5,9) age=18 (1)");
  // The plan laid over each area gives what the preview shows.
  SettlePlan(Plan);
  for (int N = 1; N <= 10; ++N) {
    AreaRecord R = M.Board[size_t(N - 1)];
    if (PlanTakes(Plan, N, R)) ApplyPlan(R, Plan);
    const AreaRecord P = PendingRecord(M, N);
    EXPECT_EQ(std::memcmp(R.Bytes, P.Bytes, sizeof R.Bytes), 0) << N;
  }
}

TEST(BrowseModel, ReloadKeepsEditsAndTags) {
  BrowseModel M = TenAreas();
  std::string Why;
  MoveBarTo(M, 4);
  ToggleTag(M);
  ASSERT_TRUE(AddEdit(M, "read_security+=1", {4}, Why));
  std::vector<AreaRecord> Board = M.Board;
  PutU16(Board[3], OffReadSecurity, 100);  // another program's edit
  LoadBrowseBoard(M, Board, platform::ContentDigest{});
  EXPECT_EQ(M.TagCount, 1u);
  EXPECT_EQ(Column(M, 4, ReadSec), "101");  // over the new value
  EXPECT_EQ(BarArea(M), 4);
}

// A board that numbers its own areas gets a sixth column set, its numbers.
TEST(BrowseModel, OwnNumbersMakeASixthSet) {
  BrowseModel M = TenAreas();
  EXPECT_EQ(BrowseColumnSets(M.BoardNumbers).size(), 5u);
  std::vector<AreaRecord> Board = M.Board;
  for (size_t I = 0; I < Board.size(); ++I) PutU16(Board[I], OffBoardNumber, uint16_t(100 + I));
  LoadBrowseBoard(M, Board, platform::ContentDigest{});
  ASSERT_TRUE(M.BoardNumbers);
  const auto& Sets = BrowseColumnSets(M.BoardNumbers);
  ASSERT_EQ(Sets.size(), 6u);
  EXPECT_EQ(Sets.back().Columns, std::vector<int>{ColumnBoardNumber});
  EXPECT_EQ(ListColumnText(3, M.Board[2], ColumnBoardNumber), "102");
}

TEST(BrowseModel, SplitsTypedWords) {
  std::vector<std::string> W;
  ASSERT_TRUE(SplitTypedWords("--group 3 --where 'read_security<20' --name \"*fi do*\"", W));
  EXPECT_EQ(W, (std::vector<std::string>{"--group", "3", "--where", "read_security<20", "--name",
                                         "*fi do*"}));
  EXPECT_FALSE(SplitTypedWords("--name 'open", W));
}

}  // namespace
