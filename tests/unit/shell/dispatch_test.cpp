#include "testutil.h"

namespace {

class Dispatch : public PlainRun {};

uint16_t CodeOf(const char* Keyword) {
  Text Option = MakeText(Keyword);
  UpperWithSlash(Option);
  uint16_t Code = 0;
  bool Pause = false;
  Text A{}, B{}, C{}, D{}, E{};
  ParseOption(Option, Code, Pause, A, B, C, D, E);
  return Code;
}

}  // namespace

TEST_F(Dispatch, KeywordTable) {
  struct Case {
    const char* Keyword;
    uint16_t Code;
  };
  const Case Cases[] = {
      {"?", 1},          {"group", 2},       {"GROUP", 2},        {"Group\\", 2},
      {"GROUP\\\\", 0},  {"-GROUP", 0},      {"age", 3},          {"READSEC", 4},
      {"writesec", 5},   {"SYSOPSEC", 6},    {"DAYSKILL", 7},     {"RECVKILL", 8},
      {"COUNTKILL", 9},  {"READFLAGS", 10},  {"WRITEFLAGS", 11},  {"SYSOPFLAGS", 12},
      {"ALLFLAGS", 13},  {"MESSAGETYPE", 14}, {"MESSAGESTAT", 15}, {"ECHOINFO", 16},
      {"COMBINED", 17},  {"FILEATTACH", 18}, {"ALLOWDELS", 19},   {"REALNAMES", 20},
      {"PICKALIAS", 21}, {"HANDLES", 22},    {"READ", 0},         {"READSECX", 0},
      {"list", 40},      {"Undo\\", 41},     {"LISTS", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Keyword);
    EXPECT_EQ(CodeOf(C.Keyword), C.Code);
  }
}

TEST_F(Dispatch, AreaAndGroupTexts) {
  struct Case {
    const char *First, *Group;
    int16_t FirstArea, GroupNumber;
  };
  const Case Cases[] = {
      {" 7", "0", 7, 0},   {"+7", "3", 7, 3},       {"7x", "x", 0, -1},     {"x", "0x", 0, -1},
      {"", "", 0, -1},     {"65537", "65535", 0, -1}, {"32767", "-1", 32767, -1},
      {"-32768", "-32768", -32768, -32768},         {"$10", "$FF", 16, 255},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.First) + "|" + C.Group);
    Params.FirstAreaText = MakeText(C.First);
    Params.GroupText = MakeText(C.Group);
    ConvertAreaTexts(Params);
    EXPECT_EQ(Params.FirstArea, C.FirstArea);
    EXPECT_EQ(Params.GroupNumber, C.GroupNumber);
  }
}

TEST_F(Dispatch, CommandLineWordsAndFlags) {
  struct Case {
    std::vector<const char*> Args;
    std::vector<std::string> Words;
    bool FlagsOk, DryRun;
  };
  const Case Cases[] = {
      {{"READSEC", "1", "50", "0", "20"}, {"READSEC", "1", "50", "0", "20"}, true, false},
      {{"READSEC 1\t50", " 0  20 "}, {"READSEC", "1", "50", "0", "20"}, true, false},
      {{"a", "1", "2", "3", "4", "5", "6", "7"}, {"a", "1", "2", "3", "4", "5"}, true, false},
      {{"-n", "AGE", "-1"}, {"AGE", "-1"}, true, true},
      {{"--dry-run", "", "AGE"}, {"AGE"}, true, true},
      {{"-x", "AGE"}, {"AGE"}, false, false},
      {{"\xC3\xA4"}, {"\x84"}, true, false},
  };
  for (const Case& C : Cases) {
    std::vector<char*> Argv{const_cast<char*>("karvelox")};
    for (const char* A : C.Args) Argv.push_back(const_cast<char*>(A));
    SCOPED_TRACE(C.Args[0]);
    ResetParameterBlock(Params);
    std::string Words[7];
    int Count = 0;
    bool Help = false, Version = false;
    EXPECT_EQ(SplitCommandLine(int(Argv.size()), Argv.data(), Words, Count, Help, Version, Params),
              C.FlagsOk);
    ASSERT_EQ(Count, int(C.Words.size()));
    for (int I = 0; I < Count; ++I) EXPECT_EQ(Words[I], C.Words[size_t(I)]);
    EXPECT_EQ(Params.DryRun, C.DryRun);
  }
}
