#include <climits>

#include "console/console.h"
#include "platform/internal.h"
#include "testutil.h"

namespace {
class PlainMode : public PlainRun {};
}  // namespace

TEST_F(PlainMode, BannerAndLinesAsATranscript) {
  DrawBanner();
  platform::WriteChars("Nothing");
  platform::LineEnd();
  EXPECT_EQ(Transcript,
            "      KARVELOX; Remote Access Global Message Area Modifier,  Version 2.03\n"
            "      for Remote Access 2.0X,   by Quarn INC.                April 1994\n"
            "Nothing\n");
}

TEST_F(PlainMode, CursorMovesWindowsAndClearsEndAPendingLineOnly) {
  platform::WriteChars("a");
  platform::MoveCursor(5, 1);  // same row: no line end
  platform::WriteChars("b");
  platform::MoveCursor(1, 3);
  platform::MoveCursor(1, 4);  // nothing pending: nothing written
  platform::WriteChars("c");
  platform::ClearWindow();
  platform::ClearWindow();
  platform::WriteChars("d");
  platform::SetWindow(1, 1, 80, 25);
  platform::WriteChars(std::string(100, 'x'));  // wrapping writes nothing
  EXPECT_EQ(Transcript, "ab\nc\nd\n" + std::string(100, 'x'));
}

TEST_F(PlainMode, CodePage437GoesOutAsUtf8) {
  platform::WriteChars("\x84\xB0\x01");
  platform::WriteChar(0);
  EXPECT_EQ(Transcript, "\xC3\xA4\xE2\x96\x91\xE2\x98\xBA ");
}

TEST_F(PlainMode, LineInputKeepsPrintableCharactersAndEchoes) {
  struct Case {
    const char* Typed;
    const char* Answer;
  };
  const Case Cases[] = {{"20\n", "20"},       {"a\r\n", "a"},         {"\n", ""},
                        {"x\ty\x1bz\n", "xyz"}, {"\xC3\xA4\n", "\x84"}, {"\xE2\x82\xAC\n", "?"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Typed);
    Transcript.clear();
    Type(C.Typed);
    std::string Line;
    EXPECT_TRUE(platform::ReadLine(Line));
    EXPECT_EQ(Line, C.Answer);
    EXPECT_EQ(Transcript, platform::Cp437ToUtf8Text(C.Answer) + "\n");
  }
  Type(std::string(200, 'q') + "\n");
  std::string Line;
  platform::ReadLine(Line);
  EXPECT_EQ(Line.size(), 126u);
}

TEST_F(PlainMode, EndOfInput) {
  Type("");
  std::string Line = "old";
  EXPECT_FALSE(platform::ReadLine(Line));
  EXPECT_EQ(Line, "");
  EXPECT_EQ(platform::ReadKey(), 13);  // a key wait goes on
  EXPECT_EQ(ExitCodeInChild([] { ReadNumber("a prompt"); }), 106);
}

TEST_F(PlainMode, NumberInputSkipsEmptyLinesAndTakesTheFirstWord) {
  Type("\n   \n  42 rest\n");
  EXPECT_EQ(ReadNumber("a prompt"), 42);
  EXPECT_EQ(Transcript, "\n   \n  42 rest\n");
  const char* const Bad[] = {"x\n", "12x\n", "32768\n", "-32769\n", "70000\n"};
  for (const char* In : Bad) {
    SCOPED_TRACE(In);
    Type(In);
    std::string Out;
    EXPECT_EQ(ExitCodeInChild([] { ReadNumber("a prompt"); }, &Out), 106);
    EXPECT_NE(Out.find("Runtime error 106 at "), std::string::npos);
  }
  Type("-32768\n");
  EXPECT_EQ(ReadNumber("a prompt"), -32768);
  Type("$7FFF\n");
  EXPECT_EQ(ReadNumber("a prompt"), 32767);
}

TEST_F(PlainMode, RunErrorStopLine) {
  std::string Out;
  int Code = ExitCodeInChild([] {
    platform::WriteChars("pending");
    platform::RunErrorStop(101, 0x00030003);
  }, &Out);
  EXPECT_EQ(Code, 101);
  EXPECT_EQ(Out, "pending\nRuntime error 101 at 0003:0003.\n");
}

// Printable ASCII goes out in whole runs; every other byte through the
// table, wherever it stands in a long text; numbers at both ends of range.
TEST_F(PlainMode, LongTextsAndNumbersKeepEveryByte) {
  struct Case {
    std::string In, Want;
  };
  const std::string Sixteen = "0123456789abcdef";
  const Case Cases[] = {
      {Sixteen + Sixteen, Sixteen + Sixteen},
      {Sixteen + "\x84" + Sixteen, Sixteen + "\xC3\xA4" + Sixteen},
      {"\x7F" + Sixteen, "\xE2\x8C\x82" + Sixteen},
      {Sixteen + "\x1F", Sixteen + "\xE2\x96\xBC"},
      {std::string(200, 'y') + "\xFF", std::string(200, 'y') + "\xC2\xA0"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.In.size());
    Transcript.clear();
    platform::WriteChars(C.In);
    EXPECT_EQ(Transcript, C.Want);
  }
  Transcript.clear();
  for (long long N : {0LL, 7LL, -1LL, -32768LL, 65535LL, LLONG_MAX, LLONG_MIN}) {
    platform::WriteNumber(N);
    platform::WriteChar(' ');
  }
  EXPECT_EQ(Transcript,
            "0 7 -1 -32768 65535 9223372036854775807 -9223372036854775808 ");
}

// Outside text on standard error cannot drive the terminal: control bytes,
// C1 controls and bytes that are not UTF-8 are shown as \xNN; text, UTF-8
// included, stands as it is.
TEST(Warnings, ControlBytesAreShownEscaped) {
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"plain /srv/bbs", "plain /srv/bbs"},
      {"a\033]0;PWNED\007b", "a\\x1b]0;PWNED\\x07b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\177", "del\\x7f"},
      {"caf\303\251", "caf\303\251"},           // é stays
      {"csi\302\233m", "csi\\xc2\\x9bm"},       // U+009B is a control
      {"cut\303", "cut\\xc3"},                  // a sequence cut short
      {"bad\377\376", "bad\\xff\\xfe"},
      {"box\342\224\200", "box\342\224\200"},   // ─ stays
  };
  for (const auto& C : Cases) EXPECT_EQ(platform::EscapeControls(C.In), C.Out) << C.In;
}

// On a terminal the lines wait until it is given back (the screen is the
// program's); only the last five are kept.
TEST(Warnings, OnATerminalTheLastFiveWaitForTheEnd) {
  platform::Mode = platform::ConsoleMode::Terminal;
  platform::TerminalActive = true;
  const std::string During = StandardErrorOf([] {
    for (int I = 1; I <= 7; ++I) platform::Reason("reason " + std::to_string(I));
  });
  platform::TerminalActive = false;
  platform::Mode = platform::ConsoleMode::Plain;
  EXPECT_EQ(During, "");
  EXPECT_EQ(StandardErrorOf([] { platform::FlushWarnings(); }),
            "karvelox: reason 3\nkarvelox: reason 4\nkarvelox: reason 5\nkarvelox: reason 6\n"
            "karvelox: reason 7\n");
}
