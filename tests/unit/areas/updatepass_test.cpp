// The update pass on a scratch board: the files it leaves, their names and
// modes, links, the lock, stops on bad files, and the sweep that fails each
// of its system calls in turn and finds MESSAGES.RA whole every time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "testutil.h"

namespace {

const char* const FailureLine = "MESSAGES.RA not found!! Please check your RA environment setting!!";
const char* const LockLine = "MESSAGES.RA is in use by another run; nothing changed.";

class UpdatePassTest : public ScratchBoard {
 protected:
  void SetUp() override {
    ScratchBoard::SetUp();
    Params.Env.Log = "off";  // the board files alone
    Params.Env.History = false;
  }
  void TearDown() override {
    platform::SetLockWait(10);
    ScratchBoard::TearDown();
  }
  // READSEC First..3 to 20 over every group, as the dispatch loop runs it.
  void RunReadSec(const char* First = "1") {
    Params.FirstAreaText = MakeText(First);
    Params.LastAreaText = MakeText("3");
    Params.GroupText = MakeText("0");
    Params.ValueText = MakeText("20");
    ConvertAreaTexts(Params);
    ChangeNumericSetting(Params, Params.FirstArea, Params.LastArea, Params.GroupNumber, Params.ValueText,
                         3);
  }
  // The same run in a child: its exit code as the program would end.
  int RunReadSecInChild(std::string* Output = nullptr) {
    return ExitCodeInChild(
        [&] {
          RunReadSec();
          platform::ExitProgram(Params.Refused ? 1 : 0);
        },
        Output);
  }
  static std::string Changed(std::vector<AreaRecord> Records) {
    for (size_t I = 0; I < Records.size() && I < 3; ++I) PutU16(Records[I], OffReadSecurity, 20);
    return RecordBytes(Records);
  }
  std::set<std::string> Names(const std::string& D) const { return FilesIn(D); }
  void Clear() { ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/* '" + Dir + "'/.k*").c_str()), 0); }
  mode_t ModeOf(const std::string& Name) const {
    struct stat S {};
    lstat(Path(Name).c_str(), &S);
    return S.st_mode;
  }
};

}  // namespace

// Whatever was lying about before, a pass leaves exactly the area file with
// the new content and the backup with the old, under their existing names.
TEST_F(UpdatePassTest, EndStateKeepsNamesAndReplacesLeftovers) {
  struct Case {
    const char* What;
    const char* Area;                        // name the board's file has
    std::vector<const char*> Leftovers;      // written with junk first
    std::set<std::string> After;
    const char* Backup;
  };
  const Case Cases[] = {
      {"only the area file", "MESSAGES.RA", {}, {"MESSAGES.RA", "messages.old"}, "messages.old"},
      {"stale temp, old backup, stale link name", "MESSAGES.RA",
       {"messtemp.ra", "messages.old", ".karvelox-backup.tmp"}, {"MESSAGES.RA", "messages.old"},
       "messages.old"},
      {"lower-case area file", "messages.ra", {}, {"messages.ra", "messages.old"}, "messages.old"},
      {"companions in other cases", "Messages.Ra", {"MESSTEMP.RA", "Messages.OLD"},
       {"Messages.Ra", "Messages.OLD"}, "Messages.OLD"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Clear();
    std::vector<AreaRecord> Old;
    for (int I = 1; I <= 4; ++I) Old.push_back(PatternRecord(I));
    WriteFile(C.Area, RecordBytes(Old));
    for (const char* L : C.Leftovers) WriteFile(L, "junk left by an earlier run");
    Transcript.clear();
    RunReadSec();
    EXPECT_FALSE(Params.Refused);
    EXPECT_EQ(Names(Dir), C.After);
    EXPECT_EQ(ReadFile(C.Area), Changed(Old));
    EXPECT_EQ(ReadFile(C.Backup), RecordBytes(Old));
  }
}

TEST_F(UpdatePassTest, PermissionBitsSurviveAnyUmask) {
  const mode_t Saved = umask(077);
  for (mode_t M : {0640u, 0664u, 0606u}) {
    SCOPED_TRACE(testing::Message() << std::oct << M);
    Clear();
    WriteRecords(3);
    ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), M), 0);
    RunReadSec();
    EXPECT_EQ(ModeOf("MESSAGES.RA") & 07777, M);
    EXPECT_EQ(ModeOf("messages.old") & 07777, M);
  }
  umask(Saved);
}

TEST_F(UpdatePassTest, OwnerAndGroupAreKeptWherePermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
  WriteRecords(3);
  ASSERT_EQ(chown(Path("MESSAGES.RA").c_str(), 65534, 65534), 0);
  RunReadSec();
  struct stat S {};
  ASSERT_EQ(stat(Path("MESSAGES.RA").c_str(), &S), 0);
  EXPECT_EQ(S.st_uid, 65534u);
  EXPECT_EQ(S.st_gid, 65534u);
}

TEST_F(UpdatePassTest, LinkStaysALinkAndItsTargetIsReplaced) {
  ASSERT_EQ(mkdir(Path("data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("ra").c_str(), 0755), 0);
  std::vector<AreaRecord> Old = {PatternRecord(1), PatternRecord(2), PatternRecord(3)};
  WriteFile("data/board.ra", RecordBytes(Old));
  ASSERT_EQ(symlink("../data/board.ra", Path("ra/MESSAGES.RA").c_str()), 0);
  Params.RaPath = Path("ra");
  RunReadSec();
  EXPECT_FALSE(Params.Refused);
  char Target[256] = {};
  ASSERT_GT(readlink(Path("ra/MESSAGES.RA").c_str(), Target, sizeof Target - 1), 0);
  EXPECT_STREQ(Target, "../data/board.ra");
  EXPECT_EQ(Names(Path("ra")), std::set<std::string>{"MESSAGES.RA"});
  EXPECT_EQ(Names(Path("data")), (std::set<std::string>{"board.ra", "messages.old"}));
  EXPECT_EQ(ReadFile("data/board.ra"), Changed(Old));
  EXPECT_EQ(ReadFile("data/messages.old"), RecordBytes(Old));
}

// Every file system call of the pass fails in turn (a child per run, since
// the stop exits): the run ends with the failure line while the board is
// being found and opened, with the error's number where a file is made or
// written (the lock file the first), and MESSAGES.RA is always whole, old
// or new, and never missing; messages.old too.
TEST_F(UpdatePassTest, EveryFailedFileCallLeavesTheFilesWhole) {
  struct Case {
    int Errno;
    int Number;
  };
  const Case Cases[] = {{EIO, 162}, {ENOSPC, 101}, {EACCES, 5}, {EROFS, 150}, {EINTR, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(strerror(C.Errno));
    bool SawNumber = false, Finished = false;
    for (int N = 1; N <= 300 && !Finished; ++N) {
      SCOPED_TRACE(testing::Message() << "N=" << N);
      Clear();
      const std::vector<AreaRecord> Old = WriteRecords(5);
      WriteFile("messages.old", "older");
      WriteFile("messtemp.ra", "stale");
      std::string Out;
      const int Code = ExitCodeInChild(
          [&] {
            platform::FailErrno = C.Errno;
            platform::FailCountdown = N;
            RunReadSec();
            platform::ExitProgram(platform::FailCountdown > 0 ? 77 : Params.Refused ? 1 : 0);
          },
          &Out);
      const std::string Area = ReadFile("MESSAGES.RA");
      const std::string Backup = ReadFile("messages.old");
      ASSERT_TRUE(Exists("MESSAGES.RA"));
      EXPECT_TRUE(Area == RecordBytes(Old) || Area == Changed(Old));
      EXPECT_TRUE(Backup == "older" || Backup == RecordBytes(Old));
      Finished = Code == 77;
      if (Code == 77 || Code == 0) {
        EXPECT_EQ(Area, Changed(Old));
        EXPECT_EQ(Backup, RecordBytes(Old));
        EXPECT_FALSE(Exists("messtemp.ra"));
      } else if (Code == 1) {
        // the failure line while the board is found and opened (before the
        // lock, and again under it), nothing touched
        EXPECT_NE(Out.find(FailureLine), std::string::npos);
        EXPECT_EQ(Area, RecordBytes(Old));
        EXPECT_EQ(Backup, "older");
        EXPECT_EQ(ReadFile("messtemp.ra"), "stale");
      } else {
        EXPECT_EQ(Code, C.Number);
        SawNumber = true;
        char Line[32];
        std::snprintf(Line, sizeof Line, "Runtime error %03d at 0003:00", C.Number);
        EXPECT_NE(Out.find(Line), std::string::npos) << Out;
      }
    }
    EXPECT_TRUE(Finished);
    EXPECT_EQ(SawNumber, C.Errno != EINTR);
  }
}

// Another run holds the lock (a separate open of the directory, as another
// process would have): the message, exit 1, nothing touched.
TEST_F(UpdatePassTest, LockHeldByAnotherRun) {
  const std::vector<AreaRecord> Old = WriteRecords(3);
  platform::SetLockWait(0.2);
  const int Held = HoldBoardLock(Dir);
  ASSERT_GE(Held, 0);
  std::string Out;
  EXPECT_EQ(RunReadSecInChild(&Out), 1);
  ReleaseBoardLock(Dir, Held);
  EXPECT_NE(Out.find(std::string(LockLine) + "\n"), std::string::npos) << Out;
  EXPECT_EQ(Out.find(FailureLine), std::string::npos);
  EXPECT_EQ(Out.find("Changing Area"), std::string::npos);
  EXPECT_EQ(Names(Dir), std::set<std::string>{"MESSAGES.RA"});
  EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Old));
  EXPECT_EQ(RunReadSecInChild(), 0);  // free again
}

// Files the pass must not replace: it stops with the error, MESSAGES.RA and
// messages.old as they were, messtemp.ra holding what was copied.
TEST_F(UpdatePassTest, BadFilesStopWithNothingReplaced) {
  enum Bad { ShortRecord, BackupDirectory, BackupProtected, TempDirectory };
  struct Case {
    const char* What;
    Bad Kind;
    int Code;
    const char* Place;
  };
  const Case Cases[] = {
      {"incomplete last record", ShortRecord, 100, "0003:0004"},
      {"messages.old a directory", BackupDirectory, 5, "0003:0013"},
      {"messages.old write-protected for everyone", BackupProtected, 5, "0003:0013"},
      {"messtemp.ra a directory", TempDirectory, 5, "0003:0001"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Clear();
    const std::vector<AreaRecord> Records = WriteRecords(3);
    std::string Old = RecordBytes(Records);
    if (C.Kind == ShortRecord) {
      Old += std::string(100, 'x');
      WriteFile("MESSAGES.RA", Old);
    }
    if (C.Kind == BackupDirectory) {
      ASSERT_EQ(mkdir(Path("messages.old").c_str(), 0755), 0);
    } else {
      WriteFile("messages.old", "older");
    }
    if (C.Kind == BackupProtected) {
      ASSERT_EQ(chmod(Path("messages.old").c_str(), 0444), 0);
    }
    if (C.Kind == TempDirectory) {
      ASSERT_EQ(mkdir(Path("messtemp.ra").c_str(), 0755), 0);
    }
    std::string Out;
    EXPECT_EQ(RunReadSecInChild(&Out), C.Code);
    EXPECT_NE(Out.find(std::string("at ") + C.Place + ".\n"), std::string::npos) << Out;
    EXPECT_EQ(ReadFile("MESSAGES.RA"), Old);
    if (C.Kind != BackupDirectory) {
      EXPECT_EQ(ReadFile("messages.old"), "older");
    }
    if (C.Kind != TempDirectory) {
      EXPECT_EQ(ReadFile("messtemp.ra"), Changed(Records));  // the whole records copied
    }
    EXPECT_FALSE(Exists(".karvelox-backup.tmp"));
  }
}

// Passes one after another, as in menu mode: each that changes a byte keeps
// the state before it as messages.old, one that changes nothing keeps the
// backup there was, and none leaves a descriptor open or the lock held.
TEST_F(UpdatePassTest, PassesInARowLeaveNothingOpen) {
  WriteRecords(3);
  Params.Env.History = true;  // keeping versions leaves nothing open either
  const int Before = OpenDescriptors();
  std::string Previous = ReadFile("MESSAGES.RA"), Backup;
  for (const char* First : {"1", "2", "3", "1"}) {
    SCOPED_TRACE(First);
    RunReadSec(First);
    if (ReadFile("MESSAGES.RA") != Previous) Backup = Previous;
    EXPECT_EQ(ReadFile("messages.old"), Backup);
    Previous = ReadFile("MESSAGES.RA");
    EXPECT_EQ(OpenDescriptors(), Before);
  }
  EXPECT_TRUE(BoardLockFree(Dir));
  EXPECT_EQ(Names(Dir), std::set<std::string>({"MESSAGES.RA", "karvelox.history",
                                               "messages.old"}));  // no lock file left
}
