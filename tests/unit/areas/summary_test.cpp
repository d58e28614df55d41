#include <gtest/gtest.h>

#include "opfixture.h"

namespace {

class CompletionSummary : public OperationTest {};

// The closing line of each option family, with and without a group: the
// group's phrase stands where that family's wording puts it, and the count
// counts the areas of the group (the pattern board's groups: 2 3 1 2 3 1).
TEST_F(CompletionSummary, EachFamilyNamesItsGroup) {
  struct Case {
    std::vector<const char*> Words;
    const char* Typed;
    int Count;
    const char* Summary;
  };
  const Case Cases[] = {
      {{"AGE", "1", "6", "3", "21"}, "", 2,
       "Message Areas 1 through 6 in Group # 3 has  set to age of : 21\n"},
      {{"AGE", "1", "6", "0", "21"}, "", 6, "Message Areas 1 through 6 set to age of : 21\n"},
      {{"READFLAGS", "1", "6", "2", "A1", "ON"}, "", 2,
       "Message Areas 1 through 6 in Group # 2,  has Read Flag A1 changed to ON\n"},
      {{"READFLAGS", "1", "6", "0", "A1", "ON"}, "", 6,
       "Message Areas 1 through 6 has Read Flag A1 changed to ON\n"},
      // a typed -1: the groups whose low byte is 255, none here
      {{"READFLAGS", "1", "6", "", "A1", "ON"}, "-1\n", 0,
       "Message Areas 1 through 6 has Read Flag A1 changed to ON\n"},
      {{"MESSAGETYPE", "1", "6", "3", "2"}, "", 2,
       "Message Areas 1 through 6 in Group # 3 is set to Net Mail\n"},
      {{"MESSAGETYPE", "1", "6", "0", "2"}, "", 6, "Message Areas 1 through 6 is set to Net Mail\n"},
      {{"MESSAGESTAT", "1", "6", "1", "2"}, "", 2,
       "Message Areas 1 through 6 in Group # 1 is set to Private Status!\n"},
      {{"MESSAGESTAT", "1", "6", "0", "2"}, "", 6,
       "Message Areas 1 through 6 is set to Private Status!\n"},
      {{"COMBINED", "1", "6", "2", "yes"}, "", 2,
       "Message Areas 1 through 6 in Group # 2 has  Combined set to YES\n"},
      {{"COMBINED", "1", "6", "0", "yes"}, "", 6, "Message Areas 1 through 6 Combined set to YES\n"},
      {{"HANDLES", "1", "6", "3"}, "", 2,
       "Message Areas 1 through 6 in Group # 3 has  are set to Handles Only!\n"},
      {{"REALNAMES", "1", "6", "0"}, "", 6, "Message Areas 1 through 6 are set to Real Names ONLY!\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Summary);
    Fresh();
    WriteFilledBoard(6, 0x00);
    RunWords(C.Words, false, C.Typed);
    // the numeric family writes no empty line between the two
    const size_t Counted = Transcript.find(std::to_string(C.Count) + " Message Areas Changed!\n");
    ASSERT_NE(Counted, std::string::npos) << Transcript;
    const size_t Said = Transcript.find(C.Summary, Counted);
    EXPECT_NE(Said, std::string::npos) << Transcript;
    EXPECT_LE(Said, Counted + 26) << Transcript;  // on the next line or the one after
  }
}

}  // namespace
