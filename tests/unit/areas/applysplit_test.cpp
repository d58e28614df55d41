// APPLY's file read in two halves at once: whatever the file holds, the
// plan and the reason are the ones a single reader gives, and the halves
// are joined only where the first ends at a row start outside any quote
// and the second was read whole without an error.
#include <algorithm>

#include "testutil.h"

namespace {

const std::string Head = "area,name,read_security,#notes\n";

// Rows From to To, each ended by End.
std::string Rows(int From, int To, const std::string& End = "\n") {
  std::string Text;
  for (int N = From; N <= To; ++N)
    Text += std::to_string(N) + ",Area " + std::to_string(N) + "," + std::to_string(N % 50) + "," + End;
  return Text;
}

// Text with semicolons for its commas, as many spreadsheets write it.
std::string Semicolons(std::string Text) {
  std::replace(Text.begin(), Text.end(), ',', ';');
  return Text;
}

// ASCII Text as UTF-16LE.
std::string Utf16Le(const std::string& Text) {
  std::string Out;
  for (char C : Text) Out += std::string(1, C) + '\0';
  return Out;
}

// A last row, area Area, whose notes are Pad bytes long.
std::string PadRow(int Area, size_t Pad, const std::string& End = "\n") {
  return std::to_string(Area) + ",Tail,1," + std::string(Pad, 'n') + End;
}

// Before, then Odd, then rows from area From on and a last row as long as
// put the middle of the whole within Odd's first At bytes (and past
// Before's end).
std::string MiddleWithin(const std::string& Before, const std::string& Odd, size_t At, int From) {
  for (int N = 0; N < 100; ++N)
    for (size_t Pad = 0; Pad < 40; ++Pad) {
      const std::string Text = Before + Odd + Rows(From, From + N - 1) + PadRow(From + N, Pad);
      const size_t Middle = Text.size() / 2;
      if (Middle >= Before.size() && Middle <= Before.size() + At) return Text;
    }
  ADD_FAILURE() << "no row count puts the middle within " << Odd;
  return {};
}

class ApplySplit : public ScratchBoard {
 protected:
  struct Reading {
    bool Good = false;
    std::string Why;
    std::vector<uint32_t> RowOf;
    std::vector<uint8_t> Bytes;  // the areas' rows, in area order
    bool Split = false;
  };
  Reading Read(const std::string& Text, size_t BlockBytes, uint64_t SplitFrom) {
    WriteFile("apply.csv", Text);
    SetPlan Plan;
    Plan.File = Path("apply.csv");
    ApplyReading How;
    How.BlockBytes = BlockBytes;
    How.SplitFrom = SplitFrom;
    Reading R;
    R.Good = ReadApplyFile(Plan, "", R.Why, How);
    R.RowOf = Plan.RowOf;
    for (size_t Area = 1; Area < Plan.RowOf.size(); ++Area)  // each area's row, wherever it is kept
      if (const uint8_t* Row = ApplyRowOf(Plan, int(Area)))
        R.Bytes.insert(R.Bytes.end(), Row, Row + Plan.Rows.Stride);
    R.Split = How.Split;
    return R;
  }
  // Text read in halves reads as in one go, and is joined when Joined says
  // (where there is a second thread to read it); whether it reads without
  // a reason.
  bool ExpectAsOneReader(const std::string& Text, bool Joined, uint64_t SplitFrom = 1) {
    bool Good = true;
    for (size_t BlockBytes : {size_t(16), size_t(7), size_t(61)}) {
      SCOPED_TRACE(testing::Message() << "blocks of " << BlockBytes);
      const Reading One = Read(Text, BlockBytes, UINT64_MAX);
      const Reading Halves = Read(Text, BlockBytes, SplitFrom);
      EXPECT_FALSE(One.Split);
      EXPECT_EQ(Halves.Split, Joined && platform::WorkAsideRuns());
      EXPECT_EQ(Halves.Good, One.Good);
      EXPECT_EQ(Halves.Why, One.Why);
      EXPECT_EQ(Halves.RowOf, One.RowOf);
      EXPECT_EQ(Halves.Bytes, One.Bytes);
      Good = Good && One.Good;
    }
    return Good;
  }
};

TEST_F(ApplySplit, HalvesReadAsOneReader) {
  const std::string Plain = Head + Rows(1, 40);
  // a quoted note whose line end, the first after the middle, reads from
  // there on as good rows of their own (the note itself is refused: a
  // line end is no text)
  const std::string QuotedLineEnd = "41,a,5,\"" + std::string(24, 'x') + "\n42,y,5,z\"\n";
  const struct {
    const char* What;
    std::string Text;
    bool Joined, Good;
  } Cases[] = {
      {"plain rows", Plain, true, true},
      {"CRLF", "area,name,read_security,#notes\r\n" + Rows(1, 40, "\r\n"), true, true},
      {"semicolons", Semicolons(Plain), true, true},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + Plain, true, true},
      {"UTF-16: converted, so read in one go", "\xFF\xFE" + Utf16Le(Plain), false, true},
      {"semicolons, an error in the second half", Semicolons(Plain + "41,a,abc,\n"), false, false},
      {"no line end at the end", Plain + "41,Last,5,", true, true},
      {"empty lines at the end", Plain + "\n\r\n\n", true, true},
      {"quoted cells in both halves", Head + "1,\"A, b\",1,\n" + Rows(2, 39) + "40,\"C \"\"d\"\"\",2,\n", true, true},
      {"the second half empty: its one line end ends the file",
       Head + Rows(1, 3) + "4,x,5," + std::string(600, 'n') + "\n", true, true},
      {"no line end after the middle", Head + Rows(1, 3) + "4,x,5," + std::string(600, 'n'), false, true},
      {"the middle in a quoted field with a line end in it",
       MiddleWithin(Head + Rows(1, 40), QuotedLineEnd, 24, 43), false, false},
      {"the middle at an empty line", MiddleWithin(Head + Rows(1, 40), "\n", 0, 41), false, false},
      {"an area in both halves", Plain + Rows(3, 3), false, false},
      {"an area twice in the second half", Plain + Rows(41, 41) + Rows(41, 41), false, false},
      {"an error in the first half", Head + "x,a,1,\n" + Rows(2, 40), false, false},
      {"an error in the second half", Plain + "41,a,abc,\n", false, false},
      {"errors in both halves", Head + "1,a,abc,\n" + Rows(2, 40) + "x,a,1,\n", false, false},
      {"too few fields in the second half", Plain + "41,a\n", false, false},
      {"a quote left open at the end", Plain + "41,\"a,5,\n", false, false},
      {"text after a closing quote in the second half", Plain + "41,\"a\"b,5,\n", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(ExpectAsOneReader(C.Text, C.Joined), C.Good);
  }
}

// The middle on each byte of a CRLF and of the rows around it: the first
// half ends after the LF, wherever the middle falls.
TEST_F(ApplySplit, TheMiddleAnywhereInCrlfRows) {
  bool OnCr = false, OnLf = false;
  for (size_t Pad = 0; Pad < 32; ++Pad) {
    const std::string Text =
        "area,name,read_security,#notes\r\n" + Rows(1, 40, "\r\n") + PadRow(41, Pad, "\r\n");
    SCOPED_TRACE(testing::Message() << "notes of " << Pad);
    OnCr = OnCr || Text[Text.size() / 2] == '\r';
    OnLf = OnLf || Text[Text.size() / 2] == '\n';
    ExpectAsOneReader(Text, true);
  }
  EXPECT_TRUE(OnCr && OnLf);
}

// A file below the size to split, or one whose header is not yet read
// when the first half would end, is read by one reader.
TEST_F(ApplySplit, SmallFilesAreReadInOneGo) {
  const std::string Text = Head + Rows(1, 40);
  ExpectAsOneReader(Text, false, Text.size() + 1);
  ExpectAsOneReader(Text, true, Text.size());
  ExpectAsOneReader(Head + "1,a,1,\n", false);
}

// With a test's fault armed the file calls stay on one thread, in one
// order: no second half.
TEST_F(ApplySplit, NoSecondThreadWhileAFaultIsArmed) {
  platform::FailCountdown = 1000;
  EXPECT_FALSE(platform::WorkAsideRuns());
  ExpectAsOneReader(Head + Rows(1, 40), false);
  platform::FailCountdown = 0;
}

}  // namespace
