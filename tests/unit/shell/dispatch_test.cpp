#include "testutil.h"

namespace {

class Dispatch : public PlainRun {};

uint16_t CodeOf(const char* Keyword) {
  ParameterBlock P;
  ResetParameterBlock(P);
  P.OptionText = MakeText(Keyword);
  UpperWithSlash(P.OptionText);
  P.OptionCode = 0;
  P.MenuPosition = 1;
  ParseOption(P);
  return P.OptionCode;
}

// A command line as main receives it, the program's name first.
std::vector<char*> ArgvOf(const std::vector<const char*>& Args) {
  std::vector<char*> Argv{const_cast<char*>("karvelox")};
  for (const char* A : Args) Argv.push_back(const_cast<char*>(A));
  return Argv;
}

// The command line split as the program splits it, the parameter block
// reset first; what SplitCommandLine answers.
bool SplitAs(const std::vector<const char*>& Args, CommandWords& L) {
  std::vector<char*> Argv = ArgvOf(Args);
  ResetParameterBlock(Params);
  return SplitCommandLine(int(Argv.size()), Argv.data(), L, Params);
}

// Words joined by "|", and the selection flags taken as "flag=value" so.
std::string Joined(const std::vector<std::string>& Words) {
  std::string Got;
  for (const std::string& W : Words) Got += (Got.empty() ? "" : "|") + W;
  return Got;
}

std::string SelectionsTaken() {
  std::vector<std::string> Words;
  for (const SelectionWord& W : Params.Selections) Words.push_back(W.Flag + "=" + W.Value);
  return Joined(Words);
}

std::string Joined(const std::vector<const char*>& Args) {
  std::string Trace;
  for (const char* A : Args) Trace += std::string(A) + "|";
  return Trace;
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
  // Flags, in this order: h help, v version, n dry run, c CSV, a alternate
  // groups.
  struct Case {
    std::vector<const char*> Args;
    std::vector<std::string> Words;
    const char* Flags;
    const char* UnknownFlag;  // empty: accepted
  };
  const Case Cases[] = {
      {{"READSEC", "1", "50", "0", "20"}, {"READSEC", "1", "50", "0", "20"}, "", ""},
      {{"READSEC 1\t50", " 0  20 "}, {"READSEC", "1", "50", "0", "20"}, "", ""},
      {{"a", "1", "2", "3", "4", "5", "6", "7"}, {"a", "1", "2", "3", "4", "5"}, "", ""},
      {{"\xC3\xA4"}, {"\x84"}, "", ""},
      // Before the keyword, after it, among the parameters, after the sixth.
      {{"-n", "AGE", "-1"}, {"AGE", "-1"}, "n", ""},
      {{"--dry-run", "", "AGE"}, {"AGE"}, "n", ""},
      {{"WRITESEC", "1", "3", "0", "77", "--dry-run"}, {"WRITESEC", "1", "3", "0", "77"}, "n", ""},
      {{"READFLAGS", "1", "2", "0", "A1", "ON", "-n"}, {"READFLAGS", "1", "2", "0", "A1", "ON"},
       "n", ""},
      {{"READSEC", "1", "-n", "2", "0", "5"}, {"READSEC", "1", "2", "0", "5"}, "n", ""},
      {{"READSEC 1 2 --alt-groups 0 5"}, {"READSEC", "1", "2", "0", "5"}, "a", ""},
      {{"a", "1", "2", "3", "4", "5", "6", "7", "-n"}, {"a", "1", "2", "3", "4", "5"}, "n", ""},
      {{"LIST", "--csv"}, {"LIST"}, "c", ""},
      {{"--csv", "--alt-groups", "LIST", "1", "40", "5"}, {"LIST", "1", "40", "5"}, "ca", ""},
      {{"UNDO", "-n"}, {"UNDO"}, "n", ""},
      {{"READSEC", "--help"}, {"READSEC"}, "h", ""},
      {{"-h"}, {}, "h", ""},
      {{"AGE", "1", "--version"}, {"AGE", "1"}, "v", ""},
      // Negative numbers stay parameters; so does a "-" word after the keyword.
      {{"GROUP", "-5", "-$14", "-0", "-$FF"}, {"GROUP", "-5", "-$14", "-0", "-$FF"}, "", ""},
      {{"-5", "AGE"}, {"-5", "AGE"}, "", ""},
      {{"READFLAGS", "1", "2", "0", "-x", "-"}, {"READFLAGS", "1", "2", "0", "-x", "-"}, "", ""},
      // Unknown flags: any "--" word, a "-" word before the keyword.
      {{"-x", "AGE"}, {"AGE"}, "", "-x"},
      {{"-GROUP", "1", "2"}, {"1", "2"}, "", "-GROUP"},
      {{"-", "AGE"}, {"AGE"}, "", "-"},
      {{"-5x", "AGE"}, {"AGE"}, "", "-5x"},
      {{"--bogus", "READSEC"}, {"READSEC"}, "", "--bogus"},
      {{"READSEC", "1", "--bogus", "2"}, {"READSEC", "1", "2"}, "", "--bogus"},
      {{"READSEC", "--", "--n"}, {"READSEC"}, "", "--"},
      {{"READSEC", "--DRY-RUN", "-N"}, {"READSEC", "-N"}, "", "--DRY-RUN"},
      {{"-n", "--bogus", "AGE", "--help"}, {"AGE"}, "hn", "--bogus"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Joined(C.Args));
    CommandWords L;
    L.Count = 99;  // every field is set by the split
    EXPECT_EQ(SplitAs(C.Args, L), *C.UnknownFlag == 0);
    EXPECT_EQ(L.UnknownFlag, C.UnknownFlag);
    ASSERT_EQ(L.Count, int(C.Words.size()));
    for (int I = 0; I < L.Count; ++I) EXPECT_EQ(L.Words[I], C.Words[size_t(I)]);
    std::string Flags;
    if (L.WantHelp) Flags += 'h';
    if (L.WantVersion) Flags += 'v';
    if (Params.DryRun) Flags += 'n';
    if (Params.Csv) Flags += 'c';
    if (Params.AltGroups) Flags += 'a';
    EXPECT_EQ(Flags, C.Flags);
  }
}

TEST_F(Dispatch, NearestKeyword) {
  struct Case {
    const char* Typed;
    const char* Nearest;  // empty: none near
  };
  const Case Cases[] = {
      {"READSECC", "READSEC"},      {"readsecc", "READSEC"},   {"REDSEC", "READSEC"},
      {"READSCE", "READSEC"},       {"RAEDSEC", "READSEC"},    {"READSE", "READSEC"},
      {"GROUP\\\\", "GROUP"},       {"Group\\x", "GROUP"},     {"AG", "AGE"},
      {"AGEE", "AGE"},              {"LSIT", "LIST"},          {"UNOD", "UNDO"},
      {"MENUE", "MENU"},            {"MNEU", "MENU"},          {"ALLFLAG", "ALLFLAGS"},
      {"MESSAGETYP", "MESSAGETYPE"}, {"MESSAGESTA", "MESSAGESTAT"},
      {"WRTIESEC", "WRITESEC"},     {"SYSOPFLAGZ", "SYSOPFLAGS"}, {"HANDEL", "HANDLES"},
      // Too far: nothing is offered rather than a wrong guess.
      {"X", ""},     {"H", ""},     {"HELP", ""},  {"READ", ""},  {"MESSAGE", ""},
      {"AB", ""},    {"LISTING", ""}, {"", ""},    {"\\", ""},    {"-5", ""},
      {"ECHO", ""},  {"READSECXYZ", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Typed);
    EXPECT_EQ(NearestKeyword(C.Typed), C.Nearest);
  }
  // Every keyword of the table is its own nearest (as typed in lower case
  // and with one letter too many) and is known to KeywordCode.
  for (uint16_t Code = 2; Code <= 41; ++Code) {
    const std::string Word(KeywordOf(Code));
    if (Word.empty()) continue;
    SCOPED_TRACE(Word);
    Text Compared = MakeText(Word);
    UpperWithSlash(Compared);
    EXPECT_EQ(KeywordCode(Compared), Code);
    EXPECT_EQ(NearestKeyword(Word + "Q"), Word);
  }
  EXPECT_EQ(KeywordCode(MakeText("MENU\\")), 0);
}

TEST_F(Dispatch, NearestFlagAndColumn) {
  const char* const Flags[][2] = {
      {"--dryrun", "--dry-run"}, {"--area", "--areas"},  {"--cvs", "--csv"},
      {"--jsno", "--json"},      {"--colums", "--columns"}, {"--alt-group", "--alt-groups"},
      {"--wher", "--where"},     {"--all", "--all"},     {"--encodng", "--encoding"},
      {"--bogus", ""},           {"-x", ""},             {"--", ""},
  };
  for (const auto& F : Flags) {
    SCOPED_TRACE(F[0]);
    EXPECT_EQ(NearestFlag(F[0]), F[1]);
  }
  const char* const Columns[][2] = {
      {"read_secruity", "read_security"}, {"readsecurity", "read_security"},
      {"toggle", "toggles"},               {"AGE", "age"},
      {"nmae", "name"},                    {"alt_group", "alt_groups"},
      {"colour", ""},                      {"x", ""},
  };
  for (const auto& C : Columns) {
    SCOPED_TRACE(C[0]);
    EXPECT_EQ(NearestColumnName(C[0]), C[1]);
  }
}

TEST_F(Dispatch, SelectionFlagsTakeTheirValue) {
  struct Case {
    std::vector<const char*> Args;
    std::vector<const char*> Words;
    const char* Selections;  // flag=value, joined by "|"
    const char* Missing;     // the flag left without a value
  };
  const Case Cases[] = {
      // A value that is the next argument is taken whole, blanks and all.
      {{"LIST", "--name", "*Sysop Chat*"}, {"LIST"}, "--name=*Sysop Chat*", ""},
      {{"--areas", "1-5,9", "LIST", "1", "40"}, {"LIST", "1", "40"}, "--areas=1-5,9", ""},
      // Inside one argument, the next word.
      {{"LIST --type Echo 3"}, {"LIST", "3"}, "--type=Echo", ""},
      {{"LIST", "--where", "name=A B", "--where", "age=18", "--used"}, {"LIST"},
       "--where=name=A B|--where=age=18|--used=", ""},
      // A value that looks like a flag or a number is still the value.
      {{"LIST", "--name", "--csv", "--group", "-5"}, {"LIST"}, "--name=--csv|--group=-5", ""},
      {{"LIST", "--all", "7"}, {"LIST", "7"}, "--all=", ""},
      {{"LIST", "--name"}, {"LIST"}, "--name=", "--name"},
      // UTF-8 values become code page 437 (e acute is 0x82).
      {{"LIST", "--name", "Caf\xC3\xA9"}, {"LIST"}, "--name=Caf\x82", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Joined(C.Args));
    CommandWords L;
    EXPECT_EQ(SplitAs(C.Args, L), *C.Missing == 0);
    EXPECT_EQ(L.FlagWithoutValue, C.Missing);
    ASSERT_EQ(L.Count, int(C.Words.size()));
    for (int I = 0; I < L.Count; ++I) EXPECT_EQ(L.Words[I], C.Words[size_t(I)]);
    EXPECT_EQ(SelectionsTaken(), C.Selections);
  }
}

TEST_F(Dispatch, ApplyTakesItsFileWholeAndAsGiven) {
  EXPECT_EQ(CodeOf("apply"), OptApply);
  EXPECT_EQ(CodeOf("APPLY\\"), OptApply);
  struct Case {
    std::vector<const char*> Args;
    const char* ApplyWords;  // joined by "|"
    bool DryRun;
  };
  const Case Cases[] = {
      {{"APPLY", "areas.csv"}, "areas.csv", false},
      {{"-n", "apply", "my areas.csv"}, "my areas.csv", true},
      // a file name stays UTF-8, as the system names it
      {{"APPLY", "caf\xC3\xA9.csv", "--dry-run"}, "caf\xC3\xA9.csv", true},
      {{"APPLY", "a.csv", "b.csv"}, "a.csv|b.csv", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Joined(C.Args));
    CommandWords L;
    EXPECT_TRUE(SplitAs(C.Args, L));
    ASSERT_EQ(L.Count, 1);
    EXPECT_EQ(Joined(Params.ApplyWords), C.ApplyWords);
    EXPECT_TRUE(Params.SetWords.empty());
    EXPECT_EQ(Params.DryRun, C.DryRun);
  }
}

TEST_F(Dispatch, SetTakesEachArgumentWhole) {
  EXPECT_EQ(CodeOf("set"), OptSet);
  EXPECT_EQ(CodeOf("SET\\"), OptSet);
  struct Case {
    std::vector<const char*> Args;
    const char* SetWords;    // joined by "|"
    const char* Selections;  // flag=value, joined by "|"
    const char* Missing;     // the flag left without a value
    bool DryRun;
  };
  const Case Cases[] = {
      {{"SET", "--all", "name=New name here", "age=5"}, "name=New name here|age=5", "--all=", "",
       false},
      {{"-n", "set", "--name", "*A B*", "read_flags.A7=X"}, "read_flags.A7=X", "--name=*A B*", "",
       true},
      {{"SET", "--areas", "15-21", "--from", "14", "name=X Y"}, "--from|14|name=X Y",
       "--areas=15-21", "", false},
      // The flags still count wherever they stand.
      {{"SET", "age=1", "--dry-run", "--type", "Echo"}, "age=1", "--type=Echo", "", true},
      {{"SET", "--all", "--from"}, "--from|", "--all=", "--from", false},
      // UTF-8 becomes code page 437 (e acute is 0x82).
      {{"SET", "--all", "name=Caf\xC3\xA9 au lait"}, "name=Caf\xC3\xA9 au lait", "--all=", "",
       false},
      // Before SET the words are still split: the keyword ends its argument's splitting
      // only for the arguments after it.
      {{"SET --all", "age=1 2"}, "age=1 2", "--all=", "", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Joined(C.Args));
    CommandWords L;
    EXPECT_EQ(SplitAs(C.Args, L), *C.Missing == 0);
    EXPECT_EQ(L.FlagWithoutValue, C.Missing);
    ASSERT_EQ(L.Count, 1);
    EXPECT_EQ(Joined(Params.SetWords), C.SetWords);
    EXPECT_EQ(SelectionsTaken(), C.Selections);
    EXPECT_EQ(Params.DryRun, C.DryRun);
  }
}
