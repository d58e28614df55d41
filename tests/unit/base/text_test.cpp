/*
 * Checks the text routines on their own, with no board or screen: number parsing, upper-casing
 * with a closing backslash, dropping a last character, and turning numbers back into text. Inputs
 * pass through MakeText and results are mostly read back through View, so the 255-character limit
 * of a Text shapes several expectations.
 */
#include "testutil.h"

TEST(TextToNumber, FormsAndErrorPositions) {
  struct Case {
    const char* In;
    int32_t Value;
    // 0 when the whole text converts, else the 1-based place where parsing stopped, which is
    // length + 1 when the text ran out: "12 " gives 3, while "2147483648" gives 11 because its
    // range fails only after the tenth digit.
    int ErrorPos;
  };
  const Case Cases[] = {
      {"", 0, 1},           {"12", 12, 0},          {"  12", 12, 0},
      {"12 ", 0, 3},        {"1a", 0, 2},           {"-5", -5, 0},
      {"+", 0, 2},          {"$1F", 31, 0},         {"   ", 0, 4},
      {"+7", 7, 0},         {"x", 0, 1},            {"-", 0, 2},
      {"$", 0, 2},          {"-$", 0, 3},           {"$g", 0, 2},
      {"$FFFFFFFF", -1, 0}, {"$ffffffff", -1, 0},   {"$100000000", 0, 10},
      {"2147483647", 2147483647, 0},                {"2147483648", 0, 11},
      {"-2147483648", -2147483647 - 1, 0},          {"-2147483649", 0, 12},
      {"9999999999", 0, 10}, {"0000000000012", 12, 0}, {"\t1", 0, 1},
      {"65537", 65537, 0},  {"- 5", 0, 2},          {"$-1", 0, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    // No case expects -1, so a call that leaves the position unset fails.
    int ErrorPos = -1;
    EXPECT_EQ(TextToNumber(MakeText(C.In), ErrorPos), C.Value);
    EXPECT_EQ(ErrorPos, C.ErrorPos);
  }
}

TEST(TextRoutines, UpperWithSlashAndDropLastChar) {
  struct Case {
    const char* In;
    const char* Upper;
  };
  const Case Cases[] = {{"", "\\"},           {"on", "ON\\"},        {"ON\\", "ON\\"},
                        {"menu", "MENU\\"},   {"c:\\ra", "C:\\RA\\"}, {"GROUP\\\\", "GROUP\\\\"},
                        {"\x84x", "\x84X\\"}, {"-group", "-GROUP\\"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    Text T = MakeText(C.In);
    UpperWithSlash(T);
    EXPECT_EQ(View(T), C.Upper);
  }
  Text Full = MakeText(std::string(300, 'a'));
  EXPECT_EQ(Full.Len, 255);
  UpperWithSlash(Full);
  EXPECT_EQ(View(Full), std::string(255, 'A'));  // no room for the backslash

  EXPECT_EQ(View(DropLastChar(MakeText("ON\\"))), "ON");
  EXPECT_EQ(View(DropLastChar(MakeText("A"))), "");
  EXPECT_EQ(View(DropLastChar(MakeText(""))), "");
}

TEST(TextRoutines, NumberToTextAndJoining) {
  EXPECT_EQ(View(NumberToText(-1)), "-1");
  EXPECT_EQ(View(NumberToText(0)), "0");
  EXPECT_EQ(View(NumberToText(-32768)), "-32768");
  EXPECT_EQ(View(NumberToText(65535)), "65535");
  // Only five places are left, so the append keeps "01234" and drops the rest.
  Text T = MakeText(std::string(250, 'x'));
  AppendText(T, "0123456789");
  EXPECT_EQ(T.Len, 255);
  EXPECT_EQ(View(T).substr(250), "01234");
}

// The digits of every width, and the edges where the width changes, against
// the standard library's own.
TEST(TextRoutines, PutDecimalWritesWhatToStringWrites) {
  std::vector<unsigned> Values = {4294967295u, 1000000u, 123456789u};
  for (unsigned V = 0; V <= 100001; ++V) Values.push_back(V);
  for (unsigned V : Values) {
    char Buf[16];
    // The text is bounded by the returned end, not by a terminator.
    char* End = PutDecimal(Buf, V);
    ASSERT_EQ(std::string(Buf, End), std::to_string(V));
  }
}
