// The help listing with its pause, the --help text, and the closing screen
// after menu mode, read back from the plain transcript and the screen model.
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "listing.h"
#include "testutil.h"

namespace {

// Text longer than Width comes back uncut. The comparison is needed because the sizes are
// unsigned: Width - S.size() would wrap to a huge count instead of going negative.
std::string Padded(const std::string& S, size_t Width) {
  return S + std::string(Width > S.size() ? Width - S.size() : 0, ' ');
}

// The listing as "karvelox ?" shows it: the golden text, its pause after
// the 17th line.
const std::vector<std::string> HelpLines = [] {
  std::vector<std::string> L;
  std::string_view Text = GoldenListing;
  while (!Text.empty()) {
    const size_t End = Text.find('\n');
    L.emplace_back(Text.substr(0, End));
    Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
  }
  L.insert(L.begin() + 17, "Hit a key to continue...");
  return L;
}();

std::string Lines(size_t From, size_t To) {  // 1-based, inclusive
  std::string S;
  // Nothing checks the range: From must be at least 1 and To at most 34, or the index leaves the
  // vector.
  for (size_t N = From; N <= To; ++N) S += HelpLines[N - 1] + "\n";
  return S;
}

// What is left of the typed input.
std::string Unread() {
  // Reading uses the input up, so a second call in the same test would return an empty string.
  std::string S;
  char C;
  while (read(platform::InputFd, &C, 1) == 1) S += C;
  return S;
}

class Help : public PlainRun {
 protected:
  void SetUp() override {
    PlainRun::SetUp();
    // The banner is drawn first so that the listing starts beneath it, as the scrolling test
    // expects; clearing the transcript then leaves just what the test itself writes.
    DrawBanner();
    Transcript.clear();
  }
};

}  // namespace

TEST_F(Help, ListingWithOnePauseAndTheClosingLineEnds) {
  Type("xy");
  ShowHelp();
  EXPECT_EQ(Transcript, Lines(1, 34) + "\n\n\n\n");
  EXPECT_EQ(Unread(), "y");  // the pause took one key and did not show it
}

TEST_F(Help, EndOfInputAtThePauseGoesOn) {
  // Nothing was typed, so the pause meets the end of input. It must neither hang nor cut the
  // listing short.
  ShowHelp();
  EXPECT_EQ(Transcript, Lines(1, 34) + "\n\n\n\n");
}

TEST_F(Help, ListingScrollsAndLeavesTheCursorOnRow17) {
  // The explicit length is needed: built from the literal alone, the string would stop at the NUL
  // and be empty.
  Type(std::string("\0", 1));  // an extended key's first character ends the pause too
  ShowHelp();
  // 34 lines and four line ends in 21 rows: lines 19 to 34 remain on top.
  for (int Row = 1; Row <= 21; ++Row) {
    SCOPED_TRACE(Row);
    const std::string Want = Row <= 16 ? HelpLines[size_t(Row + 17)] : "";
    // The window starts at screen row 5, hence the 4 added to the window row.
    EXPECT_EQ(ScreenText(1, Row + 4, 80), Padded(Want, 80));
  }
  EXPECT_EQ(ScreenText(2, 2, 14), "      KARVELOX");  // the banner stays
  EXPECT_EQ(platform::TheScreen.Top, 5);
  EXPECT_EQ(platform::TheScreen.Row, 17);
  EXPECT_EQ(platform::TheScreen.Col, 1);
}

TEST_F(Help, NoLineWrapsInTheWindow) {
  // A wrapped line would take two rows and upset the row arithmetic of the scrolling test.
  for (const std::string& Line : HelpLines) EXPECT_LE(Line.size(), 75u) << Line;
}

TEST_F(Help, UsageIsTheListingWithoutThePauseThenTheFlags) {
  // The key is typed only to show at the end that WriteUsage did not take it.
  Type("x");
  WriteUsage();
  const std::string Flags =
      "\nFlags, anywhere on the command line:\n"
      "  -h, --help      this listing\n"
      "  --version       the program's version\n";
  EXPECT_EQ(Transcript.substr(0, Lines(1, 17).size() + Lines(19, 34).size() + Flags.size()),
            Lines(1, 17) + Lines(19, 34) + Flags);
  for (const char* Flag : {"  -n, --dry-run ", "  --alt-groups ", "  --csv ", "  --json ", "  --areas ",
                           "--group N", "  --name GLOB ", "--type T", "  --used ", "--all",
                           "  --where C=V "})
    EXPECT_NE(Transcript.find(Flag), std::string::npos) << Flag;
  EXPECT_EQ(Unread(), "x");  // no pause
}

TEST_F(Help, UsageLinesFitEightyColumns) {
  WriteUsage();
  size_t Start = 0;
  // Each step measures the text between two line feeds, without the line feed itself; text after
  // the last one is not measured. The limit of 79 keeps the last of 80 columns free, where some
  // terminals would wrap.
  for (size_t End; (End = Transcript.find('\n', Start)) != std::string::npos; Start = End + 1)
    EXPECT_LE(End - Start, 79u) << Transcript.substr(Start, End - Start);
}

TEST_F(Help, HelpFlagWritesNoBannerAndEndsWithZero) {
  for (const char* Flag : {"--help", "-h"}) {
    SCOPED_TRACE(Flag);
    std::string Output;
    // ExitProgram ends the process, so the run happens in a child, which hands back its exit code
    // and its output.
    const int Code = ExitCodeInChild(
        [&] {
          char Name[] = "karvelox";
          // The arguments need writable, NUL-terminated storage that lives as long as the run, so
          // the flag is copied into a local string.
          std::string F = Flag;
          char* Argv[] = {Name, F.data(), nullptr};
          platform::ExitProgram(RunProgram(2, Argv));
        },
        &Output);
    EXPECT_EQ(Code, 0);
    // The listing must begin at the very first byte, which leaves no room for a banner before it.
    EXPECT_EQ(Output.substr(0, Lines(1, 3).size()), Lines(1, 3));
    EXPECT_EQ(Output.find("Hit a key"), std::string::npos);
    EXPECT_EQ(Output.find("Remote Access Global"), std::string::npos);
  }
}

namespace {

// Code page 437 bytes, padded to exactly the 59 columns inside the box, so the heading's colour
// covers its whole row.
const std::string Heading =
    "        \xAF\xB0\xB1\xB2 Thank You for Using this Program \xB2\xB1\xB0\xAE         ";
const char* const Title = "KARVELOX : The Global Message Area Modifier for RA 2.0";

// The high four bits are the background and the low four the text colour: 0x5E is yellow (14) on
// magenta (5).
constexpr uint8_t WhiteOnBlue = 0x1F, YellowOnMagenta = 0x5E, GreenOnBlue = 0x1A,
                  CyanOnBlue = 0x1B, YellowOnBlue = 0x1E;

}  // namespace

TEST_F(Help, ClosingScreenAfterEscape) {
  Type("xy");
  QuitByEscape();
  EXPECT_EQ(Unread(), "y");  // one key waited for
  EXPECT_EQ(ScreenText(1, 5, 80),
            Padded("<ESC> entered, program terminated.. That`s all folks!!", 80));
  // The box over columns 10-70, rows 8-23, white on blue.
  EXPECT_EQ(ScreenText(10, 8, 61), "\xDA" + std::string(59, '\xC4') + "\xBF");
  EXPECT_EQ(ScreenText(10, 23, 61), "\xC0" + std::string(59, '\xC4') + "\xD9");
  ExpectAttr(10, 8, 61, WhiteOnBlue);
  ExpectAttr(10, 23, 61, WhiteOnBlue);
  for (int Row = 9; Row <= 22; ++Row) {
    EXPECT_EQ(ScreenText(10, Row, 1), "\xB3");
    EXPECT_EQ(ScreenText(70, Row, 1), "\xB3");
  }
  // The colour check below relies on this width: a shorter heading would leave cells at the end of
  // row 9 in the cleared colour.
  ASSERT_EQ(Heading.size(), 59u);
  // Rows are screen rows and texts start at column 11. Where the text is empty, Attr is not
  // compared with any cell, because nothing was written there and the whole row must be white on
  // blue.
  const struct {
    int Row;
    std::string Text;
    uint8_t Attr;
  } Rows[] = {
      {9, Heading, YellowOnMagenta},
      {10, "", WhiteOnBlue},
      {11, "  " + std::string(Title), GreenOnBlue},  // column 30 - 54 / 2 = 3
      {12, "", GreenOnBlue},
      {13, "      If you found this program useful and wish", CyanOnBlue},
      {14, "    to contribute toward future versions of this and", CyanOnBlue},
      {15, "    other helpful utilities, Please send to:", CyanOnBlue},
      {16, "", CyanOnBlue},
      {17, "          Quarn INC.", YellowOnBlue},
      {18, "          c/o The Sysop Desk", YellowOnBlue},
      {19, "          P.O. Box 0000", YellowOnBlue},
      {20, "          Anytown, ST 00000", YellowOnBlue},
      {21, "", YellowOnBlue},
      {22, "                           Hit any key to continue!", CyanOnBlue},
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Row);
    EXPECT_EQ(ScreenText(11, R.Row, 59), Padded(R.Text, 59));
    // The written characters (leading blanks included) in their colour, the
    // rest of the row as cleared; the title is placed by moving the cursor.
    const size_t Skip = R.Row == 11 ? 2 : 0;
    // For the title row, two blanks and 54 characters make 56, so columns 13 to 66 must be green
    // on blue, while columns 11, 12 and 67 to 69 keep the cleared colour.
    for (size_t Col = 0; Col < 59; ++Col) {
      const bool Written = Col >= Skip && Col < R.Text.size();
      EXPECT_EQ(AttrAt(11 + int(Col), R.Row), Written ? R.Attr : WhiteOnBlue)
          << "column " << 11 + Col;
    }
  }
  // Nothing restored: the box's interior, light cyan on blue, small cursor.
  EXPECT_EQ(platform::TheScreen.Left, 11);
  EXPECT_EQ(platform::TheScreen.Top, 9);
  EXPECT_EQ(platform::TheScreen.Right, 69);
  EXPECT_EQ(platform::TheScreen.Bottom, 22);
  EXPECT_EQ(platform::TheScreen.Attr, CyanOnBlue);
  EXPECT_EQ(platform::TheScreen.CursorStart, 6);
  EXPECT_EQ(platform::TheScreen.CursorEnd, 7);
}

TEST_F(Help, ClosingScreenWithoutWait) {
  Type("x");
  // The last argument is the row of the box's top edge: 8 puts the heading on 9 and the title on
  // 11. With false there is no prompt, so row 22 stays blank and the typed key stays unread.
  ThankYouScreen(MakeText(Title), false, 8);
  EXPECT_EQ(Unread(), "x");
  EXPECT_EQ(ScreenText(11, 22, 59), std::string(59, ' '));
  EXPECT_EQ(ScreenText(11, 20, 59), Padded("          Anytown, ST 00000", 59));
  EXPECT_EQ(platform::TheScreen.CursorStart, 6);
  EXPECT_EQ(platform::TheScreen.Row, 14);  // after the empty row 13, no line end on 14
}

TEST_F(Help, TitleColumnRoundsHalfTheLengthDown) {
  struct Case {
    size_t Len;
    int Col;  // window column
  };
  // The column is 30 minus half the length, rounded down: 55 gives 30 - 27 = 3, the same as 54,
  // and 21 gives 30 - 10 = 20. At 58 the title starts in column 1 and ends one short of the right
  // edge.
  const Case Cases[] = {{54, 3}, {55, 3}, {20, 20}, {21, 20}, {1, 30}, {0, 30}, {58, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Len);
    // Without a fresh screen, each case would start with the window and colours that the case
    // before left behind.
    platform::ResetScreen();
    const std::string T(C.Len, 'T');
    // With the top edge on row 4 the whole box moves up by four: the heading is on row 5 and the
    // title on row 7.
    ThankYouScreen(MakeText(T), false, 4);
    EXPECT_EQ(ScreenText(11, 7, 59), Padded(std::string(size_t(C.Col - 1), ' ') + T, 59));
    EXPECT_EQ(ScreenText(11, 5, 59), Heading);  // never scrolled
  }
}

TEST_F(Help, OverlongTitleIsCutSoTheBoxNeverScrolls) {
  // 61 characters, of which the first 58 may remain. Uncut, the title would run over the 59-column
  // row and push the later lines down, scrolling the heading away.
  const std::string T = std::string(58, 'T') + "XYZ";
  // The wait is on but nothing was typed, so the end of input has to end it.
  ThankYouScreen(MakeText(T), true, 8);
  EXPECT_EQ(ScreenText(11, 9, 59), Heading);
  EXPECT_EQ(ScreenText(11, 11, 59), std::string(58, 'T') + " ");
  // A blank row under the title shows that the cut tail was dropped and not wrapped. The prompt on
  // row 22 shows that the lines below kept their places.
  EXPECT_EQ(ScreenText(11, 12, 59), std::string(59, ' '));
  EXPECT_EQ(ScreenText(11, 22, 59), Padded("                           Hit any key to continue!", 59));
}
