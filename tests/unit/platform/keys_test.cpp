// The key decoder by table, and the terminal key reader fed through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/internal.h"
#include "testutil.h"

namespace {

// Used, Ch and Scan count only when Result is Complete, so the zeros in Partial rows are filler.
// Bytes is a std::string so that a row can hold a NUL, which must be built with an explicit
// length.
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
  // No table expects 99 in any of the three, so an output that the decoder leaves unset fails its
  // comparison.
  size_t Used = 99;
  int Ch = 99, Scan = 99;
  const auto* Bytes = reinterpret_cast<const uint8_t*>(C.Bytes.data());
  EXPECT_EQ(platform::DecodeKey(Bytes, C.Bytes.size(), Used, Ch, Scan), C.Result);
  if (C.Result != platform::KeyParse::Complete) return;
  EXPECT_EQ(Used, C.Used);
  EXPECT_EQ(Ch, C.Ch);
  // A scan code has meaning only beside character 0. Rows with a plain character, or with -1 for a
  // dropped sequence, leave Scan unchecked.
  if (C.Ch == 0) {
    EXPECT_EQ(Scan, C.Scan);
  }
}

constexpr auto Complete = platform::KeyParse::Complete;
constexpr auto Partial = platform::KeyParse::Partial;

// The locale flag and the terminal's own key strings are global, so they are set before each test
// and put back after it. A test may change them freely.
class KeyDecoder : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Utf8Locale = true;
    platform::SetTerminalKeys("", "");
  }
  void TearDown() override {
    platform::Utf8Locale = true;
    platform::SetTerminalKeys("", "");
  }
};

TEST_F(KeyDecoder, ExtendedKeysInEveryForm) {
  // The last row has four bytes but expects 3 used: the x must stay in the input for the next
  // call.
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
  // Each of these could still grow into a longer sequence, so the decoder must ask for more
  // instead of handing out ESC or '['.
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
  // A Ch of -1 means that bytes were used up but no key came of them. Used marks where decoding
  // resumes: "\x1b[15~x" uses 5 and leaves the x, and the broken CSI uses 3, so the second ESC
  // still starts a whole cursor-up. In the NUL row, H is 72, the same number as the scan code of
  // up, and must not be joined to the NUL before it.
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
  // A character takes all its bytes but gives one code page 437 value, or '?' if it has none. The
  // note and the arrow sit at 13 and 27 in that code page, so returning those numbers would look
  // like RETURN and ESC. A broken sequence uses only 1 byte, so the x after \xc3 is not lost.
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
  platform::Utf8Locale = false;
  CheckDecode({"latin byte", "\xe9", Complete, 1, '?', 0});
  // The same byte is Partial in a UTF-8 locale; here no second byte can follow, so it completes at
  // once.
  CheckDecode({"no waiting for more", "\xc3", Complete, 1, '?', 0});
}

TEST_F(KeyDecoder, TerminfoHomeAndEnd) {
  // The first string is Home and the second End. Neither is among the fixed forms tested above, so
  // 71 and 79 have to come from this call.
  platform::SetTerminalKeys("\x1b[5$", "\x1bO\x7f");
  CheckDecode({"khome", "\x1b[5$", Complete, 4, 0, 71});
  CheckDecode({"kend", "\x1bO\x7f", Complete, 3, 0, 79});
  platform::SetTerminalKeys("H", "");  // one that does not start with ESC is not taken
  CheckDecode({"not a key", "H", Complete, 1, 'H', 0});
}

// The reader, fed through a pipe that the test keeps open or closes.
class TerminalKeys : public PlainRun {
 protected:
  void SetUp() override {
    PlainRun::SetUp();
    // Reader state outlives a single test, so it is cleared both before and after each one.
    platform::ResetTerminalInput();
    platform::Utf8Locale = true;
  }
  void TearDown() override {
    platform::ResetTerminalInput();
    if (Writer >= 0) close(Writer);
    if (Reader >= 0) close(Reader);
    PlainRun::TearDown();
  }
  // Input that stays open: the reader waits for more after it.
  void Feed(const std::string& Bytes) {
    // The pipe is made on the first call, and later calls add to it. Even an empty Feed therefore
    // gives a valid Reader.
    if (Reader < 0) {
      int Fds[2];
      ASSERT_EQ(pipe(Fds), 0);
      Reader = Fds[0];
      Writer = Fds[1];
      platform::InputFd = Reader;
    }
    ASSERT_EQ(write(Writer, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
  }
  // Writer stays open until TearDown, otherwise the reader would see end of input after the last
  // byte. -1 means that the test never called Feed.
  int Reader = -1, Writer = -1;
};

TEST_F(TerminalKeys, ExtendedKeyGivesZeroThenScanCode) {
  Feed("\x1b[B\x1bOFq\x1b[15~\r");
  // Down and End give two values each, while the F5 sequence between q and RETURN gives none.
  const int Expected[] = {0, 80, 0, 79, 'q', 13};
  for (int Want : Expected) EXPECT_EQ(platform::ReadTerminalKey(), Want);
}

TEST_F(TerminalKeys, LoneEscIsEscAfterTheDelay) {
  Feed("\x1b");
  EXPECT_EQ(platform::ReadTerminalKey(), 27);
  // Had the ESC still been held back, this letter would make it "\x1ba", which is dropped like
  // alt-x.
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
  // Joined before any check, because the thread uses the fixture's pipe and destroying a joinable
  // thread ends the program.
  Later.join();
  // 0 means the A came in time and completed cursor-up. Otherwise "\x1b[" was given up and the A
  // arrived as a typed letter.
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
  EXPECT_TRUE(Key == 130 || Key == '?') << Key;  // 130 unless the delay ran out first
}

TEST_F(TerminalKeys, NonBlockingInputStillWaitsForAKey) {
  Feed("");
  // Reading the empty pipe now fails at once instead of blocking, and the reader must not take
  // that for end of input.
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
  // Polling may take bytes off the pipe before anyone asks for a key; they must still come out
  // later, in order.
  platform::PollTerminalInput();
  EXPECT_EQ(platform::ReadTerminalKey(), 'x');
  EXPECT_EQ(platform::ReadTerminalKey(), 'y');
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
    // The stop ends the process, so each case runs in a child and is judged by its exit code.
    const int Code = ExitCodeInChild(
        [&] {
          if (C.Poll) {
            platform::PollTerminalInput();
            _exit(0);
          }
          // Ten reads are more than any input here holds, so the end or the Ctrl-C is sure to be
          // met. Exit code 1 would mean that no stop happened.
          for (int I = 0; I < 10; ++I) platform::ReadTerminalKey();
          _exit(1);
        },
        &Output);
    EXPECT_EQ(Code, C.Code);
    if (C.Code == 255) {
      EXPECT_NE(Output.find("^C"), std::string::npos) << Output;
    }
  }
}

}  // namespace
