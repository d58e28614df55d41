/*
 * Runs SetAreaToggle with its seven kinds on small boards and checks the stored bytes, the screen
 * text and the value text it leaves. Kinds 1 to 4 take YES or NO and write one bit of the
 * attribute byte, while kinds 5 to 7 take no value and write bits 3 and 5 as a pair. A test writes
 * a board, queues typed input where a prompt is due, calls Run, and compares the result with a
 * copy of Before that it has edited itself. The loops call Fresh ahead of each board so that one
 * case does not build on another. The last test gives ShowToggle single records and needs no
 * board.
 */
#include "opfixture.h"

namespace {

class AreaToggles : public OperationTest {
 protected:
  // The arguments go through members so that a test can read afterwards what the call left in
  // them: after a typed no, ValueText holds NO and a backslash. Group 0 stands for all groups.
  void Run(int Kind, const char* Value, int16_t First = 1, int16_t Last = 5,
           int16_t Group = 0) {
    FirstArea = First;
    LastArea = Last;
    GroupNumber = Group;
    ValueText = MakeText(Value);
    SetAreaToggle(Params, FirstArea, LastArea, GroupNumber, ValueText, Kind);
  }
  // Board of N areas with Attribute set to Attr.
  void WriteAttributeBoard(int N, uint8_t Fill, uint8_t Attr) {
    std::vector<AreaRecord> Records;
    for (int I = 1; I <= N; ++I) {
      Records.push_back(FilledRecord(I, Fill));
      // Set after the fill, so the attribute can differ from the bytes around it.
      Records.back().Bytes[OffAttribute] = Attr;
    }
    WriteBoard(Records);
  }
  int16_t FirstArea = 0, LastArea = 0, GroupNumber = 0;
  Text ValueText{};
};

// Indexed by kind; slot 0 is a filler, since kinds start at 1. Kind 4 gives bit 6, mask 0x40.
const int ValueBit[5] = {-1, 0, 1, 2, 6};
// Also indexed by kind. Entries 1 to 4 end in a space because the value follows them; entries 5 to
// 7 end the sentence themselves.
const char* const SummaryText[8] = {"",
                                    " EchoInfo set to ",
                                    " Combined set to ",
                                    " Allow File Attatches set to ",
                                    " Allow Message Deletes set to ",
                                    " are set to Real Names ONLY!",
                                    " are set to Real Names or Handles",
                                    " are set to Handles Only!"};

// Both fills are needed: YES shows on clear bits and NO on set ones. From an attribute of 0xFF, NO
// for kind 4 must leave 0xBF. Areas 1 and 5 lie outside the range 2 to 4 and have to keep their
// bytes.
TEST_F(AreaToggles, YesNoKindsWriteTheirBitOnly) {
  for (int Kind = 1; Kind <= 4; ++Kind)
    for (const char* Value : {"YES", "NO"})
      for (uint8_t Fill : {uint8_t(0x00), uint8_t(0xFF)}) {
        SCOPED_TRACE(std::to_string(Kind) + " " + Value + " fill " + std::to_string(Fill));
        Fresh();
        WriteFilledBoard(5, Fill);
        Run(Kind, Value, 2, 4);
        std::vector<AreaRecord> Expected = Before;
        const uint8_t Mask = uint8_t(1 << ValueBit[Kind]);
        for (int Area = 2; Area <= 4; ++Area) {
          uint8_t& A = Expected[size_t(Area - 1)].Bytes[OffAttribute];
          // The first letter is enough here, as the loop passes only YES and NO. The casts undo
          // the promotion to int, which would otherwise leave ~Mask with its high bits set.
          A = Value[0] == 'Y' ? uint8_t(A | Mask) : uint8_t(A & ~Mask);
        }
        ExpectReplacedWith(Expected);
        EXPECT_TRUE(EndsWith(Transcript, std::string("Message Areas 2 through 4") +
                                             SummaryText[Kind] + Value + "\n\n\n\n"))
            << Transcript;
      }
}

// The two bits hold one choice, so a kind must write both whatever they held: 5 clears them, 6
// leaves only bit 3 and 7 leaves only bit 5. With kind 6, pair 0x20 and others 0xD7, the byte
// starts as 0xF7 and must end as 0xDF.
TEST_F(AreaToggles, NamingKindsRewriteBitsThreeAndFiveTogether) {
  struct Mode { int Kind; int Aliases, Handles; };
  const Mode Modes[] = {{5, 0, 0}, {6, 1, 0}, {7, 0, 1}};
  for (const Mode& M : Modes)
    for (uint8_t Pair : {uint8_t(0x00), uint8_t(0x08), uint8_t(0x20), uint8_t(0x28)})
      for (uint8_t Others : {uint8_t(0x00), uint8_t(0xD7)}) {  // every bit but 3 and 5
        SCOPED_TRACE(std::to_string(M.Kind) + " pair " + std::to_string(Pair) + " others " +
                     std::to_string(Others));
        Fresh();
        WriteAttributeBoard(3, Others ? 0xFF : 0x00, uint8_t(Pair | Others));
        Run(M.Kind, "", 1, 2);
        std::vector<AreaRecord> Expected = Before;
        // The old pair is left out of the expected byte on purpose, since nothing of it may
        // survive. Area 3 is out of range and stays as written.
        for (int Area = 1; Area <= 2; ++Area)
          Expected[size_t(Area - 1)].Bytes[OffAttribute] =
              uint8_t(Others | M.Aliases << 3 | M.Handles << 5);
        ExpectReplacedWith(Expected);
        EXPECT_TRUE(EndsWith(Transcript, std::string("Message Areas 1 through 2") +
                                             SummaryText[M.Kind] + "\n\n\n\n"))
            << Transcript;
      }
}

// The stored text is the input in upper case with a backslash at its end, added only if none is
// there. So yes with one backslash is accepted, but with two it keeps both and is refused. Spaces
// are not trimmed, and a refused value is rewritten in the same way as an accepted one.
TEST_F(AreaToggles, ValueFormsForYesNoKinds) {
  struct Case { const char* In; bool Accepted; const char* Stored; };
  const Case Cases[] = {
      {"yes", true, "YES\\"}, {"Yes", true, "YES\\"}, {"YES", true, "YES\\"},
      {"yes\\", true, "YES\\"}, {"nO", true, "NO\\"}, {"no\\", true, "NO\\"},
      {"Y", false, "Y\\"},     {"N", false, "N\\"},   {"1", false, "1\\"},
      {"0", false, "0\\"},     {" YES", false, " YES\\"}, {"YES ", false, "YES \\"},
      {"ON", false, "ON\\"},   {"yes\\\\", false, "YES\\\\"},
  };
  for (int Kind = 1; Kind <= 4; ++Kind)
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::to_string(Kind) + " |" + C.In + "|");
      Fresh();
      WriteFilledBoard(2, 0x00);
      Run(Kind, C.In);
      EXPECT_EQ(View(ValueText), C.Stored);
      if (C.Accepted)
        EXPECT_FALSE(Params.Refused);
      else
        ExpectRefused();
    }
}

// The reason goes to standard error and quotes the value as it was given, before upper-casing and
// without the added backslash. A typed answer with a leading space therefore shows two spaces
// after "not". Only an empty answer gets the wording without a quoted value.
TEST_F(AreaToggles, RefusalSaysWhy) {
  struct Case { int Kind; const char* Value; const char* Typed; const char* Why; };
  const Case Cases[] = {
      {1, "maybe", "", "ECHOINFO takes YES or NO, not maybe"},
      {2, "Y", "", "COMBINED takes YES or NO, not Y"},
      {3, "", "\n", "FILEATTACH takes YES or NO; no value was given"},
      {4, "", " yes\n", "ALLOWDELS takes YES or NO, not  yes"},
      {4, "yes\\\\", "", "ALLOWDELS takes YES or NO, not yes\\\\"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " |" + C.Value + "|" + C.Typed);
    Fresh();
    WriteFilledBoard(2, 0x00);
    // Queued before Run, because the prompt reads it during the call.
    Type(C.Typed);
    const std::string Err = StandardErrorOf([&] { Run(C.Kind, C.Value); });
    ExpectRefused();
    EXPECT_EQ(Err, "karvelox: " + std::string(C.Why) + "\n");
  }
  // Accepted values and the naming modes, which take none, give no reason;
  // at most the note that the areas already held the value.
  for (int Kind = 1; Kind <= 7; ++Kind) {
    SCOPED_TRACE(Kind);
    Fresh();
    WriteFilledBoard(2, 0x00);
    const std::string Err = StandardErrorOf([&] { Run(Kind, Kind <= 4 ? "no" : "anything"); });
    EXPECT_TRUE(Err.empty() ||
                Err == "karvelox: nothing written: every selected area already held the value\n")
        << Err;
    EXPECT_FALSE(Params.Refused);
  }
}

// An empty value is what makes kinds 1 to 4 ask, so it is the case here that would show a stray
// prompt.
TEST_F(AreaToggles, NamingKindsIgnoreTheValueAndNeverPrompt) {
  for (int Kind = 5; Kind <= 7; ++Kind)
    for (const char* Value : {"", "NO", "whatever", "YES"}) {
      SCOPED_TRACE(std::to_string(Kind) + " " + Value);
      Fresh();
      WriteFilledBoard(2, 0x00);
      Type("YES\n");  // would be read by a prompt
      Run(Kind, Value);
      EXPECT_FALSE(Params.Refused);
      EXPECT_EQ(Transcript.find("YES/NO"), std::string::npos);
      EXPECT_TRUE(EndsWith(Transcript, std::string(SummaryText[Kind]) + "\n\n\n\n"))
          << Transcript;
    }
}

// The prompt comes after the group line and before the first area is changed. The screen shows the
// answer as typed, while ValueText gets the upper-case form with its backslash.
TEST_F(AreaToggles, MissingValueIsPromptedAndStored) {
  struct Case { int Kind; const char* Prompt; };
  const Case Cases[] = {{1, "Enable EchoInfo for areas 1 through 3? YES/NO: "},
                        {2, "Allow Combined Listing for areas 1 through 3? YES/NO: "},
                        {3, "Allow File Attatches for areas 1 through 3? YES/NO: "},
                        {4, "Allow Message Deleting for areas 1 through 3? YES/NO: "}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Kind);
    Fresh();
    WriteFilledBoard(3, 0xFF);
    Type("no\n");
    Run(C.Kind, "", 1, 3);
    EXPECT_NE(Transcript.find(std::string("Group Number        : ALL GROUPS\n\n") + C.Prompt +
                              "no\n\nChanging Area # 1 : Area 1\n"),
              std::string::npos)
        << Transcript;
    EXPECT_EQ(View(ValueText), "NO\\");
    std::vector<AreaRecord> Expected = Before;
    // ~ works on int, so the cast cuts the mask back to a byte: for kind 3, ~(1 << 2) becomes
    // 0xFB.
    for (AreaRecord& R : Expected) R.Bytes[OffAttribute] &= uint8_t(~(1 << ValueBit[C.Kind]));
    ExpectReplacedWith(Expected);
  }
}

// The last case queues nothing at all, unlike the bare newline, which is an empty answer; both are
// refused.
TEST_F(AreaToggles, RefusedTypedAnswersTouchNoFile) {
  for (const char* In : {"\n", "y\n", " yes\n", "maybe\n", ""}) {
    SCOPED_TRACE(In);
    Fresh();
    WriteFilledBoard(2, 0x00);
    Type(In);
    Run(3, "");
    ExpectRefused();
  }
}

TEST_F(AreaToggles, WholeTranscriptOfARun) {
  // Bit 6 is set beforehand to show that it survives: 0x40 with bit 0 added gives 0x41.
  WriteAttributeBoard(3, 0x00, 0x40);
  Run(1, "Yes", 1, 3);
  EXPECT_EQ(Transcript,
            "Setting the Echoinfo option\n"
            "\n"
            "First Message Base  : 1\n"
            "Last Message Base   : 3\n"
            "Group Number        : ALL GROUPS\n"
            "\n"
            "Changing Area # 1 : Area 1\n"
            "Changing Area # 2 : Area 2\n"
            "Changing Area # 3 : Area 3\n"
            "\n"
            "*****  Completed  ***** \n"
            "3 Message Areas Changed!\n"
            "\n"
            "Message Areas 1 through 3 EchoInfo set to YES\n\n\n\n");
  std::vector<AreaRecord> Expected = Before;
  for (AreaRecord& R : Expected) R.Bytes[OffAttribute] = 0x41;
  ExpectReplacedWith(Expected);
}

// A first area of 0 makes the call ask for one. The typed 7 lies above the last area, 2, so the
// range is empty: no area is changed and the count is 0, yet the run completes and is not refused.
// The summary names the range as entered, without swapping its ends.
TEST_F(AreaToggles, NamingKindWholeTranscript) {
  WriteAttributeBoard(2, 0xFF, 0x28);
  Type("7\n");
  Run(6, "", 0, 2, 0);
  EXPECT_EQ(Transcript,
            "Setting the Real Names or Aliases option\n"
            "\n"
            "Enter first message base to modify : 7\n"
            "Last Message Base   : 2\n"
            "Group Number        : ALL GROUPS\n"
            "\n"
            "\n"
            "*****  Completed  ***** \n"
            "0 Message Areas Changed!\n"
            "\n"
            "Message Areas 7 through 2 are set to Real Names or Handles\n\n\n\n");
  ExpectReplacedWith(Before);
}

// Kinds 5 to 7 all show the naming mode held in bits 3 and 5, not the mode of the kind asked
// about: kind 7 on 0xD7, where both bits are clear, shows Real Names. Both bits set match no mode
// and show a question mark. In 0xFE and 0xFB the tested bit is the only clear one, so a wrong mask
// would read YES.
TEST(ShowToggle, ValueAndNamingMode) {
  struct Case { int Kind; uint8_t Attr; const char* Shown; };
  const Case Cases[] = {{1, 0x01, "YES"},       {1, 0xFE, "NO"},     {2, 0x02, "YES"},
                        {3, 0xFB, "NO"},        {4, 0x40, "YES"},    {5, 0x00, "Real Names"},
                        {6, 0x08, "Aliases"},   {7, 0x20, "Handles"}, {5, 0x28, "?"},
                        {7, 0xD7, "Real Names"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " " + std::to_string(C.Attr));
    AreaRecord R{};
    R.Bytes[OffAttribute] = C.Attr;
    ChangeStep S{};
    S.Kind = C.Kind;
    ShownValue Out;
    ShowToggle(R, S, Out);
    EXPECT_EQ(ShownText(Out), C.Shown);
  }
}

}  // namespace
