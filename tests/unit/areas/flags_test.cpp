/*
 * Checks how one access flag is changed over a range of areas and how its state is shown. A flag
 * is a bank letter and a digit, held as one bit in a flag array and one in a matching not-flag
 * array. Most tests write a board filled with one byte value, run the change, build the expected
 * board from Before with PutBit and compare whole records, so a stray write shows as well as a
 * missing one. Others feed answers to the prompts, or compare the transcript and the error text.
 * ShowAccessFlag is tested directly on records, without a board.
 */
#include "opfixture.h"

namespace {

// Only the first Count entries hold offsets. The rest are 0, which would name the first byte of
// the record, so loops must stop at Count. Kinds count from 1; entry 0 is empty.
struct FlagSets {
  int Count;
  int Flags[3];
  int NotFlags[3];
};

// The arrays each kind writes, by offset.
const FlagSets KindSets[5] = {
    {0, {}, {}},
    {1, {OffReadFlags}, {OffReadNotFlags}},
    {1, {OffWriteFlags}, {OffWriteNotFlags}},
    {1, {OffSysopFlags}, {OffSysopNotFlags}},
    {3, {OffReadFlags, OffWriteFlags, OffSysopFlags},
     {OffReadNotFlags, OffWriteNotFlags, OffSysopNotFlags}},
};

// Offset must already include the bank, and Bit counts from 0. The other seven bits stay: clearing
// bit 2 of 0xFF leaves 0xFB.
void PutBit(AreaRecord& R, int Offset, int Bit, int Value) {
  if (Value)
    R.Bytes[Offset] = uint8_t(R.Bytes[Offset] | 1 << Bit);
  else
    R.Bytes[Offset] = uint8_t(R.Bytes[Offset] & ~(1 << Bit));
}

class AccessFlags : public OperationTest {
 protected:
  // The defaults cover areas 1 to 5 and group 0, which stands for all groups. An empty Flag or
  // Setting counts as not given and is asked for at a prompt, so such a test has to call Type
  // first.
  void Run(const char* Flag, const char* Setting, int Kind, int16_t First = 1,
           int16_t Last = 5, int16_t Group = 0) {
    FirstArea = First;
    LastArea = Last;
    GroupNumber = Group;
    FlagText = MakeText(Flag);
    SettingText = MakeText(Setting);
    ChangeAccessFlags(Params, FirstArea, LastArea, GroupNumber, FlagText, SettingText, Kind);
  }
  // Members instead of locals in Run, because the change normalises both texts in place and tests
  // read them afterwards.
  int16_t FirstArea = 0, LastArea = 0, GroupNumber = 0;
  Text FlagText{}, SettingText{};
};

TEST_F(AccessFlags, EachKindWritesItsBitsAndLeavesTheRest) {
  struct Setting { const char* Text; int Flags, NotFlags; };
  // The two bits of each setting: ON sets the flag, NULL sets the not-flag, OFF clears both. The
  // fill 0x00 shows a bit that was not set, the fill 0xFF one that was not cleared.
  const Setting Settings[] = {{"ON", 1, 0}, {"NULL", 0, 1}, {"OFF", 0, 0}};
  const char* const FlagNames[5] = {"", "A1", "B3", "C8", "D5"};
  for (int Kind = 1; Kind <= 4; ++Kind)
    for (const Setting& S : Settings)
      for (uint8_t Fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        SCOPED_TRACE(std::to_string(Kind) + " " + FlagNames[Kind] + " " + S.Text + " fill " +
                     std::to_string(Fill));
        Fresh();
        WriteFilledBoard(5, Fill);
        // Areas 1 and 5 lie just outside the range and must come through unchanged.
        Run(FlagNames[Kind], S.Text, Kind, 2, 4);
        // B3 gives bank 1 and bit 2: the second byte of the array, mask 0x04.
        const int Bank = FlagNames[Kind][0] - 'A', Bit = FlagNames[Kind][1] - '1';
        std::vector<AreaRecord> Expected = Before;
        for (int Area = 2; Area <= 4; ++Area)
          for (int I = 0; I < KindSets[Kind].Count; ++I) {
            PutBit(Expected[size_t(Area - 1)], KindSets[Kind].Flags[I] + Bank, Bit, S.Flags);
            PutBit(Expected[size_t(Area - 1)], KindSets[Kind].NotFlags[I] + Bank, Bit,
                   S.NotFlags);
          }
        ExpectReplacedWith(Expected);
      }
}

TEST_F(AccessFlags, EveryBankAndNumberNamesItsBit) {
  for (char Bank = 'A'; Bank <= 'D'; ++Bank)
    for (char Digit = '1'; Digit <= '8'; ++Digit) {
      // lower-case letters for half of them: the letter is upper-cased
      const char Flag[3] = {Digit % 2 ? Bank : char(Bank + 32), Digit, 0};
      SCOPED_TRACE(Flag);
      Fresh();
      WriteFilledBoard(1, 0x00);
      Run(Flag, "ON", 1, 1, 1);
      std::vector<AreaRecord> Expected = Before;
      // The letter picks the byte and the digit the bit, so D8 is the fourth byte, bit 7.
      PutBit(Expected[0], OffReadFlags + (Bank - 'A'), Digit - '1', 1);
      ExpectReplacedWith(Expected);
      EXPECT_EQ(FlagText.Chars[0], Bank);
    }
}

TEST_F(AccessFlags, SettingFormsAreNormalisedInPlace) {
  struct Case { const char* In; const char* Stored; };
  // A single closing backslash may be given or left out; the stored form ends in one either way.
  const Case Cases[] = {{"on", "ON\\"},     {"On\\", "ON\\"},     {"null", "NULL\\"},
                        {"nULl\\", "NULL\\"}, {"off", "OFF\\"},   {"OFF\\", "OFF\\"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    Fresh();
    WriteFilledBoard(2, 0x55);
    // The default range ends at area 5 while the board has two areas, so a range past the end is
    // no reason to refuse.
    Run("a7", C.In, 2);
    EXPECT_FALSE(Params.Refused);
    EXPECT_EQ(View(SettingText), C.Stored);
    EXPECT_EQ(View(FlagText), "A7");
    // the echo line shows both texts as given, the summary the normalised ones
    EXPECT_NE(Transcript.find(std::string("Flag a7 will be set : ") + C.In + "\n"),
              std::string::npos);
    // Drops the closing backslash, which the summary line does not show: the five stored
    // characters of NULL become four.
    const std::string Shown(C.Stored, std::string_view(C.Stored).size() - 1);
    EXPECT_TRUE(EndsWith(Transcript, "has Write Flag A7 changed to " + Shown + "\n\n\n\n"))
        << Transcript;
  }
}

TEST_F(AccessFlags, RefusedInputTouchesNoFile) {
  struct Case { const char* Flag; const char* Setting; };
  // The whole text has to fit, not just its start: A10 and A7X begin with good flags and are
  // refused, as are a trailing blank and a second backslash.
  const Case Cases[] = {
      {"E1", "ON"},  {"11", "ON"},  {"Z8", "ON"},  {"AX", "ON"},   {"A", "ON"},
      {"A0", "ON"},  {"A9", "ON"},  {"d0", "OFF"}, {"A10", "ON"},  {"A7X", "ON"},
      {"A7 ", "ON"}, {"A7", "ONN"}, {"A7", "YES"}, {"A7", "ON\\\\"}, {"B2", "O"},
  };
  for (const Case& C : Cases)
    for (int Kind = 1; Kind <= 4; ++Kind) {
      SCOPED_TRACE(std::string(C.Flag) + "|" + C.Setting + "| kind " + std::to_string(Kind));
      Fresh();
      WriteFilledBoard(3, 0xA5);
      Run(C.Flag, C.Setting, Kind);
      ExpectRefused();
    }
}

TEST_F(AccessFlags, RefusedTypedAnswersTouchNoFile) {
  // blanks around a setting, an empty flag or setting: typed at the prompts
  const char* const Typed[] = {"\nON\n", "A7\n\n", "A7\n ON\n", "A7\nON \n", "A7\n"};
  // The last entry ends the input before the setting is answered, which must also refuse.
  for (const char* In : Typed) {
    SCOPED_TRACE(In);
    Fresh();
    WriteFilledBoard(3, 0x00);
    Type(In);
    Run("", "", 3);
    ExpectRefused();
  }
}

TEST_F(AccessFlags, RefusalSaysWhy) {
  // Typed: the answers to the prompts for what is not given. A wrong flag
  // is named before a wrong setting: one reason for one refusal.
  struct Case { const char* Flag; const char* Setting; const char* Typed; std::string Why; };
  const std::string Flag = ": a bank letter A-D and a number 1-8";
  const std::string Setting = ": ON, OFF or NULL";
  // The flag is quoted in upper case, so e9 is reported as E9, while a setting is quoted as given,
  // blanks included. An empty answer has its own wording, as there is nothing to quote.
  const Case Cases[] = {
      {"E9", "ON", "", "E9 is no flag" + Flag},
      {"e9", "maybe", "", "E9 is no flag" + Flag},
      {"A10", "ON", "", "A10 is no flag" + Flag},
      {"a0", "OFF", "", "A0 is no flag" + Flag},
      {"A7 ", "ON", "", "A7  is no flag" + Flag},
      {"", "", "\nON\n", "no flag was given" + Flag},
      {"A7", "maybe", "", "maybe is no flag setting" + Setting},
      {"A7", "ON\\\\", "", "ON\\\\ is no flag setting" + Setting},
      {"A7", "", " on\n", " on is no flag setting" + Setting},
      {"A7", "", "\n", "no flag setting was given" + Setting},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Flag) + "|" + C.Setting + "|" + C.Typed);
    Fresh();
    WriteFilledBoard(3, 0x00);
    Type(C.Typed);
    const std::string Err = StandardErrorOf([&] { Run(C.Flag, C.Setting, 2); });
    ExpectRefused();
    EXPECT_EQ(Err, "karvelox: " + C.Why + "\n");
  }
  // An accepted change must leave the error output empty.
  Fresh();
  WriteFilledBoard(3, 0x00);
  EXPECT_EQ(StandardErrorOf([&] { Run("d8", "null", 4); }), "");
  EXPECT_FALSE(Params.Refused);
}

TEST_F(AccessFlags, MissingTextsArePromptedAndStored) {
  WriteFilledBoard(2, 0x00);
  Type("c5\nnull\n");
  Run("", "", 3, 1, 2);
  EXPECT_NE(Transcript.find("Group Number        : ALL GROUPS\n"
                            "What Flag Setting do you wish to change (e.g. A7): c5\n"
                            "Set Flag c5 ON/OFF/NULL ? : null\n"
                            "\n"
                            "Changing Area # 1 : Area 1\n"),
            std::string::npos)
      << Transcript;
  EXPECT_EQ(View(FlagText), "C5");
  EXPECT_EQ(View(SettingText), "NULL\\");
  std::vector<AreaRecord> Expected = Before;
  // C5 is bank 2, bit 4. NULL also clears the flag bit, but that is already 0 on this board, so
  // one bit per record changes.
  for (AreaRecord& R : Expected) PutBit(R, OffSysopNotFlags + 2, 4, 1);
  ExpectReplacedWith(Expected);
}

TEST_F(AccessFlags, GivenFlagPromptedSetting) {
  WriteFilledBoard(1, 0x00);
  Type("on\n");
  Run("b2", "", 1, 1, 1);
  EXPECT_NE(Transcript.find("Flag to be changed  : b2\nSet Flag b2 ON/OFF/NULL ? : on\n\n"),
            std::string::npos)
      << Transcript;
  // B2 is bank 1, bit 1, hence the second byte and mask 2.
  EXPECT_EQ(Before[0].Bytes[OffReadFlags + 1] | 2, ReadRecords()[0].Bytes[OffReadFlags + 1]);
}

TEST_F(AccessFlags, WholeTranscriptOfARun) {
  WriteFilledBoard(4, 0xFF);
  std::vector<AreaRecord> Records = Before;
  Records[2].Bytes[OffName] = 0;  // an empty slot
  WriteBoard(Records);
  // Of areas 2 to 4 only area 3 is changed for group 1. Having no name does not exclude it; it is
  // just shown as [Unused].
  Run("b3", "null", 4, 2, 4, 1);
  EXPECT_EQ(Transcript,
            "Changing READ/WRITE/SYSOP Flag Settings\n"
            "\n"
            "First Message Base  : 2\n"
            "Last Message Base   : 4\n"
            "Group Number        : 1\n"
            "Flag to be changed  : b3\n"
            "Flag b3 will be set : null\n"
            "\n"
            "Changing Area # 3 : [Unused]\n"
            "\n"
            "*****  Completed  ***** \n"
            "1 Message Areas Changed!\n"
            "\n"
            "Message Areas 2 through 4 in Group # 1,  has Read, Write, and Sysop Flag B3 "
            "changed to NULL\n\n\n\n");
  std::vector<AreaRecord> Expected = Before;
  // With every bit set beforehand, the not-flags already hold what NULL wants, so only the three
  // flag bits are cleared.
  for (int Off : {OffReadFlags, OffWriteFlags, OffSysopFlags}) PutBit(Expected[2], Off + 1, 2, 0);
  ExpectReplacedWith(Expected);
}

// No board is written here. The echo lines still come first, so the failure line is checked only
// at the end of the transcript.
TEST_F(AccessFlags, MissingBoardIsTheFailureLine) {
  Run("A1", "ON", 1);
  EXPECT_TRUE(Params.Refused);
  EXPECT_TRUE(EndsWith(Transcript, "Flag A1 will be set : ON\n\n" + std::string(FailureLine)));
}

TEST(ShowAccessFlag, ReadsBothBits) {
  struct Case { int Kind; uint8_t Flags, NotFlags; const char* Shown; };
  // The mask for bit 2 is 0x04. 0xFB is every bit but that one, so the OFF case shows that
  // neighbouring bits are ignored. Both bits set is a state none of the settings writes, shown as
  // a question mark.
  const Case Cases[] = {{1, 0x04, 0x00, "ON"},   {2, 0x00, 0x04, "NULL"},
                        {3, 0xFB, 0xFB, "OFF"},  {1, 0x04, 0x04, "?"},
                        {4, 0x04, 0x00, "ON/ON/ON"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Shown);
    AreaRecord R{};
    for (int I = 0; I < KindSets[C.Kind].Count; ++I) {
      R.Bytes[KindSets[C.Kind].Flags[I] + 1] = C.Flags;
      R.Bytes[KindSets[C.Kind].NotFlags[I] + 1] = C.NotFlags;
    }
    ChangeStep S{};
    S.Kind = C.Kind;
    S.Bank = 1;
    S.Bit = 2;
    ShownValue Out;
    ShowAccessFlag(R, S, Out);
    EXPECT_EQ(ShownText(Out), C.Shown);
  }
  // Bank and Bit stay 0 here, so the flag is A1. Each array holds a different state, which fixes
  // the order of the three parts as read, write, sysop.
  AreaRecord R{};
  R.Bytes[OffWriteFlags] = 1;
  R.Bytes[OffSysopNotFlags] = 1;
  ChangeStep S{};
  S.Kind = 4;
  ShownValue Out;
  ShowAccessFlag(R, S, Out);
  EXPECT_EQ(ShownText(Out), "OFF/ON/NULL");
}

}  // namespace
