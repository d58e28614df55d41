/*
 * Exercises ChangeAreaType and ChangeAreaStatus, which each write a numbered choice into one byte
 * of the selected areas. The number given or typed is one more than the byte stored, so choice 1
 * is stored as 0. Run picks the operation by kind, and the board tests follow a value from
 * argument or prompt to the file, the transcript and the reason on standard error. The last two
 * tests need no board: ShowAreaByte turns a stored byte into text, and ReadNamedByte and ReadYesNo
 * turn words into values.
 */
#include "opfixture.h"

namespace {

// ShowAreaByte receives these same numbers in ChangeStep's Kind, so they cannot be renumbered here
// alone.
constexpr int KindType = 1, KindStatus = 2;

class AreaTypeStatus : public OperationTest {
 protected:
  // The members are what the operation works on, so a test can read back a first area or a choice
  // that was typed at a prompt.
  void Run(int Kind, const char* Value, int16_t First = 1, int16_t Last = 5,
           int16_t Group = 0) {
    FirstArea = First;
    LastArea = Last;
    GroupNumber = Group;
    ValueText = MakeText(Value);
    if (Kind == KindType)
      ChangeAreaType(Params, FirstArea, LastArea, GroupNumber, ValueText);
    else
      ChangeAreaStatus(Params, FirstArea, LastArea, GroupNumber, ValueText);
  }
  int16_t FirstArea = 0, LastArea = 0, GroupNumber = 0;
  Text ValueText{};
};

// Stored is the number in Value less one. SummaryEnd is the tail of the summary after "is set to"
// and carries its own newline.
struct Choice {
  int Kind;
  const char* Value;
  uint8_t Stored;
  const char* SummaryEnd;
};

const Choice Choices[] = {
    {KindType, "1", 0, "Local Mail\n"},       {KindType, "2", 1, "Net Mail\n"},
    {KindType, "3", 2, "Echo Mail\n"},        {KindStatus, "1", 0, "Pvt/Public Status!\n"},
    {KindStatus, "2", 1, "Private Status!\n"}, {KindStatus, "3", 2, "Public Status!\n"},
    {KindStatus, "4", 3, "Read Only Status!\n"}, {KindStatus, "5", 4, "No Replies Status!\n"},
};

// Choice 1 stores 0, which a zero-filled board already holds, so only the 0xFF fill proves that
// its byte is written. Areas 1 and 5 are out of range and must not change.
TEST_F(AreaTypeStatus, EachChoiceWritesItsByteOnly) {
  for (const Choice& C : Choices)
    for (uint8_t Fill : {uint8_t(0x00), uint8_t(0xFF)}) {
      SCOPED_TRACE(std::to_string(C.Kind) + " " + C.Value + " fill " + std::to_string(Fill));
      Fresh();
      WriteFilledBoard(5, Fill);
      Run(C.Kind, C.Value, 2, 4);
      std::vector<AreaRecord> Expected = Before;
      for (int Area = 2; Area <= 4; ++Area)
        Expected[size_t(Area - 1)].Bytes[C.Kind == KindType ? OffAreaType : OffStatus] = C.Stored;
      ExpectReplacedWith(Expected);
      // With the newline in SummaryEnd the transcript closes on five newlines, one more than after
      // a toggle.
      EXPECT_TRUE(EndsWith(Transcript, std::string(" is set to ") + C.SummaryEnd + "\n\n\n\n"))
          << Transcript;
    }
}

// The number may have a leading space, a plus sign or a dollar sign. The echo label says Type for
// a status too, and the echoed name is shorter than the summary's: Read Only here, Read Only
// Status! there.
TEST_F(AreaTypeStatus, GivenChoiceEchoesItsName) {
  struct Case { int Kind; const char* Value; const char* Echo; };
  const Case Cases[] = {{KindType, "2", "Net Mail"},     {KindType, " 3", "Echo Mail"},
                        {KindType, "$1", "Local Mail"},  {KindStatus, "4", "Read Only"},
                        {KindStatus, "+5", "No Replies"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Value);
    Fresh();
    WriteFilledBoard(2, 0x00);
    Run(C.Kind, C.Value);
    EXPECT_NE(Transcript.find(std::string("Group Number        : ALL GROUPS\n"
                                          "Message Areas Type : ") +
                              C.Echo + "\n\nChanging Area # 1 : Area 1\n"),
              std::string::npos)
        << Transcript;
    EXPECT_EQ(View(ValueText), C.Value);  // a given text stays as it was
  }
}

// 65537 and 65538 would turn into 1 and 2 if cut to 16 bits, so the range has to be judged on the
// full number; 99999999999 does not even fit in 32 bits. A trailing space is refused although a
// leading one is accepted. 4 is refused only as a type, since status has five choices.
TEST_F(AreaTypeStatus, ChoiceOutsideTheTableIsRefused) {
  struct Case { int Kind; const char* Value; };
  const Case Cases[] = {{KindType, "0"},     {KindType, "4"},      {KindType, "6"},
                        {KindType, "-1"},    {KindType, "65537"},  {KindType, "65538"},
                        {KindStatus, "0"},   {KindStatus, "6"},    {KindStatus, "65537"},
                        {KindStatus, "x"},   {KindType, "2 "},     {KindType, "2x"},
                        {KindStatus, "3.0"}, {KindType, "99999999999"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " |" + C.Value + "|");
    Fresh();
    // 0x5A is not a byte that a choice stores (0 to 4), so a stray write would show.
    WriteFilledBoard(3, 0x5A);
    Run(C.Kind, C.Value);
    ExpectRefused();
    // the echo line stops after its label and the failure line follows it
    EXPECT_TRUE(EndsWith(Transcript, "Group Number        : ALL GROUPS\n"
                                     "Message Areas Type : \n" + std::string(FailureLine)))
        << Transcript;
  }
}

// The punctuation tells two refusals apart: a comma leads to a number outside the table, a
// semicolon to text that is no number or to no value at all. -1 parses and is merely out of range,
// while 3.0 does not parse.
TEST_F(AreaTypeStatus, RefusalSaysWhy) {
  struct Case { int Kind; const char* Value; const char* Typed; std::string Why; };
  const std::string TypeTakes = "MESSAGETYPE takes 1 to 3 (1=Local, 2=Netmail, 3=Echomail)";
  const std::string StatusTakes =
      "MESSAGESTAT takes 1 to 5 (1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies)";
  const Case Cases[] = {
      {KindType, "4", "", TypeTakes + ", not 4"},
      {KindType, "0", "", TypeTakes + ", not 0"},
      {KindType, "2x", "", TypeTakes + "; 2x is not a number"},
      {KindType, "", "\n", TypeTakes + "; no value was given"},
      {KindStatus, "6", "", StatusTakes + ", not 6"},
      {KindStatus, "-1", "", StatusTakes + ", not -1"},
      {KindStatus, "", "3.0\n", StatusTakes + "; 3.0 is not a number"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + " |" + C.Value + "|" + C.Typed);
    Fresh();
    WriteFilledBoard(3, 0x5A);
    Type(C.Typed);
    const std::string Err = StandardErrorOf([&] { Run(C.Kind, C.Value); });
    ExpectRefused();
    EXPECT_EQ(Err, "karvelox: " + C.Why + "\n");
  }
  // Choice 5 stores 4 over 0x5A, which is a real change, so standard error must stay empty, even
  // of the note that areas already held the value.
  Fresh();
  WriteFilledBoard(3, 0x5A);
  EXPECT_EQ(StandardErrorOf([&] { Run(KindStatus, "5"); }), "");
  EXPECT_FALSE(Params.Refused);
}

// The echo line with the choice's name is printed only for a value passed in. Here the 3 appears
// after Select because it was typed, and no Message Areas Type line follows.
TEST_F(AreaTypeStatus, TypedChoiceIsNotEchoed) {
  WriteFilledBoard(3, 0x00);
  Type("3\n");
  Run(KindType, "", 1, 3);
  EXPECT_EQ(Transcript,
            "Changing the Type of Message Areas\n"
            "\n"
            "First Message Base  : 1\n"
            "Last Message Base   : 3\n"
            "Group Number        : ALL GROUPS\n"
            "\n"
            "Change message areas 1 through 3 to what type?\n"
            "  <1=Local, 2=Netmail, 3=Echomail>   Select : 3\n"
            "\n"
            "Changing Area # 1 : Area 1\n"
            "Changing Area # 2 : Area 2\n"
            "Changing Area # 3 : Area 3\n"
            "\n"
            "*****  Completed  ***** \n"
            "3 Message Areas Changed!\n"
            "\n"
            "Message Areas 1 through 3 is set to Echo Mail\n"
            "\n\n\n\n");
  // The typed answer is kept without its newline, and unlike a toggle's value it gets no
  // backslash.
  EXPECT_EQ(View(ValueText), "3");
  std::vector<AreaRecord> Expected = Before;
  for (AreaRecord& R : Expected) R.Bytes[OffAreaType] = 2;
  ExpectReplacedWith(Expected);
}

TEST_F(AreaTypeStatus, StatusPromptAndWholeTranscript) {
  WriteFilledBoard(4, 0xFF);
  Type("4\n");
  Run(KindStatus, "", 0, 4, 3);  // first area asked for too
  EXPECT_EQ(Transcript,
            "Changing the STATUS of Message Areas\n"
            "\n"
            "Enter first message base to modify : 4\n"
            "Last Message Base   : 4\n"
            "Group Number        : 3\n"
            "\n"
            "Change message areas 4 through 4 to what type?\n"
            "  <1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies> Select : \n"
            "\n"
            "MESSAGES.RA not found!! Please check your RA environment setting!!\n");
  // the one typed line answered the area prompt; the empty answer that
  // follows is refused
  ExpectRefused();

  Fresh();
  WriteFilledBoard(4, 0xFF);
  // One line for each prompt: 2 is the first area, 4 the choice. Of areas 2 to 4 only area 2 is in
  // group 3, so the count is 1 although the summary names the whole range.
  Type("2\n4\n");
  Run(KindStatus, "", 0, 4, 3);
  EXPECT_EQ(Transcript,
            "Changing the STATUS of Message Areas\n"
            "\n"
            "Enter first message base to modify : 2\n"
            "Last Message Base   : 4\n"
            "Group Number        : 3\n"
            "\n"
            "Change message areas 2 through 4 to what type?\n"
            "  <1=Pvt/Pub, 2=Private, 3=Public, 4=Read Only, 5=No Replies> Select : 4\n"
            "\n"
            "Changing Area # 2 : Area 2\n"
            "\n"
            "*****  Completed  ***** \n"
            "1 Message Areas Changed!\n"
            "\n"
            "Message Areas 2 through 4 in Group # 3 is set to Read Only Status!\n"
            "\n\n\n\n");
  EXPECT_EQ(FirstArea, 2);
  std::vector<AreaRecord> Expected = Before;
  // Index 1 is area 2, and choice 4 is stored as 3.
  Expected[1].Bytes[OffStatus] = 3;
  ExpectReplacedWith(Expected);
}

// The list serves both kinds, so its numbers are outside both tables; 4 or 5 would be a valid
// status.
TEST_F(AreaTypeStatus, RefusedTypedAnswersTouchNoFile) {
  const char* const Typed[] = {"\n", "x\n", "3 \n", "0\n", "6\n", "65537\n"};
  for (int Kind : {KindType, KindStatus})
    for (const char* In : Typed) {
      SCOPED_TRACE(std::to_string(Kind) + " " + In);
      Fresh();
      WriteFilledBoard(2, 0x00);
      Type(In);
      Run(Kind, "");
      ExpectRefused();
      EXPECT_TRUE(EndsWith(Transcript, "Select : " + std::string(In) + "\n" + FailureLine))
          << Transcript;
    }
}

// A byte past the end of its name table is shown as a plain number: type names stop at 2, so 3
// shows as "3".
TEST(ShowAreaByte, NamesTheStoredValue) {
  struct Case { int Kind; uint8_t Stored; const char* Shown; };
  const Case Cases[] = {{KindType, 0, "Local Mail"}, {KindType, 2, "Echo Mail"},
                        {KindType, 3, "3"},          {KindStatus, 0, "Pvt/Public"},
                        {KindStatus, 4, "No Replies"}, {KindStatus, 200, "200"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Shown);
    AreaRecord R{};
    R.Bytes[C.Kind == KindType ? OffAreaType : OffStatus] = C.Stored;
    ChangeStep S{};
    S.Kind = C.Kind;
    ShownValue Out;
    ShowAreaByte(R, S, Out);
    EXPECT_EQ(ShownText(Out), C.Shown);
  }
}

// A column's word is read whole, in any case: a part of it, more than it
// or a byte 0 within is no word of the table.
TEST(ColumnWords, ReadWholeInAnyCase) {
  // Each word is tried as a type, a status and a yes/no, and one text can mean something different
  // in each: "1" is byte 0 in both name tables but yes in the third. Plain numbers count from 1,
  // while a number after # is the byte itself, so #7 is accepted although no name goes with it.
  // Words with a byte 0 in them are built with an explicit length, because a bare literal would
  // end at that byte.
  struct Case { std::string In; int Type; int Status; int YesNo; };  // -1: refused
  const Case Cases[] = {
      {"Local", 0, -1, -1},     {"ECHO", 2, -1, -1},           {"net", 1, -1, -1},
      {"Loc", -1, -1, -1},      {"Locals", -1, -1, -1},        {"", -1, -1, -1},
      {std::string("Net\0", 4), -1, -1, -1},                   {"2", 1, 1, -1},
      {"#7", 7, 7, -1},         {"pvt/pub", -1, 0, -1},        {"NoReply", -1, 4, -1},
      {"Pvt", -1, -1, -1},      {"NoReplyX", -1, -1, -1},      {"yes", -1, -1, 1},
      {"TRUE", -1, -1, 1},      {"1", 0, 0, 1},                {"No", -1, -1, 0},
      {"0", -1, -1, 0},         {"ye", -1, -1, -1},            {"yess", -1, -1, -1},
      {std::string("no\0", 3), -1, -1, -1},                    {"fals", -1, -1, -1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In);
    // 99 is no expected result, so a reader that reports success without storing a value fails the
    // first comparison.
    uint8_t Stored = 99;
    EXPECT_EQ(ReadNamedByte(C.In, TypeNames, TypeCount, Stored) ? Stored : -1, C.Type);
    EXPECT_EQ(ReadNamedByte(C.In, StatusNames, StatusCount, Stored) ? Stored : -1, C.Status);
    bool Yes = false;
    EXPECT_EQ(ReadYesNo(C.In, Yes) ? int(Yes) : -1, C.YesNo);
  }
}

}  // namespace
