/*
 * Checks how words such as "age=5" become changes to an area record, all on records in memory.
 * MakeSetPlan turns the words into a SetPlan or returns false with a reason in Why. A good plan
 * goes through SettlePlan and then ApplyPlan, in that order, and the result is read back as column
 * text, as a change line or byte by byte. One test goes below the plan and uses ParseAssignment
 * and ApplyAssignment directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "areas/areas.h"

namespace {

// A record with some of everything set, so each assignment shows what it
// changes and what it keeps.
AreaRecord Sample() {
  AreaRecord R{};
  const std::string Name = "Old name";
  R.Bytes[OffName] = uint8_t(Name.size());
  for (size_t I = 0; I < Name.size(); ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
  R.Bytes[OffAreaType] = 2;
  R.Bytes[OffStatus] = 1;
  // Bits 4 and 7 have no toggle letter; they are set here to show that a toggles assignment leaves
  // them alone.
  R.Bytes[OffAttribute] = 0x93;  // E, C, bit 4, bit 7
  R.Bytes[OffAge] = 7;
  PutU16(R, OffReadSecurity, 10);
  PutU16(R, OffGroup, 3);
  R.Bytes[OffReadFlags] = 0x01;
  // Makes write flag C8 null, so that write_flags.C8=X has to clear this bit as well as set the
  // other; with both set the flag would show as ?.
  R.Bytes[OffWriteNotFlags + 2] = 0x80;
  return R;
}

// One assignment applied to the sample: the column whose CSV text is then
// checked, and that text.
struct Good {
  const char* Word;
  // Column 0 is the area number, so a field's column is its field number plus one. ColumnAltGroups
  // and ColumnAllGroups are column numbers already.
  int Column;
  const char* Text;
};
// Type and status numbers count from 1, while # gives the stored byte: type=3 and type=#2 both
// show Echo. A negative security is kept as a 16-bit word, so -1 reads 65535, and $ marks
// hexadecimal. >= raises a value to at least the number and <= lowers it to at most that: from 10,
// >=20 gives 20 and >=5 keeps 10. Toggles show in the fixed order ECFAHD, so EC with +D-C+a reads
// EAD.
const Good Goods[] = {
    {"read_security=20", 1 + FieldReadSecurity, "20"},
    {"READ_SECURITY=65535", 1 + FieldReadSecurity, "65535"},
    {"write_security=-1", 1 + FieldWriteSecurity, "65535"},
    {"sysop_security=0", 1 + FieldSysopSecurity, "0"},
    {"group=255", 1 + FieldGroup, "255"},
    {"age=255", 1 + FieldAge, "255"},
    {"days_kill=30", 1 + FieldDaysKill, "30"},
    {"recv_kill=0", 1 + FieldRecvKill, "0"},
    {"message_limit=500", 1 + FieldCountKill, "500"},
    {"type=Local", 1 + FieldType, "Local"},
    {"type=net", 1 + FieldType, "Net"},
    {"type=3", 1 + FieldType, "Echo"},
    {"status=ReadOnly", 1 + FieldStatus, "ReadOnly"},
    {"status=1", 1 + FieldStatus, "Pvt/Pub"},
    {"status=noreply", 1 + FieldStatus, "NoReply"},
    {"toggles=ECFAD", 1 + FieldToggles, "ECFAD"},
    {"toggles=h", 1 + FieldToggles, "H"},
    {"toggles=-", 1 + FieldToggles, "-"},
    {"read_flags=XO------.--------.--------.-------X", 1 + FieldReadFlags,
     "XO------.--------.--------.-------X"},
    {"sysop_flags=xxxxxxxx.oooooooo.--------.--------", 1 + FieldSysopFlags,
     "XXXXXXXX.OOOOOOOO.--------.--------"},
    {"read_flags.A1=-", 1 + FieldReadFlags, "--------.--------.--------.--------"},
    {"read_flags.B8=O", 1 + FieldReadFlags, "X-------.-------O.--------.--------"},
    {"write_flags.C8=X", 1 + FieldWriteFlags, "--------.--------.-------X.--------"},
    {"all_flags.D1=X", 1 + FieldSysopFlags, "--------.--------.--------.X-------"},
    {"all_flags.d1=x", 1 + FieldReadFlags, "X-------.--------.--------.X-------"},
    {"name=New name", 1 + FieldName, "New name"},
    {"name=\"Quoted\"", 1 + FieldName, "Quoted"},
    {"name=1234567890123456789012345678901234567890", 1 + FieldName,
     "1234567890123456789012345678901234567890"},
    {"name=", 1 + FieldName, "[Unused]"},
    {"alt_groups=1 2 300", ColumnAltGroups, "1 2 300"},
    {"all_groups=yes", ColumnAllGroups, "yes"},
    {"all_groups=TRUE", ColumnAllGroups, "yes"},
    {"all_groups=0", ColumnAllGroups, "no"},
    // the stored value itself, as LIST shows one outside the tables
    {"type=#3", 1 + FieldType, "#3"},
    {"status=#9", 1 + FieldStatus, "#9"},
    {"type=#2", 1 + FieldType, "Echo"},
    {"read_flags.A2=?", 1 + FieldReadFlags, "X?------.--------.--------.--------"},
    {"read_flags=?-------.--------.--------.--------", 1 + FieldReadFlags,
     "?-------.--------.--------.--------"},
    // toggles changed one at a time; the others stay
    {"toggles=+D", 1 + FieldToggles, "ECD"},
    {"toggles=-E", 1 + FieldToggles, "C"},
    {"toggles=+D-C+a", 1 + FieldToggles, "EAD"},
    // relative to the area's own value (read security 10, age 7)
    {"read_security+=5", 1 + FieldReadSecurity, "15"},
    {"read_security-=10", 1 + FieldReadSecurity, "0"},
    {"read_security>=20", 1 + FieldReadSecurity, "20"},
    {"read_security>=5", 1 + FieldReadSecurity, "10"},
    {"read_security<=5", 1 + FieldReadSecurity, "5"},
    {"read_security<=50", 1 + FieldReadSecurity, "10"},
    {"age+=248", 1 + FieldAge, "255"},
    {"age=$10", 1 + FieldAge, "16"},
    {"read_security=$ff", 1 + FieldReadSecurity, "255"},
    {"read_security=-$1", 1 + FieldReadSecurity, "65535"},
    {"age<=0", 1 + FieldAge, "0"},
    // code page 437's glyphs for its low bytes, given as UTF-8
    {"name=I\xE2\x99\xA5 Chat \xE2\x8C\x82", 1 + FieldName, "I\x03 Chat \x7F"},
};

TEST(SetAssignment, EachFormSetsItsColumn) {
  for (const Good& G : Goods) {
    SetPlan Plan;
    std::string Why;
    // ASSERT rather than EXPECT, because the steps below need a plan that was made in full.
    ASSERT_TRUE(MakeSetPlan({G.Word}, Plan, Why)) << G.Word << ": " << Why;
    SettlePlan(Plan);
    AreaRecord R = Sample();
    ApplyPlan(R, Plan);
    EXPECT_EQ(ListColumnText(5, R, G.Column), G.Text) << G.Word;
  }
}

TEST(SetAssignment, ARelativeChangeOutOfRangeLeavesTheRecord) {
  // Each amount is one too many for the sample: 7 + 249 is 256, 7 - 8 and 10 - 11 are -1, and 10 +
  // 65526 is 65536. The words still parse, since whether the result fits depends on the record
  // they are applied to.
  const char* const Words[] = {"age+=249", "age-=8", "read_security-=11", "read_security+=65526"};
  for (const char* W : Words) {
    SetAssignment A;
    std::string Why;
    ASSERT_TRUE(ParseAssignment(W, A, Why)) << W << ": " << Why;
    AreaRecord R = Sample();
    const AreaRecord Before = R;
    EXPECT_FALSE(ApplyAssignment(R, A)) << W;
    // Compares the whole record, so neither a wrapped value nor a half-written word can slip
    // through.
    EXPECT_EQ(0, std::memcmp(R.Bytes, Before.Bytes, sizeof R.Bytes)) << W;
  }
}

TEST(SetAssignment, RelativeChangesGoInTheOrderGiven) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeSetPlan({"read_security=30", "read_security+=5", "age>=9", "toggles=+D"}, Plan,
                          Why)) << Why;
  SettlePlan(Plan);
  AreaRecord R = Sample();
  const AreaRecord Old = R;
  ApplyPlan(R, Plan);
  // A column assigned twice appears once, from its old value to its last: 10 becomes 30 and then
  // 35. This needs the copy in Old, taken before ApplyPlan.
  EXPECT_EQ(SetChangeLine(4, Old, R, Plan),
            "  4 Old name: read_security 10 -> 35, age 7 -> 9, toggles EC -> ECD");
}

TEST(SetAssignment, KeepsTheBytesItDoesNotName) {
  SetPlan Plan;
  std::string Why;
  ASSERT_TRUE(MakeSetPlan({"toggles=AD", "read_flags.A2=X", "name=Ab"}, Plan, Why)) << Why;
  SettlePlan(Plan);
  AreaRecord R = Sample();
  const AreaRecord Before = R;
  ApplyPlan(R, Plan);
  // 0x93 loses E and C (0x03), keeps 0x90 and gains A and D, which makes 0xD8.
  EXPECT_EQ(R.Bytes[OffAttribute], 0x90 | 0x08 | 0x40);  // bits 4 and 7 stay
  EXPECT_EQ(R.Bytes[OffReadFlags], 0x03);
  EXPECT_EQ(R.Bytes[OffName], 2);
  for (int I = 0; I < 224; ++I) {
    // Skips the length byte and the two new letters only. The rest of the old name, from its third
    // letter on, must stay in place behind the shorter length.
    if (I == OffAttribute || I == OffReadFlags || (I >= OffName && I <= OffName + 2)) continue;
    EXPECT_EQ(R.Bytes[I], Before.Bytes[I]) << "byte " << I;
  }
}

TEST(SetAssignment, LaterAssignmentsWinAndTheLineNamesChanges) {
  SetPlan Plan;
  std::string Why;
  // age=7 is what the sample already holds, so the change line must leave age out.
  ASSERT_TRUE(MakeSetPlan({"read_security=5", "read_security=20", "age=7", "toggles=ECFD"},
                          Plan, Why)) << Why;
  SettlePlan(Plan);
  AreaRecord R = Sample();
  const AreaRecord Old = R;
  ApplyPlan(R, Plan);
  EXPECT_EQ(SetChangeLine(12, Old, R, Plan),
            "  12 Old name: read_security 10 -> 20, toggles EC -> ECFD");
}

TEST(SetAssignment, AssignmentsSharingAByteKeepEachOthersBits) {
  // Three flags of one bank (the first taken off the sample's) and the
  // toggles over an earlier toggles: each byte takes every assignment's
  // bits, a later one's over an earlier one's.
  SetPlan Plan;
  std::string Why;
  // In bank A the on byte goes from 0x01 to 0x02 and the null byte from 0 to 0x04, which reads
  // -XO-----. The second toggles replaces the first whole, so C, F, A and D do not remain.
  ASSERT_TRUE(MakeSetPlan({"read_flags.A1=-", "read_flags.A3=O", "read_flags.A2=X",
                           "toggles=ECFAHD", "toggles=EH"},
                          Plan, Why)) << Why;
  SettlePlan(Plan);
  AreaRecord R = Sample();
  ApplyPlan(R, Plan);
  EXPECT_EQ(ListColumnText(5, R, 1 + FieldReadFlags), "-XO-----.--------.--------.--------");
  EXPECT_EQ(ListColumnText(5, R, 1 + FieldToggles), "EH");
}

TEST(SetAssignment, FromCopiesEverySettingButTheName) {
  AreaRecord From = Sample();
  AreaRecord R{};
  SetPlan Plan;
  Plan.Assignments.push_back(CopySettings(From));
  SettlePlan(Plan);
  ApplyPlan(R, Plan);
  // The target started with name length 0 and must keep it, although the source has a name.
  EXPECT_EQ(R.Bytes[OffName], 0);
  for (int C = 1 + FieldType; C < ColumnCount; ++C)
    EXPECT_EQ(ListColumnText(1, R, C), ListColumnText(1, From, C)) << ListColumnName(C);
}

struct Bad {
  // A list rather than one word, because --from takes its area number as a separate word.
  std::vector<std::string> Words;
  // Looked for inside Why, so the text around it may change without breaking the test.
  const char* Reason;  // a part of it
};

TEST(SetAssignment, EachRefusalGivesItsReason) {
  // Many cases sit one step past a limit: 65536, -32769, age 256, type 0 and 4, a name of 41
  // characters. A flag text is 35 characters, four banks of eight and three dots, and the dots
  // must be in place. A relative amount has no sign of its own, so age+=-1 is refused. The last
  // case shows that one bad word refuses the whole plan, even after a good one.
  const Bad Bads[] = {
      {{}, "at least one COLUMN=VALUE"},
      {{"read_security"}, "COLUMN=VALUE"},
      {{"=5"}, "COLUMN=VALUE"},
      {{"colour=5"}, "no column \"colour\""},
      {{"area=5"}, "cannot be set"},
      {{"read_security=65536"}, "-32768 to 65535"},
      {{"read_security=-32769"}, "-32768 to 65535"},
      {{"read_security=1x"}, "not \"1x\""},
      {{"read_security="}, "-32768 to 65535"},
      {{"age=256"}, "0 to 255"},
      {{"age=-1"}, "0 to 255"},
      {{"days_kill=abc"}, "0 to 255"},
      {{"type=Mail"}, "Local, Net or Echo"},
      {{"type=0"}, "Local, Net or Echo"},
      {{"type=4"}, "Local, Net or Echo"},
      {{"status=6"}, "NoReply"},
      {{"status=Open"}, "NoReply"},
      {{"toggles=EX"}, "ECFAHD"},
      {{"toggles=EE"}, "each once"},
      {{"toggles="}, "ECFAHD"},
      {{"read_flags=XXXX"}, "35 characters"},
      {{"read_flags=XXXXXXXX.XXXXXXXX.XXXXXXXX.XXXXXXXY"}, "35 characters"},
      {{"read_flags=XXXXXXXX-XXXXXXXX.XXXXXXXX.XXXXXXXX"}, "35 characters"},
      {{"read_flags.A9=X"}, "no column"},
      {{"read_flags.E1=X"}, "no column"},
      {{"group_flags.A1=X"}, "no column"},
      {{"read_flags.A1=Y"}, "X (on), O (null), - (off) or ? (both bits)"},
      {{"all_flags.A1=XX"}, "X (on), O (null), - (off) or ? (both bits)"},
      {{"name=12345678901234567890123456789012345678901"}, "at most 40 characters"},
      {{"name=a\tb"}, "a control character (U+0009) is no text"},
      {{"name=\xE6\x97\xA5"}, "\"\xE6\x97\xA5\" (U+65E5) is not in code page 437"},
      {{"name=Caf\xE9"}, "the byte 0xE9 is not UTF-8"},
      {{"toggles=+"}, "+D, -A or +D-A"},
      {{"toggles=+DD"}, "each once"},
      {{"type=#256"}, "#0 to #255"},
      {{"all_groups=maybe"}, "yes or no"},
      {{"alt_groups=1 2"}, "three group numbers"},
      {{"name+=5"}, "+= takes a number column"},
      {{"toggles-=E"}, "-= takes a number column"},
      {{"colour+=5"}, "no column \"colour\""},
      {{"age+=256"}, "age+= takes 0 to 255"},
      {{"age+=-1"}, "age+= takes 0 to 255"},
      {{"read_security>=x"}, "read_security>= takes 0 to 65535"},
      {{"--from"}, "--from takes an area number"},
      {{"--from", "0"}, "--from takes an area number"},
      {{"--from", "1", "--from", "2"}, "--from once"},
      {{"age=5", "bad"}, "COLUMN=VALUE"},
  };
  for (const Bad& B : Bads) {
    SetPlan Plan;
    std::string Why;
    EXPECT_FALSE(MakeSetPlan(B.Words, Plan, Why)) << B.Reason;
    EXPECT_NE(Why.find(B.Reason), std::string::npos) << Why;
  }
}

}  // namespace
