// The key decoder by table, and the terminal key reader fed through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/internal.h"
#include "testutil.h"

namespace {

// One row of a decoder table: the bytes handed to DecodeKey and the answer wanted. Ch tells the
// kind of answer: 0 is an extended key named by Scan, -1 is input taken without giving a key, any
// other value is the key itself. Used is how many bytes were taken; what lies behind them is left
// for the next call.
struct DecodeCase {
  const char* Name;
  std::string Bytes;
  platform::KeyParse Result;
  size_t Used;
  int Ch;
  int Scan;
};

void CheckDecode(const DecodeCase& C) {
  SCOPED_TRACE(C.Name);
  // No row expects 99 in any of the three, so an output that DecodeKey leaves unset on a complete
  // key fails the comparison.
  size_t Used = 99;
  int Ch = 99, Scan = 99;
  const auto* Bytes = reinterpret_cast<const uint8_t*>(C.Bytes.data());
  EXPECT_EQ(platform::DecodeKey(Bytes, C.Bytes.size(), Used, Ch, Scan), C.Result);
  // A partial answer has no key yet, so the zeros in the Partial rows are fillers and are not
  // compared.
  if (C.Result != platform::KeyParse::Complete) return;
  EXPECT_EQ(Used, C.Used);
  EXPECT_EQ(Ch, C.Ch);
  // Scan has a meaning only behind a Ch of 0; in other rows its 0 is a filler too.
  if (C.Ch == 0) {
    EXPECT_EQ(Scan, C.Scan);
  }
}

constexpr auto Complete = platform::KeyParse::Complete;
constexpr auto Partial = platform::KeyParse::Partial;

// No terminfo keys, the browse keys off: as menu mode starts.
void ForgetTerminalKeys() {
  platform::SetBrowseKeys(false);
  platform::SetTerminalKeys("", "");
  // These are set one scan code at a time. A test that sets a further one with SetTerminalKey
  // needs it in this list, or the sequence stays known to the tests after it.
  for (int Scan : {platform::KeyPageUp, platform::KeyPageDown, platform::KeyDeleteKey,
                   platform::KeyF1, platform::KeyShiftTab})
    platform::SetTerminalKey(Scan, "");
}

// The decoder's settings live in the platform namespace, not in an object, so they are put back
// both before and after each test; a test may change them and leave them so.
class KeyDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Utf8Locale = true;
    ForgetTerminalKeys();
  }
  void TearDown() override {
    platform::Utf8Locale = true;
    ForgetTerminalKeys();
  }
};

TEST_F(KeyDecoder, ExtendedKeysInEveryForm) {
  // Arrows, Home and End come as ESC [ or ESC O depending on the terminal's cursor key mode, and
  // both forms must give the same scan code. The last row has four bytes and uses three: the x is
  // still there as the next key.
  const DecodeCase Cases[] = {
      {"CSI up", "\x1b[A", Complete, 3, 0, 72},     {"CSI down", "\x1b[B", Complete, 3, 0, 80},
      {"CSI right", "\x1b[C", Complete, 3, 0, 77},  {"CSI left", "\x1b[D", Complete, 3, 0, 75},
      {"SS3 up", "\x1bOA", Complete, 3, 0, 72},     {"SS3 down", "\x1bOB", Complete, 3, 0, 80},
      {"SS3 right", "\x1bOC", Complete, 3, 0, 77},  {"SS3 left", "\x1bOD", Complete, 3, 0, 75},
      {"CSI home", "\x1b[H", Complete, 3, 0, 71},   {"CSI end", "\x1b[F", Complete, 3, 0, 79},
      {"SS3 home", "\x1bOH", Complete, 3, 0, 71},   {"SS3 end", "\x1bOF", Complete, 3, 0, 79},
      {"vt home 1~", "\x1b[1~", Complete, 4, 0, 71}, {"vt end 4~", "\x1b[4~", Complete, 4, 0, 79},
      {"rxvt home 7~", "\x1b[7~", Complete, 4, 0, 71},
      {"rxvt end 8~", "\x1b[8~", Complete, 4, 0, 79},
      {"key then typed letter", "\x1b[Ax", Complete, 3, 0, 72},
  };
  for (const DecodeCase& C : Cases) CheckDecode(C);
}

TEST_F(KeyDecoder, IncompleteSequencesWait) {
  // Each of these could still grow into a longer key, so the decoder may not settle for ESC or
  // drop anything yet. Giving up after a delay is the reader's part.
  const DecodeCase Cases[] = {
      {"lone ESC", "\x1b", Partial, 0, 0, 0},
      {"ESC [", "\x1b[", Partial, 0, 0, 0},
      {"ESC O", "\x1bO", Partial, 0, 0, 0},
      {"ESC [ 1", "\x1b[1", Partial, 0, 0, 0},
      {"CSI with parameters", "\x1b[1;5", Partial, 0, 0, 0},
  };
  for (const DecodeCase& C : Cases) CheckDecode(C);
}

TEST_F(KeyDecoder, OtherSequencesAreDroppedWhole) {
  // Used must cover the whole sequence, or its tail would come out as typed letters. An ESC inside
  // one ends it early: of ESC [ 1 ESC [ A three bytes go and the arrow remains. The NUL row is
  // built with std::string(1, '\0') because a literal would end there; H is 72, the scan code of
  // the up arrow, so a NUL passed on as 0 would turn the two bytes into that key.
  const DecodeCase Cases[] = {
      {"F1 SS3", "\x1bOP", Complete, 3, -1, 0},
      {"F5 CSI", "\x1b[15~x", Complete, 5, -1, 0},
      {"ctrl-up", "\x1b[1;5A", Complete, 6, -1, 0},
      {"delete", "\x1b[3~", Complete, 4, -1, 0},
      {"mouse-like CSI", "\x1b[<0;1;2M", Complete, 9, -1, 0},
      {"alt-x", "\x1bx", Complete, 2, -1, 0},
      {"CSI broken by ESC", "\x1b[1\x1b[A", Complete, 3, -1, 0},
      {"ESC ESC: first is a key", "\x1b\x1b[A", Complete, 1, 27, 0},
      {"NUL never starts an extended key", std::string(1, '\0') + "H", Complete, 1, -1, 0},
  };
  for (const DecodeCase& C : Cases) CheckDecode(C);
}

TEST_F(KeyDecoder, PlainBytes) {
  // LF is turned into 13, while 127 and 8 stay two different codes although both are backspaces.
  const DecodeCase Cases[] = {
      {"letter", "a", Complete, 1, 'a', 0},
      {"H is H", "H", Complete, 1, 'H', 0},
      {"CR", "\r", Complete, 1, 13, 0},
      {"LF is RETURN", "\n", Complete, 1, 13, 0},
      {"DEL backspace", "\x7f", Complete, 1, 127, 0},
      {"BS backspace", "\b", Complete, 1, 8, 0},
      {"Ctrl-C", "\x03", Complete, 1, 3, 0},
      {"digits one at a time", "12", Complete, 1, '1', 0},
  };
  for (const DecodeCase& C : Cases) CheckDecode(C);
}

TEST_F(KeyDecoder, Utf8CharactersAreOneKey) {
  // Characters are given as their code page 437 byte: U+00E9 is 130, U+250C is 218. The note and
  // the left arrow have the places 13 and 27 in that page, so a plain table lookup would make them
  // RETURN and ESC; they must give '?' instead. When adding rows, mind that a \x escape swallows
  // every hex digit after it.
  const DecodeCase Cases[] = {
      {"e acute", "\xc3\xa9", Complete, 2, 130, 0},
      {"box corner", "\xe2\x94\x8c", Complete, 3, 218, 0},
      {"no code page form", "\xe2\x82\xac", Complete, 3, '?', 0},
      {"emoji", "\xf0\x9f\x98\x80", Complete, 4, '?', 0},
      {"note glyph is no RETURN", "\xe2\x99\xaa", Complete, 3, '?', 0},
      {"arrow glyph is no ESC", "\xe2\x86\x90", Complete, 3, '?', 0},
      {"first of two", "\xc3", Partial, 0, 0, 0},
      {"two of three", "\xe2\x94", Partial, 0, 0, 0},
      {"stray continuation", "\xa9x", Complete, 1, '?', 0},
      {"broken sequence keeps the next byte", "\xc3x", Complete, 1, '?', 0},
  };
  for (const DecodeCase& C : Cases) CheckDecode(C);
}

TEST_F(KeyDecoder, WithoutUtf8HighBytesAreUnknown) {
  // With UTF-8 off, 0xC3 is no lead byte: it must be answered at once, where the table above has
  // it as Partial.
  platform::Utf8Locale = false;
  CheckDecode({"latin byte", "\xe9", Complete, 1, '?', 0});
  CheckDecode({"no waiting for more", "\xc3", Complete, 1, '?', 0});
}

TEST_F(KeyDecoder, TerminfoHomeAndEnd) {
  // Neither '$' nor DEL is a final byte of a control sequence, so these keys can be recognised
  // only by matching the registered bytes as a whole.
  platform::SetTerminalKeys("\x1b[5$", "\x1bO\x7f");
  CheckDecode({"khome", "\x1b[5$", Complete, 4, 0, 71});
  CheckDecode({"kend", "\x1bO\x7f", Complete, 3, 0, 79});
  // Were this taken, every typed H would become Home.
  platform::SetTerminalKeys("H", "");  // one that does not start with ESC is not taken
  CheckDecode({"not a key", "H", Complete, 1, 'H', 0});
}

// The browse keys' sequences, off as menu mode has them (dropped as they
// always were), then on.
TEST_F(KeyDecoder, BrowseKeysOnlyWhenSwitchedOn) {
  // The second [ is itself a valid final byte, so with the browse keys off ESC [ [ is complete
  // after three bytes and the A behind it is read as a letter.
  const DecodeCase Off[] = {
      {"PgUp", "\x1b[5~", Complete, 4, -1, 0},
      {"PgDn", "\x1b[6~", Complete, 4, -1, 0},
      {"Delete", "\x1b[3~", Complete, 4, -1, 0},
      {"F1 SS3", "\x1bOP", Complete, 3, -1, 0},
      {"F1 rxvt", "\x1b[11~", Complete, 5, -1, 0},
      {"F1 Linux console: ESC [ [ dropped, the A a key", "\x1b[[A", Complete, 3, -1, 0},
      {"ESC [ [ does not wait", "\x1b[[", Complete, 3, -1, 0},
      {"Shift-Tab", "\x1b[Z", Complete, 3, -1, 0},
      {"Tab", "\t", Complete, 1, 9, 0},
  };
  for (const DecodeCase& C : Off) CheckDecode(C);
  platform::SetBrowseKeys(true);
  // Now ESC [ [ needs one byte more, so it turns from complete to Partial, and the byte after it
  // is taken along: F1 uses four bytes, not three. Only an ESC there is left alone, since it
  // starts the next key.
  const DecodeCase On[] = {
      {"PgUp", "\x1b[5~", Complete, 4, 0, 73},
      {"PgDn", "\x1b[6~", Complete, 4, 0, 81},
      {"Delete", "\x1b[3~", Complete, 4, 0, 83},
      {"F1 SS3", "\x1bOP", Complete, 3, 0, 59},
      {"F1 rxvt", "\x1b[11~", Complete, 5, 0, 59},
      {"F1 Linux console", "\x1b[[A", Complete, 4, 0, 59},
      {"Shift-Tab", "\x1b[Z", Complete, 3, 0, 15},
      {"Tab", "\t", Complete, 1, 9, 0},
      {"PgUp then a letter", "\x1b[5~x", Complete, 4, 0, 73},
      {"ESC [ [ waits", "\x1b[[", Partial, 0, 0, 0},
      {"ESC [ 1 1 waits", "\x1b[11", Partial, 0, 0, 0},
      {"F2 Linux console dropped whole", "\x1b[[Bx", Complete, 4, -1, 0},
      {"ESC [ [ broken by ESC", "\x1b[[\x1b[A", Complete, 3, -1, 0},
      {"arrows as before", "\x1b[A", Complete, 3, 0, 72},
      {"End as before", "\x1b[4~", Complete, 4, 0, 79},
      {"F5 still dropped", "\x1b[15~", Complete, 5, -1, 0},
      {"ctrl-up still dropped", "\x1b[1;5A", Complete, 6, -1, 0},
  };
  for (const DecodeCase& C : On) CheckDecode(C);
  platform::SetBrowseKeys(false);
  CheckDecode({"off again", "\x1b[5~", Complete, 4, -1, 0});
}

// The terminal's own browse keys from terminfo count only while the browse
// keys are on: the Linux console's Shift-Tab is ESC and Tab.
TEST_F(KeyDecoder, TerminfoBrowseKeys) {
  // UseColour is not among the settings the fixture puts back, so its value is kept across the
  // loading of the terminal entry.
  const bool SaveColour = platform::UseColour;
  if (!platform::ReadCapabilities("linux")) GTEST_SKIP() << "terminfo lacks linux";
  platform::UseColour = SaveColour;
  // While off, the pair is dropped like any Alt key, ESC and one byte, and no Tab is left over.
  CheckDecode({"kcbt off", "\x1b\t", Complete, 2, -1, 0});
  CheckDecode({"khome on either way", "\x1b[1~", Complete, 4, 0, 71});
  platform::SetBrowseKeys(true);
  CheckDecode({"kcbt on", "\x1b\t", Complete, 2, 0, 15});
  CheckDecode({"kf1 on", "\x1b[[A", Complete, 4, 0, 59});
  ForgetTerminalKeys();
  // Needed again because ForgetTerminalKeys has just switched the browse keys off.
  platform::SetBrowseKeys(true);
  platform::SetTerminalKey(platform::KeyPageUp, "\x1b[V");
  platform::SetTerminalKey(platform::KeyF1, "\x1b[1$");
  // DEL is what many terminals send for backspace; taken as Delete, it would cost the user the
  // rub-out key.
  platform::SetTerminalKey(platform::KeyDeleteKey, "\x7f");  // not ESC first: not taken
  CheckDecode({"a kpp of its own", "\x1b[V", Complete, 3, 0, 73});
  CheckDecode({"a kf1 of its own", "\x1b[1$", Complete, 4, 0, 59});
  CheckDecode({"DEL stays the rub-out", "\x7f", Complete, 1, 127, 0});
  platform::SetBrowseKeys(false);
  CheckDecode({"a kpp of its own, off", "\x1b[V", Complete, 3, -1, 0});
}

// The reader, fed through a pipe that the test keeps open or closes.
class TerminalKeys : public PlainRun {
 protected:
  // The reader holds bytes between calls, so it is reset on both sides of a test; otherwise
  // leftovers would be the next test's first keys.
  void SetUp() override {
    PlainRun::SetUp();
    platform::ResetTerminalInput();
    platform::Utf8Locale = true;
  }
  void TearDown() override {
    platform::ResetTerminalInput();
    // -1 means that Feed was never called and there is no pipe to close.
    if (Writer >= 0) close(Writer);
    if (Reader >= 0) close(Reader);
    PlainRun::TearDown();
  }
  // Input that stays open: the reader waits for more after it.
  void Feed(const std::string& Bytes) {
    // Only the first call makes the pipe; later ones add to it. The writing end stays open, so the
    // reader meets no end of input, and only its delay can settle an unfinished sequence.
    if (Reader < 0) {
      int Fds[2];
      ASSERT_EQ(pipe(Fds), 0);
      Reader = Fds[0];
      Writer = Fds[1];
      platform::InputFd = Reader;
    }
    ASSERT_EQ(write(Writer, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
  }
  int Reader = -1, Writer = -1;
};

TEST_F(TerminalKeys, ExtendedKeyGivesZeroThenScanCode) {
  // Five inputs, six results: each extended key takes two reads, 0 and then the scan code, and F5
  // (ESC [ 15 ~) gives none, so the read after q goes straight on to RETURN.
  Feed("\x1b[B\x1bOFq\x1b[15~\r");
  const int Expected[] = {0, 80, 0, 79, 'q', 13};
  for (int Want : Expected) EXPECT_EQ(platform::ReadTerminalKey(), Want);
}

TEST_F(TerminalKeys, LoneEscIsEscAfterTheDelay) {
  Feed("\x1b");
  EXPECT_EQ(platform::ReadTerminalKey(), 27);
  // Fed only after ESC was returned; sent together, the two would be Alt-A and be dropped.
  Feed("a");
  EXPECT_EQ(platform::ReadTerminalKey(), 'a');
}

TEST_F(TerminalKeys, SequenceCompletedByALaterReadIsOneKey) {
  Feed("\x1b[");
  std::thread Later([this] {
    usleep(20000);
    Feed("A");
  });
  // Whether the rest comes within the delay or not, no ESC and no '[' leak.
  const int First = platform::ReadTerminalKey();
  // Joined before any further check: a std::thread destroyed while still joinable ends the whole
  // test program.
  Later.join();
  // In time, the bytes make the up arrow, 0 then 72. Too late, ESC [ has been dropped and the A
  // arrives as a letter of its own.
  if (First == 0) {
    EXPECT_EQ(platform::ReadTerminalKey(), 72);
  } else {
    EXPECT_EQ(First, 'A');
  }
}

TEST_F(TerminalKeys, Utf8KeyAcrossReads) {
  Feed("\xc3");
  std::thread Later([this] {
    usleep(20000);
    Feed("\xa9");
  });
  const int Key = platform::ReadTerminalKey();
  Later.join();
  // If the delay ends first, the lone 0xC3 becomes '?' and 0xA9 stays unread until TearDown resets
  // the reader.
  EXPECT_TRUE(Key == 130 || Key == '?') << Key;  // 130 unless the delay ran out first
}

TEST_F(TerminalKeys, NonBlockingInputStillWaitsForAKey) {
  // Writes nothing but creates the pipe, so that Reader is valid for fcntl below.
  Feed("");
  // A read from an empty pipe now fails with EAGAIN instead of blocking, which must not pass for
  // the end of input. The check stands before the thread starts, as a failed ASSERT returns from
  // the test at once.
  ASSERT_EQ(fcntl(Reader, F_SETFL, fcntl(Reader, F_GETFL) | O_NONBLOCK), 0);
  std::thread Later([this] {
    usleep(20000);
    Feed("k");
  });
  EXPECT_EQ(platform::ReadTerminalKey(), 'k');
  Later.join();
}

TEST_F(TerminalKeys, PolledKeysWaitForTheReader) {
  Feed("xy");
  // The poll takes bytes from the pipe before a key is asked for; they must then come back
  // complete and in the order typed.
  platform::PollTerminalInput();
  EXPECT_EQ(platform::ReadTerminalKey(), 'x');
  EXPECT_EQ(platform::ReadTerminalKey(), 'y');
}

TEST_F(TerminalKeys, BrowseKeysThroughTheReader) {
  platform::SetBrowseKeys(true);
  Feed("\x1b[6~\x1b[Z\tq");
  const int Expected[] = {0, 81, 0, 15, 9, 'q'};
  for (int Want : Expected) EXPECT_EQ(platform::ReadTerminalKey(), Want);
  // This fixture does not reset the browse keys, so the test switches them off itself.
  platform::SetBrowseKeys(false);
}

// A window change in a terminal: drawn again at once either way; with the
// browse keys on also a key, after the keys read by then (z: by the
// render's poll).
TEST_F(TerminalKeys, ResizeIsAKeyOnlyWithTheBrowseKeys) {
  struct Case {
    const char* Name;
    bool Browse;
    std::vector<int> Keys;
  };
  const Case Cases[] = {
      {"off: no key", false, {'x', 'y', 'z'}},
      {"on: 0 and KeyResize", true, {'x', 'y', 'z', 0, 0xF0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Output;
    const int Code = ExitCodeInChild(
        [&] {
          // A skip cannot be declared from within the child, so exit code 77 carries it to the
          // parent, which skips there.
          if (!platform::LoadTerminalType("xterm-256color", 25)) _exit(77);
          platform::Mode = platform::ConsoleMode::Terminal;
          platform::TerminalActive = true;
          platform::SetBrowseKeys(C.Browse);
          Feed("xy");
          platform::PollTerminalInput();  // typed before the resize
          // Raising the flag by hand between two feeds fixes the order: x and y are already read
          // in, z is still in the pipe.
          platform::WindowChanged = 1;
          Feed("z");
          // With the browse keys on, the resize is read like an extended key, 0 and then 0xF0, and
          // must come behind z; with them off, the list ends at z.
          for (int Want : C.Keys)
            if (platform::ReadTerminalKey() != Want) _exit(1);
          platform::TerminalActive = false;  // the pipe is no terminal to restore
          _exit(0);
        },
        &Output);
    if (Code == 77) GTEST_SKIP() << "terminfo lacks xterm-256color";
    EXPECT_EQ(Code, 0);
    EXPECT_NE(Output.find("\x1b[H\x1b[2J"), std::string::npos) << "drawn again in full: " << Output;
  }
}

TEST_F(TerminalKeys, EndOfInputAndCtrlCStop) {
  struct Case {
    const char* Name;
    std::string Input;
    bool Poll;  // a flush during output instead of a key read
    int Code;
  };
  const Case Cases[] = {
      {"end of input", "", false, 162},
      {"end of input after a key", "a", false, 162},
      {"Ctrl-C at a key read", "\x03", false, 255},
      {"Ctrl-C behind typed keys", "ab\x03", false, 255},
      {"Ctrl-C waiting during output", "zz\x03", true, 255},
      {"end of input is no break during output", "", true, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Type(C.Input);  // closed after the input
    std::string Output;
    const int Code = ExitCodeInChild(
        [&] {
          if (C.Poll) {
            platform::PollTerminalInput();
            _exit(0);
          }
          // Ten reads go past the longest input, three bytes, so the reader must end the program
          // during the loop; exit code 1 means it handed back ten keys instead.
          for (int I = 0; I < 10; ++I) platform::ReadTerminalKey();
          _exit(1);
        },
        &Output);
    EXPECT_EQ(Code, C.Code);
    // Only a Ctrl-C must leave ^C in the output; for the end of input the exit code alone is
    // checked.
    if (C.Code == 255) {
      EXPECT_NE(Output.find("^C"), std::string::npos) << Output;
    }
  }
}

}  // namespace
