/*
 * Runs area operations on a scratch board and compares the audit log they leave with the expected
 * text, byte for byte once stamps and user names are cut out. Each fixture test writes a board of
 * known values, runs a command line's words, then reads back the log, the board or the directory.
 * A block is one header line followed by lines indented by two blanks, and the helper that
 * normalises the log relies on that indent. The last test needs no board and calls the header's
 * formatter directly.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "opfixture.h"

namespace {

class AuditLogTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    Params.Env.History = false;  // the board files and the log alone
  }
  // Records with known values in the fields the operations change: read
  // security 10 * n, message limit, type, status, attribute and flags 0;
  // groups 2, 3, 1.
  void WriteKnownBoard(int N) {
    std::vector<AreaRecord> Records;
    for (int I = 1; I <= N; ++I) {
      AreaRecord R = FilledRecord(I, 0);
      // Ten times the area number fits 16 bits up to area 6553; the largest board here, 3000
      // areas, reaches 30000.
      PutU16(R, OffReadSecurity, uint16_t(10 * I));
      PutU16(R, OffCountKill, 0);
      Records.push_back(R);
    }
    WriteBoard(Records);
  }
  void Run(const std::vector<const char*>& Words, bool DryRun = false) {
    RunWords(Words, DryRun);
  }
  // The log without the time stamp and user of each header line.
  std::string LogWithoutStamps(const std::string& Name = "karvelox.log") {
    // Lines without the two-blank indent are taken as headers. The stamp, as in "2026-01-02
    // 03:04:05", is 19 characters, so " UTC user=" must start at 19. That text is 10 long, so the
    // search from User + 10 finds the blank after the user name, and "HEADER" goes before the
    // rest: "HEADER AGE 1 2 0 7 count=2". A user name with a blank in it would leave its tail in
    // the result.
    std::string Log = ReadFile(Name), Out;
    size_t Pos = 0;
    while (Pos < Log.size()) {
      size_t End = Log.find('\n', Pos);
      std::string Line = Log.substr(Pos, End - Pos);
      if (Line.rfind("  ", 0) != 0) {
        const size_t User = Line.find(" UTC user=");
        EXPECT_EQ(User, 19u) << Line;
        Line = "HEADER" + Line.substr(Line.find(' ', User + 10));
      }
      Out += Line + "\n";
      Pos = End == std::string::npos ? Log.size() : End + 1;
    }
    return Out;
  }
};

}  // namespace

TEST_F(AuditLogTest, OneBlockPerCompletedChange) {
  struct Case {
    std::vector<const char*> Words;
    const char* Block;
  };
  // The third number picks a group, and 0 takes every group. With groups 2, 3, 1, GROUP 1 3 3 9
  // reaches area 2 alone, hence count=1. AGE 5 9 lies past the three areas, so it selects none and
  // still logs a block with count=0. Words typed in lower case come out in capitals.
  const Case Cases[] = {
      {{"READSEC", "2", "3", "0", "55"},
       "HEADER READSEC 2 3 0 55 count=2\n  2 Area 2: 20 -> 55\n  3 Area 3: 30 -> 55\n"},
      {{"GROUP", "1", "3", "3", "9"}, "HEADER GROUP 1 3 3 9 count=1\n  2 Area 2: 3 -> 9\n"},
      {{"allflags", "1", "2", "0", "a1", "on"},
       "HEADER ALLFLAGS 1 2 0 A1 ON count=2\n  1 Area 1: OFF/OFF/OFF -> ON/ON/ON\n"
       "  2 Area 2: OFF/OFF/OFF -> ON/ON/ON\n"},
      {{"MESSAGETYPE", "1", "1", "0", "3"},
       "HEADER MESSAGETYPE 1 1 0 3 count=1\n  1 Area 1: Local Mail -> Echo Mail\n"},
      {{"ECHOINFO", "1", "3", "2", "yes"},
       "HEADER ECHOINFO 1 3 2 YES count=1\n  1 Area 1: NO -> YES\n"},
      {{"HANDLES", "3", "3", "0"}, "HEADER HANDLES 3 3 0 count=1\n  3 Area 3: Real Names -> Handles\n"},
      {{"AGE", "5", "9", "0", "1"},
       "HEADER AGE 5 9 0 1 count=0\n  nothing written: every selected area already held the value\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Words[0]);
    // The whole log is compared, so each case has to start without one.
    std::remove(Path("karvelox.log").c_str());
    WriteKnownBoard(3);
    Run(C.Words);
    EXPECT_FALSE(Params.Refused);
    EXPECT_EQ(LogWithoutStamps(), C.Block);
  }
}

TEST_F(AuditLogTest, RefusedOrDryRunWritesNoBlock) {
  WriteKnownBoard(3);
  Run({"READSEC", "1", "3", "0", "20"});
  const std::string Log = ReadFile("karvelox.log");
  Run({"READSEC", "1", "3", "0", "x"});
  EXPECT_TRUE(Params.Refused);
  Run({"READFLAGS", "1", "3", "0", "E1", "ON"});
  EXPECT_TRUE(Params.Refused);
  EXPECT_EQ(ReadFile("karvelox.log"), Log);
  // With the log gone, a dry run that wrote one would show. The areas already hold 20, but that
  // alone would not keep a real run from logging a block.
  std::remove(Path("karvelox.log").c_str());
  Run({"READSEC", "1", "3", "0", "20"}, true);
  EXPECT_FALSE(Params.Refused);
  EXPECT_FALSE(Exists("karvelox.log"));
}

TEST_F(AuditLogTest, OffOrElsewhere) {
  WriteKnownBoard(2);
  Params.Env.Log = "off";
  Run({"AGE", "1", "2", "0", "7"});
  EXPECT_FALSE(Params.Refused);
  EXPECT_FALSE(Exists("karvelox.log"));
  Params.Env.Log = Path("elsewhere.log");
  Run({"AGE", "1", "2", "0", "8"});
  EXPECT_FALSE(Exists("karvelox.log"));
  // The old value 7 shows that the run with the log off did change the board.
  EXPECT_EQ(LogWithoutStamps("elsewhere.log"),
            "HEADER AGE 1 2 0 8 count=2\n  1 Area 1: 7 -> 8\n  2 Area 2: 7 -> 8\n");
}

TEST_F(AuditLogTest, UnwritableLogIsOneWarningAndTheEditStands) {
  struct Case {
    const char* What;
    std::string Log;
  };
  // The FIFO has no reader, so a plain blocking open for writing would wait forever and hang the
  // test instead of failing.
  const Case Cases[] = {{"missing directory", Path("no/such/dir.log")},
                        {"a directory", Path("logdir")},
                        {"a FIFO nobody reads", Path("fifo.log")}};
  mkdir(Path("logdir").c_str(), 0755);
  mkfifo(Path("fifo.log").c_str(), 0644);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteKnownBoard(2);
    Params.Env.Log = C.Log;
    // Standard error into a file for the length of the run.
    const int Saved = dup(2);
    // Truncated for each case, so the count of one line end below covers this run's warning alone.
    const int Err = open(Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Err, 0);
    dup2(Err, 2);
    close(Err);
    Run({"READSEC", "1", "2", "0", "42"});
    // Put back before the checks, so the file holds just what was written during the run.
    dup2(Saved, 2);
    close(Saved);
    EXPECT_FALSE(Params.Refused);
    EXPECT_TRUE(EndsWith(Transcript, "Message Areas 1 through 2 set to READ security of : 42\n\n\n\n\n"));
    // Records count from 0, so index 1 is area 2, which held 20 before.
    EXPECT_EQ(GetU16(ReadRecords()[1], OffReadSecurity), 42);
    const std::string Warning = ReadFile("stderr");
    EXPECT_EQ(Warning.rfind("karvelox: warning: cannot write the audit log " + C.Log + ": ", 0), 0u)
        << Warning;
    EXPECT_EQ(std::count(Warning.begin(), Warning.end(), '\n'), 1) << Warning;
  }
}

TEST_F(AuditLogTest, LongBlockIsWrittenWhole) {
  // More than one 64 KiB chunk of area lines.
  WriteKnownBoard(3000);
  Run({"COUNTKILL", "1", "3000", "0", "9"});
  const std::string Log = LogWithoutStamps();
  // One header and 3000 area lines. The area lines take 72786 bytes, from 19 for area 1 to 25 for
  // area 3000, which is past the 65536 of one chunk.
  EXPECT_EQ(std::count(Log.begin(), Log.end(), '\n'), 3001);
  EXPECT_NE(Log.find("\n  1 Area 1: 0 -> 9\n"), std::string::npos);
  EXPECT_NE(Log.find("\n  1777 Area 1777: 0 -> 9\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(Log, "\n  3000 Area 3000: 0 -> 9\n"));
}

// A block larger than the chunk the pass drafts in goes on in a scratch
// file and comes out whole and in order, changed or not; a block that fits
// never leaves memory. Either way no file is left beside the board.
TEST_F(AuditLogTest, LargeBlocksGoThroughTheScratchFileWhole) {
  for (const int Areas : {3, 900}) {
    WriteKnownBoard(Areas);
    const std::string Last = std::to_string(Areas);
    for (const bool Again : {false, true}) {  // the second run changes nothing
      SCOPED_TRACE(Last + (Again ? " areas, again" : " areas"));
      std::remove(Path("karvelox.log").c_str());
      const std::string Board = ReadFile("MESSAGES.RA");
      std::string Want = "HEADER READSEC 1 " + Last + " 0 7 count=" + Last + "\n";
      for (int I = 1; I <= Areas; ++I)
        Want += "  " + std::to_string(I) + " Area " + std::to_string(I) + ": " +
                (Again ? std::string("7") : std::to_string(10 * I)) + " -> 7\n";
      if (Again) Want += "  nothing written: every selected area already held the value\n";
      RunWords({"READSEC", "1", Last.c_str(), "0", "7"});
      if (Again) {
        EXPECT_EQ(ReadFile("MESSAGES.RA"), Board);
      }
      EXPECT_EQ(LogWithoutStamps(), Want);
      // (each run starts without messages.old)
      const std::set<std::string> Files =
          Again ? std::set<std::string>{"MESSAGES.RA", "karvelox.log"}
                : std::set<std::string>{"MESSAGES.RA", "messages.old", "karvelox.log"};
      // The whole directory is compared, so a scratch file left behind fails here; messages.old
      // appears only after the run that rewrote the board.
      EXPECT_EQ(FilesIn(Dir), Files);
    }
  }
}

// Outside text in a header (a file name, a typed word) cannot end its line:
// control bytes are escaped, the rest stays as it was given.
TEST(AuditHeaderText, ControlBytesEscaped) {
  struct Case {
    std::string Parameters, Shown;
  };
  const Case Cases[] = {
      {"/bbs/rows.csv", "/bbs/rows.csv"},
      {"C:\\bbs\\rows.csv", "C:\\bbs\\rows.csv"},
      {"rows\n2026-01-01 00:00:00 UTC user=x READSEC 1 6 0 99 count=6\n.csv",
       "rows\\x0a2026-01-01 00:00:00 UTC user=x READSEC 1 6 0 99 count=6\\x0a.csv"},
      {"a\rb\tc\x1b[2Jd\x7f", "a\\x0db\\x09c\\x1b[2Jd\\x7f"},
      {"caf\xc3\xa9.csv", "caf\xc3\xa9.csv"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Shown);
    // The stamp is passed in and so is fixed, but the user name depends on who runs the test; only
    // the text before and after it is checked.
    const std::string H = AuditHeader("APPLY", C.Parameters, 1, "2026-01-02 03:04:05");
    EXPECT_EQ(H.find('\n'), std::string::npos);
    EXPECT_EQ(H.rfind("2026-01-02 03:04:05 UTC user=", 0), 0u) << H;
    EXPECT_TRUE(EndsWith(H, " APPLY " + C.Shown + " count=1")) << H;
  }
}
