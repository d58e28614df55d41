// The group filter of the area record: the record's own group, the three
// alternate group words at 208, 210 and 212 and "included in all groups",
// alone and through LIST and a change pass.
#include <cstdlib>

#include "opfixture.h"

namespace {

// A record of group 1 with no alternate groups and not in all groups.
AreaRecord GroupOneRecord(int Number) {
  AreaRecord R = PatternRecord(Number);
  PutU16(R, OffGroup, 1);
  for (int I = 0; I < 3; ++I) PutU16(R, OffAltGroups + 2 * I, 0);
  R.Bytes[OffAttribute2] = 0;
  return R;
}

TEST(GroupMatches, EveryAlternateWordCounts) {
  struct Case {
    uint16_t Words[3];
    uint8_t Attribute2;
    int16_t Group;
    bool Plain, WithAlternates;
  };
  const Case Cases[] = {
      {{5, 0, 0}, 0, 5, false, true},        // first word
      {{0, 5, 0}, 0, 5, false, true},        // second word
      {{0, 0, 5}, 0, 5, false, true},        // third word
      {{7, 8, 5}, 0, 5, false, true},        // the last of three set words
      {{5, 7, 8}, 0, 5, false, true},        // the first of three set words
      {{7, 5, 8}, 0, 5, false, true},        // the middle of three
      {{7, 8, 9}, 0, 5, false, false},       // none of the three
      {{0, 0, 0x0105}, 0, 5, false, true},   // only the low byte counts
      {{0, 0, 5}, 0, 0x0105, false, true},   // of the group number too
      {{0, 0, 0}, 1, 5, false, true},        // included in all groups
      {{0, 0, 0}, 0, 1, true, true},         // the record's own group
      {{0, 0, 5}, 0, 0, true, true},         // 0 is every group
      {{0, 0, 6}, 0, 5, false, false},       // another group in the third word
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "words " << C.Words[0] << " " << C.Words[1] << " "
                                      << C.Words[2] << ", group " << C.Group);
    AreaRecord R = GroupOneRecord(1);
    for (int I = 0; I < 3; ++I) PutU16(R, OffAltGroups + 2 * I, C.Words[I]);
    R.Bytes[OffAttribute2] = C.Attribute2;
    EXPECT_EQ(GroupMatches(R, C.Group, false), C.Plain);
    EXPECT_EQ(GroupMatches(R, C.Group, true), C.WithAlternates);
  }
}

// Areas 2, 3 and 4 hold group 4 in the first, second and third alternate
// word; area 5 is of group 4 itself; areas 1 and 6 are not in group 4 at all
// (area 6 holds group 7 in its third word).
class AlternateGroups : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    Params.Env.Log = "off";  // the board file alone
    for (int N = 1; N <= 6; ++N) Board.push_back(GroupOneRecord(N));
    PutU16(Board[1], OffAltGroups, 4);
    PutU16(Board[2], OffAltGroups + 2, 4);
    PutU16(Board[3], OffAltGroups + 4, 4);
    PutU16(Board[4], OffGroup, 4);
    PutU16(Board[5], OffAltGroups + 4, 7);
  }
  // Areas 1 to 6 in group 4, with the alternate groups or without.
  void Select(bool Alternates) {
    WriteBoard(Board);
    Fresh();
    Params.AltGroups = Alternates;
    Params.FirstAreaText = MakeText("1");
    Params.LastAreaText = MakeText("6");
    Params.GroupText = MakeText("4");
    ConvertAreaTexts(Params);
  }
  std::string CsvAreas() const { return CsvAreaNumbers(Transcript); }
  std::vector<AreaRecord> Board;
};

const struct {
  bool Alternates;
  const char* Areas;
} Selections[] = {{false, "5"}, {true, "2 3 4 5"}};

TEST_F(AlternateGroups, ListSelectsThroughEveryWord) {
  for (const auto& S : Selections) {
    SCOPED_TRACE(S.Alternates ? "with alternate groups" : "without");
    Select(S.Alternates);
    Params.Csv = true;
    ListAreas(Params, Params.FirstArea, Params.LastArea, Params.GroupNumber);
    EXPECT_EQ(CsvAreas(), S.Areas);
  }
}

TEST_F(AlternateGroups, ChangeSelectsThroughEveryWord) {
  for (const auto& S : Selections) {
    SCOPED_TRACE(S.Alternates ? "with alternate groups" : "without");
    Select(S.Alternates);
    Params.ValueText = MakeText("77");
    ChangeNumericSetting(Params, Params.FirstArea, Params.LastArea, Params.GroupNumber, Params.ValueText,
                         2);  // age
    std::vector<AreaRecord> Expected = Board;
    for (size_t I = 0; I < Expected.size(); ++I) {
      const std::string Number = std::to_string(I + 1);
      if ((" " + std::string(S.Areas) + " ").find(" " + Number + " ") == std::string::npos)
        continue;
      Expected[I].Bytes[OffAge] = 77;
    }
    ExpectReplacedWith(Expected);
  }
}

}  // namespace
