/*
 * Runs ChangeNumericSetting on small MESSAGES.RA files in a scratch directory, then checks the
 * transcript, the parameter block and the bytes left on disk. A test puts the board file in place
 * first and then calls Run, which takes the texts through conversion into the change pass. Answers
 * to prompts have to be queued with Type before Run. The fixture's transcript keeps growing from
 * run to run, so tests clear it where text from an earlier run could satisfy or spoil a later
 * search.
 */
#include "testutil.h"

namespace {

class NumericSetting : public ScratchBoard {
 protected:
  // Runs one numeric operation the way the dispatch loop does.
  void Run(int Kind, const char* First, const char* Last, const char* Group, const char* Value) {
    // ConvertAreaTexts fills the numbers passed to the change call, so the texts must be set
    // before it. The value goes on as text because its range depends on the kind: 0 to 255 for 2,
    // 6 and 7, -32768 to 65535 for the rest.
    Params.FirstAreaText = MakeText(First);
    Params.LastAreaText = MakeText(Last);
    Params.GroupText = MakeText(Group);
    Params.ValueText = MakeText(Value);
    ConvertAreaTexts(Params);
    ChangeNumericSetting(Params, Params.FirstArea, Params.LastArea, Params.GroupNumber, Params.ValueText,
                         Kind);
  }
};

// Where a kind's value sits in the 224-byte record. Wide means a 16-bit word with the low byte
// first; otherwise it is a single byte.
struct Field {
  int Kind;
  int Offset;
  bool Wide;
};
// The rows stay in kind order from 1, because a later test looks a kind up as Fields[Kind - 1].
const Field Fields[] = {{1, OffGroup, true},         {2, OffAge, false},
                        {3, OffReadSecurity, true},  {4, OffWriteSecurity, true},
                        {5, OffSysopSecurity, true}, {6, OffDaysKill, false},
                        {7, OffRecvKill, false},     {8, OffCountKill, true}};

}  // namespace

TEST_F(NumericSetting, ReadSecurityTranscript) {
  WriteRecords(3);
  // The last area lies past the end of the three-record file: the pass stops at area 3 and counts
  // 3, while heading and summary still repeat the 50 that was asked for.
  Run(3, "1", "50", "0", "20");
  EXPECT_EQ(Transcript,
            "Changing Message Areas Read Security\n"
            "\n"
            "First Message Base  : 1\n"
            "Last Message Base   : 50\n"
            "Group Number        : ALL GROUPS\n"
            "READ security of : 20\n"
            "\n"
            "Changing Area # 1 : Area 1\n"
            "Changing Area # 2 : Area 2\n"
            "Changing Area # 3 : Area 3\n"
            "\n"
            "*****  Completed  ***** \n"
            "\n"
            "3 Message Areas Changed!\n"
            "Message Areas 1 through 50 set to READ security of : 20\n"
            "\n\n\n\n");
  EXPECT_FALSE(Params.Refused);
}

TEST_F(NumericSetting, EachKindWritesOnlyItsField) {
  for (const Field& F : Fields) {
    SCOPED_TRACE(F.Kind);
    // The board is written anew for each kind, so a byte set by the previous kind cannot hide a
    // stray write.
    std::vector<AreaRecord> Before = WriteRecords(4);
    Run(F.Kind, "2", "3", "0", "200");
    std::vector<AreaRecord> After = ReadRecords();
    ASSERT_EQ(After.size(), 4u);
    for (int N = 0; N < 4; ++N) {
      // The expectation is the old record with one field altered, so comparing all 224 bytes also
      // catches a word stored into a one-byte field. For a wide field 200 is the byte pair 200, 0,
      // and the high byte must be cleared whatever the pattern held there.
      AreaRecord Expected = Before[size_t(N)];
      if (N == 1 || N == 2) {
        Expected.Bytes[F.Offset] = 200;
        if (F.Wide) Expected.Bytes[F.Offset + 1] = 0;
      }
      EXPECT_EQ(0, std::memcmp(Expected.Bytes, After[size_t(N)].Bytes, 224)) << "area " << N + 1;
    }
    EXPECT_EQ(ReadFile("messages.old"), RecordBytes(Before));
    EXPECT_FALSE(Exists("messtemp.ra"));
  }
}

TEST_F(NumericSetting, ValuesThatFitAndValuesThatDoNot) {
  // Why: the reason on standard error after "karvelox: ", empty when taken.
  struct Case {
    int Kind;
    const char* Value;
    // The field read back as unsigned: "-1" is stored as 65535 and "-32768" as 32768. Refused rows
    // carry a 0 that is not compared.
    uint16_t Stored;
    const char* Why;
  };
  // A leading blank is accepted, a trailing one is not, and $ starts a hexadecimal number ($14 is
  // 16 + 4 = 20). A readable number outside the range gets "not 70000", but 9999999999, too large
  // for 32 bits, is reported as no number at all. The byte \x82 is é in code page 437 and appears
  // in the message as UTF-8.
  const Case Cases[] = {
      {3, " 20", 20, ""},
      {3, "20 ", 0, "READSEC takes -32768 to 65535; 20  is not a number"},
      {3, "x", 0, "READSEC takes -32768 to 65535; x is not a number"},
      {3, "", 0, "READSEC takes -32768 to 65535; no value was given"},
      {8, "-1", 65535, ""},
      {8, "$14", 20, ""},
      {8, "70000", 0, "COUNTKILL takes -32768 to 65535, not 70000"},
      {8, "65535", 65535, ""},
      {8, "65536", 0, "COUNTKILL takes -32768 to 65535, not 65536"},
      {1, "-32768", 32768, ""},
      {1, "-32769", 0, "GROUP takes -32768 to 65535, not -32769"},
      {2, "255", 255, ""},
      {2, "256", 0, "AGE takes 0 to 255, not 256"},
      {2, "300", 0, "AGE takes 0 to 255, not 300"},
      {2, "-1", 0, "AGE takes 0 to 255, not -1"},
      {2, "$1FF", 0, "AGE takes 0 to 255, not $1FF"},
      {2, "\x82", 0, "AGE takes 0 to 255; \xC3\xA9 is not a number"},
      {4, "9999999999", 0, "WRITESEC takes -32768 to 65535; 9999999999 is not a number"},
      {5, "1e3", 0, "SYSOPSEC takes -32768 to 65535; 1e3 is not a number"},
      {6, "0", 0, ""},
      {6, "256", 0, "DAYSKILL takes 0 to 255, not 256"},
      {7, "$FF", 255, ""},
      {7, "-", 0, "RECVKILL takes 0 to 255; - is not a number"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " '" + C.Value + "'");
    // All rows share one fixture, so the transcript, the Refused flag and the backup of the row
    // before must go. A leftover messages.old would fail the next refused row.
    Transcript.clear();
    Params.Refused = false;
    const std::vector<AreaRecord> Before = WriteRecords(2);
    unlink(Path("messages.old").c_str());
    Type("");
    const std::string Err = StandardErrorOf([&] { Run(C.Kind, "1", "2", "0", C.Value); });
    const Field& F = Fields[C.Kind - 1];
    if (*C.Why == 0) {
      EXPECT_EQ(Err, "");
      AreaRecord R = ReadRecords()[0];
      // A narrow field is read as one byte, since a word read would mix in its neighbour.
      EXPECT_EQ(F.Wide ? GetU16(R, F.Offset) : R.Bytes[F.Offset], C.Stored);
      EXPECT_NE(Transcript.find(" set to "), std::string::npos);
      // The summary shows the stored number, not the typed text: "$14" ends as 20 and "-1" as
      // 65535.
      EXPECT_NE(Transcript.find(std::to_string(C.Stored) + "\n\n\n\n\n"), std::string::npos);
    } else {
      EXPECT_EQ(Err, "karvelox: " + std::string(C.Why) + "\n");
      EXPECT_TRUE(Params.Refused);
      // A refused value prints the same line as a missing board file; the actual reason goes to
      // standard error.
      EXPECT_NE(Transcript.find("\nMESSAGES.RA not found!! Please check your RA environment "
                                "setting!!\n"),
                std::string::npos);
      EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Before));
      EXPECT_FALSE(Exists("messages.old"));
      EXPECT_FALSE(Exists("messtemp.ra"));
    }
  }
}

TEST_F(NumericSetting, GroupFilterAndGroupPhrase) {
  std::vector<AreaRecord> Before = WriteRecords(6);  // groups 2 3 1 2 3 1
  Run(2, "1", "6", "3", "21");
  std::vector<AreaRecord> After = ReadRecords();
  // N counts from 0, so 1 and 4 are areas 2 and 5, the two of group 3.
  for (int N = 0; N < 6; ++N) EXPECT_EQ(After[size_t(N)].Bytes[OffAge] == 21, N == 1 || N == 4);
  EXPECT_NE(Transcript.find("Group Number        : 3\n"), std::string::npos);
  EXPECT_NE(Transcript.find("Message Areas 1 through 6 in Group # 3 has  set to age of : 21\n"),
            std::string::npos);

  // Only the low bytes count: group 259 is group 3, and 256 selects all.
  PutU16(Before[0], OffGroup, 259);
  WriteFile("MESSAGES.RA", RecordBytes(Before));
  Transcript.clear();
  // 256 has a low byte of 0 and so takes all six areas, leaving age 9 in area 1. The next run, for
  // group 3, must turn that 9 into 8, which shows that 259 matched through its low byte.
  Run(2, "1", "6", "256", "9");
  EXPECT_NE(Transcript.find("6 Message Areas Changed!"), std::string::npos);
  Transcript.clear();
  Run(2, "1", "6", "3", "8");
  EXPECT_EQ(ReadRecords()[0].Bytes[OffAge], 8);
}

TEST_F(NumericSetting, PromptsForWhatIsMissing) {
  WriteRecords(5);
  // The empty line does not answer the prompt for the last area, which goes on to read " 4 junk"
  // as 4, ignoring the rest. Group -1 is not 0 and matches no record here, so nothing is changed,
  // and the summary has no group phrase.
  Type("2\n\n 4 junk\n-1\n15\n");
  Params.FirstAreaText = MakeText("");
  Run(6, "", "", "", "");
  EXPECT_EQ(Transcript,
            "Changing Message Areas # Days to Kill Messages\n"
            "\n"
            "Enter first message base to modify : 2\n"
            "Enter last message base to modify  : \n"
            " 4 junk\n"
            "Enter Group Number you would like modify (0 for all) : -1\n"
            "Change message areas 2 through 4 to Kill Messages after day # 15\n"
            "\n"
            "\n"
            "*****  Completed  ***** \n"
            "\n"
            "0 Message Areas Changed!\n"
            "Message Areas 2 through 4 set to Kill Messages after day # 15\n"
            "\n\n\n\n");
  // Answers typed at the prompts end up in the same block that command-line values use, the value
  // still as text.
  EXPECT_EQ(Params.FirstArea, 2);
  EXPECT_EQ(Params.LastArea, 4);
  EXPECT_EQ(Params.GroupNumber, -1);
  EXPECT_EQ(View(Params.ValueText), "15");
}

TEST_F(NumericSetting, RangesAndSlots) {
  std::vector<AreaRecord> Records = WriteRecords(3);
  Records[1].Bytes[OffName] = 0;    // an empty slot
  Records[2].Bytes[OffName] = 200;  // a damaged length byte
  WriteFile("MESSAGES.RA", RecordBytes(Records));
  Run(3, "1", "3", "0", "5");
  // The name field holds 40 bytes after its length byte, so a length of 200 has to be cut to 40 or
  // the listing would run into the following fields.
  const std::string Name40(reinterpret_cast<const char*>(Records[2].Bytes + OffName + 1), 40);
  EXPECT_NE(Transcript.find("Changing Area # 2 : [Unused]\n"), std::string::npos);
  EXPECT_NE(Transcript.find("Changing Area # 3 : " + platform::Cp437ToUtf8Text(Name40) + "\n"),
            std::string::npos);

  Transcript.clear();
  Run(3, "3", "1", "0", "6");  // first above last: nothing selected, the file still replaced
  EXPECT_NE(Transcript.find("0 Message Areas Changed!\nMessage Areas 3 through 1 set to"),
            std::string::npos);
  EXPECT_EQ(ReadFile("messages.old").size(), 3u * 224);
}

TEST_F(NumericSetting, EmptyAndMissingAreaFile) {
  // An empty file is a board without areas: the run completes with a count of 0 instead of being
  // refused.
  WriteFile("MESSAGES.RA", "");
  Run(3, "1", "10", "0", "20");
  EXPECT_NE(Transcript.find("\n0 Message Areas Changed!\n"), std::string::npos);
  EXPECT_FALSE(Exists("messages.old"));  // no byte changed: nothing written
  EXPECT_EQ(ReadFile("MESSAGES.RA"), "");

  unlink(Path("MESSAGES.RA").c_str());
  unlink(Path("messages.old").c_str());
  // The first run printed "Completed", which would break the check below that the refused run
  // never gets that far.
  Transcript.clear();
  Run(3, "1", "10", "0", "20");
  EXPECT_TRUE(Params.Refused);
  EXPECT_NE(Transcript.find("READ security of : 20\n\nMESSAGES.RA not found!! Please check your RA "
                            "environment setting!!\n"),
            std::string::npos);
  EXPECT_EQ(Transcript.find("Completed"), std::string::npos);
  EXPECT_FALSE(Exists("messtemp.ra"));
  EXPECT_FALSE(Exists("messages.old"));
}

TEST_F(NumericSetting, AreasPastThe16BitRangeAreCopiedNeverSelected) {
  // Two areas more than a signed 16-bit number can count. If the area number wrapped, 32768 would
  // become -32768, so the pass has to copy such records without matching them.
  const int N = 32769;
  std::string Bytes;
  Bytes.reserve(size_t(N) * 224);
  for (int I = 1; I <= N; ++I) {
    AreaRecord R = PatternRecord(I);
    Bytes.append(reinterpret_cast<const char*>(R.Bytes), 224);
  }
  WriteFile("MESSAGES.RA", Bytes);
  Run(3, "32767", "32767", "0", "1");
  EXPECT_NE(Transcript.find("\n1 Message Areas Changed!\n"), std::string::npos);
  std::string After = ReadFile("MESSAGES.RA");
  ASSERT_EQ(After.size(), Bytes.size());
  // Offsets count from 0: 32767 * 224 is where area 32768 starts, so this compares the last two
  // records, and 32766 * 224 below is the start of area 32767, the one changed.
  EXPECT_EQ(After.substr(size_t(32767) * 224), Bytes.substr(size_t(32767) * 224));
  EXPECT_EQ(uint8_t(After[size_t(32766) * 224 + OffReadSecurity]), 1);
}
