/*
 * Checks area selection from its smallest pieces up to a whole listing. Glob matching and JSON
 * quoting are tested as plain functions on text. Flag and value pairs then go through
 * MakeAreaFilter, which either fills a filter or gives a reason, and FilterTakes asks that filter
 * about one record and its 1-based number at a time. The last tests put the same small board in
 * place through the fixture and read the transcript that ListAreas leaves. The expected area lists
 * follow the row order of SmallBoard, so a row added, moved or edited there changes results in
 * several tests.
 */
#include "opfixture.h"

namespace {

// Stores a length byte and then the characters. The length is not capped while the copy stops at
// 40, so a caller must pass 40 characters at most. Bytes behind a shorter new name are not
// cleared; the length alone ends it.
void PutName(AreaRecord& R, const std::string& Name) {
  R.Bytes[OffName] = uint8_t(Name.size());
  for (size_t I = 0; I < Name.size() && I < 40; ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
}

// Eight areas: name, type, group, alternate groups, all-groups bit, read
// security. Area 4 is unused.
std::vector<AreaRecord> SmallBoard() {
  struct Row {
    const char* Name;
    uint8_t Type;
    uint16_t Group, Alt1;
    bool AllGroups;
    uint16_t ReadSecurity;
  };
  // A row's place, counted from 1, is its area number, so the empty name is area 4. The byte \x82
  // is the small e acute that the CAF\x90 pattern has to find in area 6.
  const Row Rows[] = {
      {"Sysop Chat", 0, 1, 0, false, 10},     {"FidoNet Chatter", 2, 2, 0, false, 20},
      {"Fido Sysops", 2, 2, 3, false, 10},    {"", 0, 0, 0, false, 0},
      {"Netmail", 1, 3, 0, true, 50},         {"Caf\x82 Fido", 2, 3, 0, false, 10},
      {"Local Fido", 0, 1, 2, false, 10},     {"ZZ", 2, 9, 0, false, 20},
  };
  std::vector<AreaRecord> Board;
  for (const Row& W : Rows) {
    // The zeros matter: the security flags, the kill days and the second and third alternate
    // groups are not set below, and the JSON test expects them as dashes and 0.
    AreaRecord R{};
    PutName(R, W.Name);
    R.Bytes[OffAreaType] = W.Type;
    PutU16(R, OffGroup, W.Group);
    PutU16(R, OffAltGroups, W.Alt1);
    R.Bytes[OffAttribute2] = W.AllGroups ? 1 : 0;
    PutU16(R, OffReadSecurity, W.ReadSecurity);
    Board.push_back(R);
  }
  return Board;
}

// Keeps the order of the pairs and any repeats, because a flag given twice narrows the selection
// twice. A flag without a value, such as --used, is paired with an empty string.
std::vector<SelectionWord> Words(std::initializer_list<std::pair<const char*, const char*>> L) {
  std::vector<SelectionWord> W;
  for (const auto& P : L) W.push_back(SelectionWord{P.first, P.second});
  return W;
}

}  // namespace

// A pattern has to cover the whole name, so "abc" does not take "abcd". A star may stand for
// nothing: "*a*a*a" takes "aaa" with all three stars empty, but "aa" is one letter short. A
// question mark needs exactly one character, which is why "*?" refuses the empty name.
TEST(GlobMatches, StarsQuestionMarksAndCase) {
  struct Case {
    const char *Pattern, *Name;
    bool Match;
  };
  const Case Cases[] = {
      {"*", "", true},           {"*", "anything", true},     {"", "", true},
      {"", "a", false},          {"abc", "ABC", true},        {"abc", "abcd", false},
      {"a?c", "aXc", true},      {"a?c", "ac", false},        {"*fido*", "FidoNet", true},
      {"*fido*", "Big FIDO x", true}, {"*fido*", "Fid", false}, {"*net", "FidoNet", true},
      {"*net", "Netmail", false}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXcYYb", false},
      {"*a*a*a", "aaa", true},   {"*a*a*a", "aa", false},     {"??", "ab", true},
      {"??", "abc", false},      {"caf\x82*", "CAF\x90 Fido", true},  // e acute in either case
      {"a**b", "ab", true},      {"*?", "", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Pattern) + " ~ " + C.Name);
    EXPECT_EQ(GlobMatches(C.Pattern, C.Name), C.Match);
  }
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  const char* const Cases[][2] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"tab\there", "\"tab\\u0009here\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // UTF-8 goes through
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C[0]);
    EXPECT_EQ(JsonString(C[0]), C[1]);
  }
}

TEST(AreaFilter, SelectionsAgainstASmallBoard) {
  const std::vector<AreaRecord> Board = SmallBoard();
  struct Case {
    std::vector<SelectionWord> Words;
    bool AltGroups;
    const char* Areas;
  };
  // Area 4 is dropped only by what asks for it: its type byte 0 makes it Local, and "*" takes its
  // name too, while --used leaves it out. With alternate groups on, --group 2 takes areas 2 and 3
  // by their own group, 7 by its alternate group 2, and 5 by its all-groups bit. A range may run
  // past the board, so 7-100 gives 7 and 8.
  const Case Cases[] = {
      {{}, false, "1 2 3 4 5 6 7 8"},
      {Words({{"--all", ""}}), false, "1 2 3 4 5 6 7 8"},
      {Words({{"--areas", "2-3,6,8-8"}}), false, "2 3 6 8"},
      {Words({{"--areas", "7-100"}}), false, "7 8"},
      {Words({{"--group", "2"}}), false, "2 3"},
      {Words({{"--group", "2"}}), true, "2 3 5 7"},
      {Words({{"--name", "*fido*"}}), false, "2 3 6 7"},
      {Words({{"--name", "fido*"}}), false, "2 3"},
      {Words({{"--name", "CAF\x90*"}}), false, "6"},
      {Words({{"--name", "*"}}), false, "1 2 3 4 5 6 7 8"},
      {Words({{"--name", "??"}}), false, "8"},
      {Words({{"--type", "echo"}}), false, "2 3 6 8"},
      {Words({{"--type", "Local"}}), false, "1 4 7"},
      {Words({{"--type", "NET"}}), false, "5"},
      {Words({{"--used", ""}}), false, "1 2 3 5 6 7 8"},
      {Words({{"--where", "read_security=10"}}), false, "1 3 6 7"},
      {Words({{"--where", "name=[unused]"}}), false, "4"},
      {Words({{"--where", "READ_Security=20"}}), false, "2 8"},
      {Words({{"--where", "type=echo"}, {"--where", "read_security=20"}}), false, "2 8"},
      {Words({{"--where", "alt_groups=3 0 0"}}), false, "3"},
      {Words({{"--where", "all_groups=yes"}}), false, "5"},
      {Words({{"--where", "area=6"}}), false, "6"},
      {Words({{"--where", "read_security<20"}}), false, "1 3 4 6 7"},
      {Words({{"--where", "read_security>=20"}}), false, "2 5 8"},
      {Words({{"--where", "read_security!=10"}}), false, "2 4 5 8"},
      {Words({{"--where", "area>6"}}), false, "7 8"},
      {Words({{"--where", "area<=2"}, {"--where", "area>1"}}), false, "2"},
      {Words({{"--where", "type!=echo"}}), false, "1 4 5 7"},
      {Words({{"--where", "name~*unused*"}}), false, "4"},
      {Words({{"--where", "name!~[*"}}), false, "1 2 3 5 6 7 8"},
      // Every flag together, and the same flag twice: all must hold.
      {Words({{"--name", "*fido*"}, {"--type", "Echo"}, {"--areas", "1-6"}}), false, "2 3 6"},
      {Words({{"--areas", "1-5"}, {"--areas", "4-8"}}), false, "4 5"},
      {Words({{"--used", ""}, {"--group", "1"}, {"--where", "read_security=10"}}), false, "1 7"},
      {Words({{"--name", "*fido*"}, {"--type", "Local"}, {"--group", "2"}}), true, "7"},
  };
  for (const Case& C : Cases) {
    std::string Trace;
    for (const SelectionWord& W : C.Words) Trace += W.Flag + " " + W.Value + " ";
    SCOPED_TRACE(Trace + (C.AltGroups ? "(alt)" : ""));
    AreaFilter F;
    std::string Why;
    // An assertion, not an expectation: without a filter the loop below would have nothing valid
    // to ask.
    ASSERT_TRUE(MakeAreaFilter(C.Words, C.AltGroups, F, Why)) << Why;
    std::string Got;
    for (size_t I = 0; I < Board.size(); ++I)
      if (FilterTakes(F, int(I) + 1, Board[I])) Got += (Got.empty() ? "" : " ") + std::to_string(I + 1);
    EXPECT_EQ(Got, C.Areas);
  }
}

// Reason is only a part of the message, so wording outside that part may change without failing a
// case.
TEST(AreaFilter, BadValuesAreRefusedWithTheirReason) {
  struct Case {
    const char *Flag, *Value, *Reason;
  };
  // The limit on area numbers does not depend on the board: 1-40000 is refused, though 7-100 is
  // taken for eight areas. A misspelt column close to a real one gets a suggestion, while "colour"
  // gets the plain list of columns. Numbers are held to the width of their column, so 300 is too
  // much for age but would fit read_security.
  const Case Cases[] = {
      {"--areas", "", "--areas takes area numbers"},
      {"--areas", "5-3", "not \"5-3\""},
      {"--areas", "1-5,,9", "--areas takes"},
      {"--areas", "0-4", "--areas takes"},
      {"--areas", "1-40000", "--areas takes"},
      {"--areas", "x", "--areas takes"},
      {"--areas", "3-", "--areas takes"},
      {"--group", "0", "--group takes a group number from 1 to 255, not \"0\""},
      {"--group", "256", "--group takes"},
      {"--group", "two", "--group takes"},
      {"--type", "Fido", "--type takes Local, Net or Echo, not \"Fido\""},
      {"--type", "", "--type takes"},
      {"--where", "read_security", "--where takes COLUMN=VALUE"},
      {"--where", "colour=red", "--where: no column \"colour\"; the columns are area, name,"},
      {"--where", "read_secruity<5", "did you mean read_security? The columns are area,"},
      {"--where", "read_security=", "read_security is a number from 0 to 65535; not \"\""},
      {"--where", "age<300", "age is a number from 0 to 255; not \"300\""},
      {"--where", "name<b", "name is no number; <, <=, > and >= compare numbers"},
      {"--where", "age", "--where takes COLUMN=VALUE (or !=, <, <=, >, >=, ~ for a glob, !~)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Flag) + " " + C.Value);
    AreaFilter F;
    std::string Why;
    EXPECT_FALSE(MakeAreaFilter(Words({{C.Flag, C.Value}}), false, F, Why));
    EXPECT_NE(Why.find(C.Reason), std::string::npos) << Why;
  }
}

// Within one list the highest top counts, so 1-5,9 gives 9. Separate lists must all hold, so 1-50
// with 3-7 gives 7: no area above that can pass both. Without a list the answer is 32767.
TEST(AreaFilter, LastAreaIsTheLowestTopOfItsRanges) {
  struct Case {
    std::vector<SelectionWord> Words;
    int Last;
  };
  const Case Cases[] = {
      {{}, 32767},
      {Words({{"--areas", "1-5,9"}}), 9},
      {Words({{"--areas", "1-50"}, {"--areas", "3-7"}}), 7},
      {Words({{"--used", ""}}), 32767},
  };
  for (const Case& C : Cases) {
    AreaFilter F;
    std::string Why;
    ASSERT_TRUE(MakeAreaFilter(C.Words, false, F, Why));
    EXPECT_EQ(FilterLastArea(F), C.Last);
  }
}

class ListSelectTest : public OperationTest {
 protected:
  // Fresh runs before each listing, so a test can call List several times and compare the
  // transcript of the last one alone. The board is written before the call and has to survive
  // Fresh. Csv is set opposite to Json, so exactly one of the two forms is asked for.
  void List(bool Json, std::vector<SelectionWord> W) {
    Fresh();
    Params.Json = Json;
    Params.Csv = !Json;
    Params.Selections = std::move(W);
    ListAreas(Params, 0, 0, -1);
  }
};

TEST_F(ListSelectTest, JsonHoldsEveryColumnWithItsForm) {
  std::vector<AreaRecord> Board = SmallBoard();
  PutName(Board[0], "Say \"hi\" \\ there");
  PutU16(Board[0], OffAltGroups + 2, 7);
  // 300 does not fit in one byte, so this slot shows that alternate groups are read as 16-bit
  // words. The first slot stays 0 and is still listed, giving [0,7,300].
  PutU16(Board[0], OffAltGroups + 4, 300);
  WriteBoard(Board);
  // Two areas that are not neighbours show the separator: the comma opens the second line instead
  // of ending the first. Area 4 shows that an unused area is listed with all its columns.
  List(true, Words({{"--areas", "1,4"}}));
  EXPECT_EQ(Transcript,
            "[\n"
            "{\"area\":1,\"name\":\"Say \\\"hi\\\" \\\\ there\",\"type\":\"Local\","
            "\"status\":\"Pvt/Pub\",\"group\":1,\"age\":0,\"read_security\":10,"
            "\"write_security\":0,\"sysop_security\":0,\"days_kill\":0,\"recv_kill\":0,"
            "\"message_limit\":0,\"read_flags\":\"--------.--------.--------.--------\","
            "\"write_flags\":\"--------.--------.--------.--------\","
            "\"sysop_flags\":\"--------.--------.--------.--------\",\"toggles\":\"-\","
            "\"alt_groups\":[0,7,300],\"all_groups\":false}\n"
            ",{\"area\":4,\"name\":\"[Unused]\",\"type\":\"Local\","
            "\"status\":\"Pvt/Pub\",\"group\":0,\"age\":0,\"read_security\":0,"
            "\"write_security\":0,\"sysop_security\":0,\"days_kill\":0,\"recv_kill\":0,"
            "\"message_limit\":0,\"read_flags\":\"--------.--------.--------.--------\","
            "\"write_flags\":\"--------.--------.--------.--------\","
            "\"sysop_flags\":\"--------.--------.--------.--------\",\"toggles\":\"-\","
            "\"alt_groups\":[0,0,0],\"all_groups\":false}\n"
            "]\n");
  EXPECT_FALSE(Params.Refused);
}

TEST_F(ListSelectTest, SelectionsNarrowTheCsvAndTheJson) {
  WriteBoard(SmallBoard());
  // Area 7 matches the name but is Local, so only 2, 3 and 6 remain.
  List(false, Words({{"--name", "*fido*"}, {"--type", "echo"}}));
  EXPECT_EQ(CsvAreaNumbers(Transcript), "2 3 6");
  List(true, Words({{"--where", "all_groups=yes"}}));
  EXPECT_NE(Transcript.find("{\"area\":5,"), std::string::npos);
  EXPECT_NE(Transcript.find("\"all_groups\":true}"), std::string::npos);
  EXPECT_EQ(Transcript.find("\"area\":1,"), std::string::npos);
  // Nothing selected: an empty array.
  List(true, Words({{"--name", "nothing like it"}}));
  // The brackets are written even with no area between them, and an empty result does not count as
  // a refusal.
  EXPECT_EQ(Transcript, "[\n]\n");
  EXPECT_FALSE(Params.Refused);
}

// The first word is good and the second bad. The transcript must equal the failure line exactly,
// so the words have to be judged before a CSV heading or the opening bracket is written.
TEST_F(ListSelectTest, ABadSelectionGivesTheFailureLineAndNoListing) {
  WriteBoard(SmallBoard());
  for (bool Json : {false, true}) {
    List(Json, Words({{"--used", ""}, {"--type", "Fido"}}));
    EXPECT_EQ(Transcript, FailureLine);
    EXPECT_TRUE(Params.Refused);
  }
}
