/*
 * Checks the text made from area records and the output of LIST, as a table and as CSV. The
 * AreaFieldText and CsvField tests compare values built in memory. The ListTest ones run ListAreas
 * on a MESSAGES.RA in the scratch directory and check Transcript, or the exit code and output of a
 * child process. Where a test runs LIST more than once, Fresh comes between the runs, because
 * Params and Transcript would otherwise carry over.
 */
#include <sys/stat.h>

#include "opfixture.h"

namespace {

class ListTest : public OperationTest {
 protected:
  // Runs LIST the way the dispatch loop does.
  void Run(const char* First, const char* Last, const char* Group) {
    Params.FirstAreaText = MakeText(First);
    Params.LastAreaText = MakeText(Last);
    Params.GroupText = MakeText(Group);
    // The three texts must be set and converted first, since ListAreas takes the numbers
    // FirstArea, LastArea and GroupNumber.
    ConvertAreaTexts(Params);
    ListAreas(Params, Params.FirstArea, Params.LastArea, Params.GroupNumber);
  }
  std::string CsvAreas() const { return CsvAreaNumbers(Transcript); }
};

// LengthByte is given apart from Name so that a test can store a length that disagrees with the
// characters. Bytes beyond a shorter name keep what they held; nothing past the 40 characters is
// written.
void PutName(AreaRecord& R, const std::string& Name, int LengthByte) {
  R.Bytes[OffName] = uint8_t(LengthByte);
  for (size_t I = 0; I < Name.size() && I < 40; ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
}

// A record whose every shown field is known.
AreaRecord KnownRecord() {
  // Zeroes the bytes not set below as well; the CSV test counts on alternate groups 0 0 0 and
  // all_groups no.
  AreaRecord R{};
  PutName(R, "Known", 5);
  R.Bytes[OffAreaType] = 2;
  R.Bytes[OffStatus] = 3;
  R.Bytes[OffAttribute] = 0x7F;  // every toggle bit, bit 4 included
  R.Bytes[OffDaysKill] = 255;
  R.Bytes[OffRecvKill] = 7;
  PutU16(R, OffCountKill, 65535);
  PutU16(R, OffReadSecurity, 10);
  // Flag 1 is the lowest bit of its bank. 0x01 puts X first, and 0x82 in the null byte is bits 1
  // and 7, so O stands second and eighth: XO-----O.
  R.Bytes[OffReadFlags] = 0x01;        // A1 on
  R.Bytes[OffReadNotFlags] = 0x82;     // A2, A8 null
  R.Bytes[OffReadFlags + 3] = 0x80;    // D8 on and null: both bits
  R.Bytes[OffReadNotFlags + 3] = 0x80;
  PutU16(R, OffWriteSecurity, 20);
  R.Bytes[OffWriteFlags + 1] = 0xFF;   // all of bank B on
  PutU16(R, OffSysopSecurity, 30);
  R.Bytes[OffSysopNotFlags + 2] = 0x10;  // C5 null
  R.Bytes[OffAge] = 18;
  PutU16(R, OffGroup, 259);
  return R;
}

}  // namespace

TEST(AreaFieldText, EachFieldOfAKnownRecord) {
  const AreaRecord R = KnownRecord();
  // Indexed by field number, so the texts must stay in the order of the Field constants, one for
  // each.
  const char* const Want[FieldCount] = {
      "Known", "Echo", "ReadOnly", "259", "18", "10", "20", "30", "255", "7", "65535",
      "XO-----O.--------.--------.-------?", "--------.XXXXXXXX.--------.--------",
      "--------.--------.----O---.--------", "ECFAHD"};
  for (int F = 0; F < FieldCount; ++F) {
    SCOPED_TRACE(AreaFields[F].Name);
    EXPECT_EQ(AreaFieldText(R, F), Want[F]);
  }
}

TEST(AreaFieldText, NamesTogglesAndValuesOutsideTheTables) {
  struct Case {
    const char* What;
    int Field;
    void (*Set)(AreaRecord&);
    const char* Want;
  };
  // A length byte of 200 is held to the 40 characters of a name. Type and status numbers outside
  // the tables show as # and the number. Attribute 0x90 has only bits without a letter and shows
  // the same dash as 0; 0x48 is 0x08 for A plus 0x40 for D.
  const Case Cases[] = {
      {"empty name", FieldName, [](AreaRecord& R) { PutName(R, "", 0); }, "[Unused]"},
      {"length byte past 40", FieldName,
       [](AreaRecord& R) { PutName(R, std::string(40, 'n'), 200); }, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"type 0", FieldType, [](AreaRecord& R) { R.Bytes[OffAreaType] = 0; }, "Local"},
      {"type 1", FieldType, [](AreaRecord& R) { R.Bytes[OffAreaType] = 1; }, "Net"},
      {"type 7", FieldType, [](AreaRecord& R) { R.Bytes[OffAreaType] = 7; }, "#7"},
      {"status 0", FieldStatus, [](AreaRecord& R) { R.Bytes[OffStatus] = 0; }, "Pvt/Pub"},
      {"status 4", FieldStatus, [](AreaRecord& R) { R.Bytes[OffStatus] = 4; }, "NoReply"},
      {"status 200", FieldStatus, [](AreaRecord& R) { R.Bytes[OffStatus] = 200; }, "#200"},
      {"no toggles", FieldToggles, [](AreaRecord& R) { R.Bytes[OffAttribute] = 0; }, "-"},
      {"bits 4 and 7 only", FieldToggles, [](AreaRecord& R) { R.Bytes[OffAttribute] = 0x90; }, "-"},
      {"aliases and deletes", FieldToggles, [](AreaRecord& R) { R.Bytes[OffAttribute] = 0x48; }, "AD"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    AreaRecord R = KnownRecord();
    C.Set(R);
    EXPECT_EQ(AreaFieldText(R, C.Field), C.Want);
  }
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  const char* const Cases[][2] = {
      {"", ""},           {"plain text", "plain text"}, {"C, C++", "\"C, C++\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""}, {"--------.--------", "--------.--------"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C[0]);
    EXPECT_EQ(CsvField(C[0]), C[1]);
  }
}

TEST_F(ListTest, TableOfTwoAreas) {
  // With all bytes zero the name reads as [Unused], the type as Local and the status as Pvt/Pub.
  // The area still gets its rows and counts in the total.
  AreaRecord Unused{};
  WriteBoard({KnownRecord(), Unused});
  Run("", "", "");
  EXPECT_EQ(Transcript,
            "Message Areas 1 through 32767, all groups\n"
            "Flags per bank A.B.C.D, flag 1 first: X on, O null, - off, ? both bits set\n"
            "Toggles: E EchoInfo, C combined, F attaches, A aliases, H handles, D deletes\n"
            "\n"
            " Area Name                                     Type  Status   Group Age Toggle\n"
            "   R read flags, banks A.B.C.D            W write flags, banks A.B.C.D\n"
            "   S sysop flags, banks A.B.C.D          RdSec WrSec SySec Kill Rcvd Limit\n" +
                std::string(79, '-') + "\n" +
                "    1 Known                                    Echo  ReadOnly   259  18 ECFAHD\n"
                "   R XO-----O.--------.--------.-------?  W --------.XXXXXXXX.--------.--------\n"
                "   S --------.--------.----O---.--------    10    20    30  255    7 65535\n"
                "    2 [Unused]                                 Local Pvt/Pub      0   0 -\n"
                "   R --------.--------.--------.--------  W --------.--------.--------.--------\n"
                "   S --------.--------.--------.--------     0     0     0    0    0     0\n"
                "\n"
                "2 Message Areas listed.\n"
                "\n\n\n\n");
  EXPECT_FALSE(Params.Refused);
  // Nothing written beside the board: no backup, no temporary file, no log.
  EXPECT_FALSE(Exists("messages.old"));
  EXPECT_FALSE(Exists("messtemp.ra"));
  EXPECT_FALSE(Exists("karvelox.log"));
}

TEST_F(ListTest, RangeAndGroupSelection) {
  // Groups 2, 3, 1, 2, 3, 1, ... (PatternRecord); area 3 also lists group 2
  // among its alternate groups, area 5 is included in all groups.
  std::vector<AreaRecord> Records;
  for (int I = 1; I <= 7; ++I) Records.push_back(PatternRecord(I));
  for (AreaRecord& R : Records) {
    // These six bytes are the three alternate group words. Clearing them and OffAttribute2 removes
    // what the pattern holds there, so only areas 3 and 5 can match beyond their own group.
    for (int I = 0; I < 6; ++I) R.Bytes[OffAltGroups + I] = 0;
    R.Bytes[OffAttribute2] = 0;
  }
  PutU16(Records[2], OffAltGroups + 2, 2);
  Records[4].Bytes[OffAttribute2] = 1;
  WriteBoard(Records);
  struct Case {
    const char *First, *Last, *Group;
    bool AltGroups;
    const char* Areas;
  };
  // Texts such as "x" and "9y" select as empty ones do. 258 is 0x0102 and only the low byte
  // counts, so it picks what 2 picks. 70000 must not wrap: less 65536 it would be 4464, past the
  // last area, and list nothing. A first area above the last selects nothing.
  const Case Cases[] = {
      {"", "", "", false, "1 2 3 4 5 6 7"},   {"x", "9y", "g", false, "1 2 3 4 5 6 7"},
      {"3", "", "", false, "3 4 5 6 7"},      {"2", "4", "0", false, "2 3 4"},
      {"0", "0", "-1", false, "1 2 3 4 5 6 7"}, {"", "", "2", false, "1 4 7"},
      {"", "", "258", false, "1 4 7"},        {"", "", "2", true, "1 3 4 5 7"},
      {"5", "3", "", false, ""},              {"", "", "9", true, "5"},
      {"70000", "", "", false, "1 2 3 4 5 6 7"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.First) + "|" + C.Last + "|" + C.Group + (C.AltGroups ? " alt" : ""));
    // Fresh resets Params, so Csv and AltGroups have to be set after it.
    Fresh();
    Params.Csv = true;
    Params.AltGroups = C.AltGroups;
    Run(C.First, C.Last, C.Group);
    EXPECT_EQ(CsvAreas(), C.Areas);
  }
}

TEST_F(ListTest, CsvQuotesNamesAndWritesUtf8) {
  AreaRecord R = KnownRecord();
  // The length 11 counts e acute as one byte; in the UTF-8 output it becomes C3 A9. The comma and
  // quotes make the name the one quoted field of its row.
  PutName(R, "Caf\x82, \"Bar\"", 11);  // code page 437 0x82 is e acute
  WriteBoard({R});
  Params.Csv = true;
  Run("", "", "");
  EXPECT_EQ(Transcript,
            "area,name,type,status,group,age,read_security,write_security,sysop_security,"
            "days_kill,recv_kill,message_limit,read_flags,write_flags,sysop_flags,toggles,"
            "alt_groups,all_groups\n"
            "1,\"Caf\xC3\xA9, \"\"Bar\"\"\",Echo,ReadOnly,259,18,10,20,30,255,7,65535,"
            "XO-----O.--------.--------.-------?,--------.XXXXXXXX.--------.--------,"
            "--------.--------.----O---.--------,ECFAHD,0 0 0,no\n");
}

TEST_F(ListTest, WriteProtectedBoardIsListed) {
  WriteRecords(2);
  ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), 0444), 0);
  Run("", "", "");
  EXPECT_FALSE(Params.Refused);
  EXPECT_NE(Transcript.find("2 Message Areas listed.\n"), std::string::npos);
}

TEST_F(ListTest, MissingBoardGivesTheFailureLine) {
  Run("", "", "");
  EXPECT_EQ(Transcript, FailureLine);
  EXPECT_TRUE(Params.Refused);
  Fresh();
  Params.Csv = true;
  Run("", "", "");
  EXPECT_EQ(Transcript, FailureLine);
}

TEST_F(ListTest, IncompleteLastRecordIsErrorHundred) {
  WriteFile("MESSAGES.RA", RecordBytes({PatternRecord(1)}) + "tail");
  std::string Output;
  // The run ends its process with exit code 100, so it needs a child. Area 1 must already be in
  // the output when the incomplete record is met.
  EXPECT_EQ(ExitCodeInChild([&] { Run("", "", ""); }, &Output), 100);
  EXPECT_NE(Output.find("    1 Area 1"), std::string::npos);
  EXPECT_NE(Output.find("Runtime error 100 at 0005:0002."), std::string::npos);
  // A range that ends before it lists without reading that far.
  Fresh();
  WriteFile("MESSAGES.RA", RecordBytes({PatternRecord(1)}) + "tail");
  EXPECT_EQ(ExitCodeInChild([&] { Run("1", "1", "0"); }), 0);
}
