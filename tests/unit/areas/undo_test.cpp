/*
 * Checks UndoLastChange, which exchanges MESSAGES.RA with its backup messages.old, lists the areas
 * that differ and adds a block to the audit log. WritePair puts a board and a backup on disk and
 * keeps their records in Current and Backup, and the tests compare the files with those after the
 * run. Again resets the screen and the parameters but leaves the directory alone, so a second run
 * meets what the first one left. The later tests cover refusals, a missing board, a failure
 * injected at successive file calls, and a board reached through a link.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "opfixture.h"

namespace {

class UndoTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    // The log lies in the test directory, so a test can read it back or check that none was
    // written.
    Params.Env.Log = Path("audit.log");
  }
  // MESSAGES.RA and messages.old of three areas that differ in area 2.
  void WritePair() {
    // Both files are written anew, so a loop can call this to return to the same start. Read
    // security and age differ in area 2, and an undo must log them from the board's value to the
    // backup's: 50 -> 20 and 21 -> 18.
    Current = {PatternRecord(1), PatternRecord(2), PatternRecord(3)};
    Backup = Current;
    PutU16(Backup[1], OffReadSecurity, 20);
    PutU16(Current[1], OffReadSecurity, 50);
    Backup[1].Bytes[OffAge] = 18;
    Current[1].Bytes[OffAge] = 21;
    WriteFile("MESSAGES.RA", RecordBytes(Current));
    WriteFile("messages.old", RecordBytes(Backup));
  }
  // stat follows a link, so this is the inode of the file behind the name; 0 means there is none
  // to be reached.
  ino_t Inode(const std::string& Name) const {
    struct stat S {};
    return stat(Path(Name).c_str(), &S) == 0 ? S.st_ino : 0;
  }
  // A run on the same directory, backup and log kept.
  void Again() {
    // RaPath has to be set again after the reset, and the transcript is emptied so that later
    // checks see only the new run.
    platform::ResetScreen();
    ResetParameterBlock(Params);
    Params.RaPath = Dir;
    Transcript.clear();
  }
  // These keep the contents as first written and are not swapped by an undo: after one run
  // MESSAGES.RA equals Backup.
  std::vector<AreaRecord> Current, Backup;
};

const char* const Done = "UNDO done.\n\n\n\n\n";

}  // namespace

TEST_F(UndoTest, TwiceGivesBackTheFileItStartedFrom) {
  WritePair();
  // Taken before the run, because equal contents alone could not tell an exchange of names from a
  // copy.
  const ino_t AreaInode = Inode("MESSAGES.RA"), BackupInode = Inode("messages.old");
  UndoLastChange(Params);
  EXPECT_EQ(Transcript, std::string("1 area differs: 2\n") + Done);
  EXPECT_FALSE(Params.Refused);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Backup));
  EXPECT_EQ(ReadFile("messages.old"), RecordBytes(Current));
  // One exchange of the two names: each file keeps its inode.
  EXPECT_EQ(Inode("MESSAGES.RA"), BackupInode);
  EXPECT_EQ(Inode("messages.old"), AreaInode);
  EXPECT_FALSE(Exists("messtemp.ra"));

  Again();
  UndoLastChange(Params);
  EXPECT_EQ(Transcript, std::string("1 area differs: 2\n") + Done);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Current));
  EXPECT_EQ(ReadFile("messages.old"), RecordBytes(Backup));
}

// Areas are compared by position, and those found in only one of the files count as differing: 2
// areas against a backup of 4 gives 3 and 4. A backup of zero records is accepted and leaves an
// empty board. One area takes the singular wording, while 0 takes the plural and has no list.
TEST_F(UndoTest, CountsAndListsEveryDifference) {
  struct Case {
    const char* What;
    int CurrentAreas, BackupAreas;
    std::vector<int> Changed;  // areas of the backup made to differ
    const char* Line;
  };
  const Case Cases[] = {
      {"same", 3, 3, {}, "0 areas differ.\n"},
      {"three", 8, 8, {1, 2, 7}, "3 areas differ: 1 2 7\n"},
      {"backup longer", 2, 4, {}, "2 areas differ: 3 4\n"},
      {"backup shorter", 3, 1, {}, "2 areas differ: 2 3\n"},
      {"empty backup", 2, 0, {}, "2 areas differ: 1 2\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Again();
    std::vector<AreaRecord> A, B;
    for (int I = 1; I <= C.CurrentAreas; ++I) A.push_back(PatternRecord(I));
    for (int I = 1; I <= C.BackupAreas; ++I) B.push_back(PatternRecord(I));
    // Flipping a bit makes the byte differ whatever the pattern put there. Areas count from 1, the
    // vector from 0.
    for (int N : C.Changed) B[size_t(N - 1)].Bytes[100] ^= 1;
    WriteFile("MESSAGES.RA", RecordBytes(A));
    WriteFile("messages.old", RecordBytes(B));
    UndoLastChange(Params);
    // after the first case, the line naming the UNDO before it
    std::string Lines = Transcript;
    if (Lines.starts_with("UNDO takes back ")) Lines.erase(0, Lines.find('\n') + 1);
    EXPECT_EQ(Lines, C.Line + std::string(Done));
    EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(B));
  }
}

TEST_F(UndoTest, RefusalsLeaveEveryFileAsItWas) {
  enum Spoil { NoBackup, BackupNotWhole, BackupIsDirectory, NeitherFile, BoardProtected };
  struct Case {
    const char* What;
    Spoil How;
    const char* Line;
  };
  const Case Cases[] = {
      {"no backup", NoBackup, "No messages.old to undo with; nothing changed.\n"},
      {"backup not whole records", BackupNotWhole,
       "messages.old is not a whole number of records; nothing changed.\n"},
      {"backup is a directory", BackupIsDirectory,
       "messages.old is not a regular file; nothing changed.\n"},
      {"neither file", NeitherFile, FailureLine},
      {"write-protected board", BoardProtected, FailureLine},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Again();
    // Clears away the directory an earlier case made, which would keep WritePair from writing the
    // backup. On a plain file or a missing name rmdir just fails, and its result is ignored.
    rmdir(Path("messages.old").c_str());
    WritePair();
    chmod(Path("MESSAGES.RA").c_str(), 0644);
    switch (C.How) {
      case NoBackup: std::remove(Path("messages.old").c_str()); break;
      // One byte too many, so the size is no longer a multiple of the record size.
      case BackupNotWhole: WriteFile("messages.old", RecordBytes(Backup) + "x"); break;
      case BackupIsDirectory:
        std::remove(Path("messages.old").c_str());
        mkdir(Path("messages.old").c_str(), 0755);
        break;
      case NeitherFile:
        std::remove(Path("messages.old").c_str());
        std::remove(Path("MESSAGES.RA").c_str());
        break;
      case BoardProtected: chmod(Path("MESSAGES.RA").c_str(), 0444); break;
    }
    // Read after the spoiling, so the comparison is with the state the run met and not with the
    // pair as first written.
    const std::string Area = ReadFile("MESSAGES.RA"), Old = ReadFile("messages.old");
    UndoLastChange(Params);
    EXPECT_EQ(Transcript, C.Line);
    EXPECT_TRUE(Params.Refused);
    EXPECT_EQ(ReadFile("MESSAGES.RA"), Area);
    EXPECT_EQ(ReadFile("messages.old"), Old);
    EXPECT_FALSE(Exists("messtemp.ra"));
    EXPECT_FALSE(Exists("audit.log"));  // a refused run writes no block
  }
}

// Without a board there is nothing to exchange: the backup is moved, messages.old is gone
// afterwards, and each of its three areas counts as a difference and is logged as added.
TEST_F(UndoTest, MissingBoardGetsTheBackupBack) {
  WritePair();
  std::remove(Path("MESSAGES.RA").c_str());
  UndoLastChange(Params);
  EXPECT_EQ(Transcript,
            "MESSAGES.RA is missing; messages.old is put back as MESSAGES.RA.\n"
            "3 areas differ: 1 2 3\n" +
                std::string(Done));
  EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Backup));
  EXPECT_FALSE(Exists("messages.old"));
  const std::string Log = ReadFile("audit.log");
  EXPECT_NE(Log.find(" UNDO count=3\n  1 Area 1: record added\n  2 Area 2: record added\n"),
            std::string::npos)
      << Log;
}

// The exchange must use the spelling it found and not create a second, lower-case backup. The last
// check needs a file system that tells upper and lower case apart.
TEST_F(UndoTest, BackupInAnotherCaseIsFound) {
  WritePair();
  ASSERT_EQ(rename(Path("messages.old").c_str(), Path("MESSAGES.OLD").c_str()), 0);
  UndoLastChange(Params);
  EXPECT_EQ(Transcript, std::string("1 area differs: 2\n") + Done);
  EXPECT_EQ(ReadFile("MESSAGES.OLD"), RecordBytes(Current));
  EXPECT_FALSE(Exists("messages.old"));
}

TEST_F(UndoTest, LogNamesTheFieldsThatDiffer) {
  WritePair();
  Current[2].Bytes[OffName] = 0;     // area 3 now unused ...
  Current[2].Bytes[OffAltGroups] ^= 1;  // ... and a byte no field shows
  Current[0].Bytes[3] ^= 1;          // area 1: only a byte no field shows
  // Only the board is rewritten; the backup still has the records from WritePair, so areas 1 and 3
  // now differ as well.
  WriteFile("MESSAGES.RA", RecordBytes(Current));
  UndoLastChange(Params);
  EXPECT_EQ(Transcript, std::string("3 areas differ: 1 2 3\n") + Done);
  const std::string Log = ReadFile("audit.log");
  const std::string Block =
      " UNDO count=3\n"
      "  1 Area 1: other bytes\n"
      "  2 Area 2: age 21 -> 18, read_security 50 -> 20\n"
      "  3 Area 3: name [Unused] -> Area 3, other bytes\n";
  ASSERT_GT(Log.size(), Block.size());
  // Compared from the end, because the text ahead of the block holds a time and a user that vary
  // between runs.
  EXPECT_EQ(Log.substr(Log.size() - Block.size()), Block) << Log;
  EXPECT_EQ(Log.find(" UTC user="), 19u) << Log;
}

// Every failing file call leaves the pair whole, either as it was or
// exchanged. EINVAL at the exchange takes the copy-and-replace way, which
// must end in the same state.
TEST_F(UndoTest, EveryFailedFileCallLeavesThePairWhole) {
  for (int Errno : {EIO, EINVAL}) {
    bool Copied = false;
    // N chooses which file call fails. Once N exceeds the number of calls a run makes, nothing
    // fails and the run must finish normally.
    for (int N = 1; N <= 120; ++N) {
      SCOPED_TRACE("errno " + std::to_string(Errno) + " N=" + std::to_string(N));
      // Each run starts alike, so the N-th call is the same one: no
      // temporary file or lock file a stopped run left.
      std::remove(Path("messtemp.ra").c_str());
      std::remove(Path(".karvelox.lock").c_str());
      WritePair();
      const ino_t AreaInode = Inode("MESSAGES.RA"), BackupInode = Inode("messages.old");
      std::string Output;
      // The run happens in a child because a failed call may end the process, and because the
      // countdown set there must not hit the file calls this test makes for its own checks.
      const int Code = ExitCodeInChild(
          [&] {
            platform::FailErrno = Errno;
            platform::FailCountdown = N;
            Again();
            UndoLastChange(Params);
          },
          &Output);
      const std::string Area = ReadFile("MESSAGES.RA"), Old = ReadFile("messages.old");
      const bool AsBefore = Area == RecordBytes(Current) && Old == RecordBytes(Backup);
      const bool Exchanged = Area == RecordBytes(Backup) && Old == RecordBytes(Current);
      // Stopped between the rename into place and the backup's: the board
      // replaced waits under a kept name, for the next run to settle.
      bool KeptAside = false;
      for (const std::string& Name : FilesIn(Dir)) {
        if (Name.starts_with(".karvelox-kept-")) {
          KeptAside = Area == RecordBytes(Backup) && ReadFile(Name) == RecordBytes(Current);
          // Removed at once, or the next N would start with a kept board to settle and its calls
          // would no longer line up.
          std::remove(Path(Name).c_str());
        }
      }
      EXPECT_TRUE(AsBefore || Exchanged || KeptAside) << "exit " << Code;
      EXPECT_TRUE(Code == 0 || Code == 1 || (Code >= 2 && Code <= 162)) << Code;
      const bool Finished = Output.find("UNDO done.") != std::string::npos;
      // This holds in one direction only: a run that says done must have exchanged the pair, but a
      // run stopped after the exchange may not have said so.
      EXPECT_TRUE(!Finished || Exchanged) << Output;
      // An exchange of names leaves one of the two old inodes under MESSAGES.RA. A third inode
      // means that a new file was written, which marks the copy-and-replace way.
      if (Finished && Inode("MESSAGES.RA") != BackupInode && Inode("MESSAGES.RA") != AreaInode)
        Copied = true;
    }
    EXPECT_TRUE(Errno != EINVAL || Copied) << "the copy-and-replace way never ran";
  }
}

TEST_F(UndoTest, LinkedBoardStaysALink) {
  // MESSAGES.RA is a link into real/: the pair there changes places.
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  WritePair();
  ASSERT_EQ(rename(Path("MESSAGES.RA").c_str(), Path("real/board.ra").c_str()), 0);
  // The backup goes beside the link's target, since that is the directory where it is looked for.
  ASSERT_EQ(rename(Path("messages.old").c_str(), Path("real/messages.old").c_str()), 0);
  ASSERT_EQ(symlink("real/board.ra", Path("MESSAGES.RA").c_str()), 0);
  UndoLastChange(Params);
  EXPECT_EQ(Transcript, std::string("1 area differs: 2\n") + Done);
  struct stat S {};
  // lstat describes the link itself, where stat would follow it to the board and hide a link
  // replaced by a plain file.
  ASSERT_EQ(lstat(Path("MESSAGES.RA").c_str(), &S), 0);
  EXPECT_TRUE(S_ISLNK(S.st_mode));
  EXPECT_EQ(ReadFile("real/board.ra"), RecordBytes(Backup));
  EXPECT_EQ(ReadFile("real/messages.old"), RecordBytes(Current));
  EXPECT_FALSE(Exists("messages.old"));
}
