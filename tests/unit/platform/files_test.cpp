// The board file services on a scratch directory: finding the files in any
// case, links, refusals, descriptors, the lock, the temp file's mode and the
// replacement with its copy fallback.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "testutil.h"

namespace {

using platform::BoardFiles;
using platform::OpenResult;

// Uses lstat, so a link is reported as a link and not as its target. S starts zeroed, which makes
// a missing path come out as mode 0.
mode_t ModeOf(const std::string& Path) {
  struct stat S {};
  lstat(Path.c_str(), &S);
  return S.st_mode;
}

// The tests share one BoardFiles, B, and also the lock wait and the failure countdown, which
// belong to the whole process. TearDown puts both back, so a test that stops at a failed assertion
// does not disturb the next one.
class BoardFilesTest : public ScratchBoard {
 protected:
  void SetUp() override {
    ScratchBoard::SetUp();
    // Keeps the test that expects Busy short. A test that really has to wait for another run sets
    // a longer time itself.
    platform::SetLockWait(0.2);
  }
  void TearDown() override {
    // Comes before the base class's TearDown, so the board's descriptors and lock are given up
    // before the scratch fixture is taken down. It may run on a board the test has closed already,
    // since closing twice is allowed.
    platform::CloseBoard(B);
    platform::FailCountdown = 0;
    platform::SetLockWait(10);
    ScratchBoard::TearDown();
  }
  // True when another run could take the lock of the board in D now.
  bool DirLockFree(const std::string& D) { return BoardLockFree(D); }
  BoardFiles B;
};

}  // namespace

TEST_F(BoardFilesTest, FindsTheFilesInAnyCase) {
  // Area, Temp and Backup are the expected names. A companion file that exists keeps its own
  // spelling, and an absent one gets the lower-case default. Two spellings of the area file or of
  // the backup refuse the board, but two of the temp file do not: the lower-case name is then
  // used.
  struct Case {
    std::vector<const char*> Files;  // a trailing '/' makes a directory
    OpenResult Result;
    const char* Area;
    const char* Temp;
    const char* Backup;
  };
  const Case Cases[] = {
      {{"MESSAGES.RA"}, OpenResult::Opened, "MESSAGES.RA", "messtemp.ra", "messages.old"},
      {{"messages.ra"}, OpenResult::Opened, "messages.ra", "messtemp.ra", "messages.old"},
      // a second name in another case, the exact one included, may be
      // another user's plant: neither is chosen
      {{"Messages.Ra", "MESSAGES.RA"}, OpenResult::NotFound, "", "", ""},
      {{"MESSAGES.RA", "messages.old", "MESSAGES.OLD"}, OpenResult::NotFound, "", "", ""},
      {{"MESSAGES.RA", "MESSTEMP.RA", "Messages.Old"}, OpenResult::Opened, "MESSAGES.RA",
       "MESSTEMP.RA", "Messages.Old"},
      {{"MESSAGES.RA", "MESSTEMP.RA", "messtemp.ra"}, OpenResult::Opened, "MESSAGES.RA",
       "messtemp.ra", "messages.old"},
      {{"MESSAGES.RA", "messages.old.bak", "xmesstemp.ra"}, OpenResult::Opened, "MESSAGES.RA",
       "messtemp.ra", "messages.old"},
      {{"messages.ra", "Messages.Ra"}, OpenResult::NotFound, "", "", ""},
      {{}, OpenResult::NotFound, "", "", ""},
      {{"MESSAGES.RA/"}, OpenResult::NotFound, "", "", ""},
      {{"messages.ra/", "MESSAGES.RAX"}, OpenResult::NotFound, "", "", ""},
  };
  for (const Case& C : Cases) {
    std::string Names;
    for (const char* F : C.Files) Names += std::string(F) + " ";
    SCOPED_TRACE(Names);
    // The star stands outside the quotes so that the shell expands it. In an empty directory the
    // pattern reaches rm unexpanded, and -f makes that a success too.
    ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/* && true").c_str()), 0);
    for (std::string F : C.Files) {
      if (F.back() == '/')
        ASSERT_EQ(mkdir(Path(F).c_str(), 0755), 0);
      else
        WriteFile(F, RecordBytes({PatternRecord(1)}));
    }
    // Counted before the board is opened, so it serves both the refused cases, checked at once,
    // and the opened ones, checked after closing.
    const int Before = OpenDescriptors();
    EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), C.Result);
    if (C.Result == OpenResult::Opened) {
      EXPECT_EQ(B.AreaPath, Path(C.Area));
      EXPECT_EQ(B.TempPath, Path(C.Temp));
      EXPECT_EQ(B.BackupPath, Path(C.Backup));
      EXPECT_EQ(B.AreaSize, 224u);
      EXPECT_FALSE(DirLockFree(Dir));
    } else {
      EXPECT_EQ(OpenDescriptors(), Before) << "a refusal left a descriptor open";
      // Picks out the refusals caused by two spellings. The case with messages.ra/ also lists two
      // names, but there the first is a directory and the names are no duplicates, so its reason
      // is a different one.
      if (C.Files.size() >= 2 && std::string(C.Files[0]).back() != '/') {
        // each name, with its owner
        EXPECT_NE(B.Why.find("differ only in case: "), std::string::npos) << B.Why;
        EXPECT_NE(B.Why.find(" (user " + std::to_string(geteuid()) + ")"), std::string::npos)
            << B.Why;
      }
    }
    // Runs after refusals as well, so closing must also cope with a board that never opened.
    platform::CloseBoard(B);
    platform::CloseBoard(B);  // idempotent
    EXPECT_EQ(OpenDescriptors(), Before);
    EXPECT_TRUE(DirLockFree(Dir));
  }
}

TEST_F(BoardFilesTest, DirectoryGivenWithOrWithoutSlash) {
  WriteRecords(2);
  // Both spellings must lead to the same paths, with a single slash between directory and file
  // name.
  for (const std::string& D : {Dir, Dir + "/"}) {
    SCOPED_TRACE(D);
    ASSERT_EQ(platform::OpenBoard(D, false, false, B), OpenResult::Opened);
    EXPECT_EQ(B.AreaPath, Dir + "/MESSAGES.RA");
    EXPECT_EQ(B.BackupPath, Dir + "/messages.old");
    EXPECT_EQ(B.AreaSize, 448u);
    platform::CloseBoard(B);
  }
  EXPECT_EQ(platform::OpenBoard(Dir + "/nodir", true, true, B), OpenResult::NotFound);
}

TEST_F(BoardFilesTest, WriteProtectedForEveryoneIsRefusedOnlyForWriting) {
  WriteRecords(1);
  struct Case {
    mode_t Mode;
    bool ForWriting;
    OpenResult Result;
  };
  // Root reads and writes past the bits; only "no write bit at all" binds it.
  const OpenResult RootOnly = geteuid() == 0 ? OpenResult::Opened : OpenResult::NotFound;
  // 0444 and 0555 have no write bit for anyone, so writing is refused even to root, who could open
  // the file regardless. 0200 and 0002 do have one: root gets through, while the owner fails
  // because neither mode lets him both read and write.
  const Case Cases[] = {{0444, true, OpenResult::NotFound}, {0444, false, OpenResult::Opened},
                        {0555, true, OpenResult::NotFound}, {0600, true, OpenResult::Opened},
                        {0200, true, RootOnly},             {0002, true, RootOnly}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::oct << C.Mode << " writing " << C.ForWriting);
    ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), C.Mode), 0);
    const int Before = OpenDescriptors();
    EXPECT_EQ(platform::OpenBoard(Dir, C.ForWriting, true, B), C.Result);
    platform::CloseBoard(B);
    EXPECT_EQ(OpenDescriptors(), Before);
  }
}

TEST_F(BoardFilesTest, OtherKindsOfFileAreNotFound) {
  ASSERT_EQ(mkfifo(Path("MESSAGES.RA").c_str(), 0644), 0);  // must not hang
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::NotFound);
  ASSERT_EQ(unlink(Path("MESSAGES.RA").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Path("MESSAGES.RA").c_str()), 0);  // dangling link
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::NotFound);
  EXPECT_TRUE(DirLockFree(Dir));
}

TEST_F(BoardFilesTest, LinkIsFollowedToItsTargetsDirectory) {
  ASSERT_EQ(mkdir(Path("data").c_str(), 0755), 0);
  WriteFile("data/board.ra", RecordBytes({PatternRecord(1), PatternRecord(2)}));
  WriteFile("data/MESSAGES.OLD", "x");
  ASSERT_EQ(symlink("data/board.ra", Path("MESSAGES.RA").c_str()), 0);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  // The expected paths start from the resolved directory, because the scratch path may itself lead
  // through a link and B holds the real path.
  char Real[PATH_MAX];
  ASSERT_NE(realpath(Path("data").c_str(), Real), nullptr);
  EXPECT_EQ(B.Dir, std::string(Real));
  EXPECT_EQ(B.AreaPath, std::string(Real) + "/board.ra");
  EXPECT_EQ(B.TempPath, std::string(Real) + "/messtemp.ra");
  // The companions are looked up beside the target and not beside the link: the upper-case backup
  // in data is found, and the missing temp file gets its default name there.
  EXPECT_EQ(B.BackupPath, std::string(Real) + "/MESSAGES.OLD");
  EXPECT_EQ(B.AreaSize, 448u);
  EXPECT_FALSE(DirLockFree(Path("data")));  // the target's directory is the one locked
  EXPECT_TRUE(DirLockFree(Dir));
}

TEST_F(BoardFilesTest, LinkToACompanionFileIsRefused) {
  // With such a link the area file would be the very file that a replacement writes, renames or
  // removes. MESSTEMP.RA shows that the refusal does not depend on the lower-case spelling.
  for (const char* Target : {"messages.old", "MESSTEMP.RA", ".karvelox-backup.tmp"}) {
    SCOPED_TRACE(Target);
    WriteFile(Target, RecordBytes({PatternRecord(1)}));
    // Removes the link of the previous round, since symlink fails on an existing name. In the
    // first round there is none, so the result is not checked.
    unlink(Path("MESSAGES.RA").c_str());
    ASSERT_EQ(symlink(Target, Path("MESSAGES.RA").c_str()), 0);
    EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::NotFound);
    unlink(Path(Target).c_str());
  }
}

TEST_F(BoardFilesTest, DescriptorsAreAbove2AndCloseOnExec) {
  WriteRecords(1);
  // Runs in a child because closing standard input and standard error would harm the test program
  // itself. With 0 and 2 free, the next files opened would get just those numbers, the lowest ones
  // available.
  int Code = ExitCodeInChild([&] {
    close(0);
    close(2);
    BoardFiles C;
    // Assertions made in a child do not reach the parent's results, so each failure has its own
    // exit code: 10 for opening, 11 for the temp file, 12 for a low descriptor, 13 for a missing
    // close-on-exec flag.
    if (platform::OpenBoard(Dir, true, true, C) != OpenResult::Opened) _exit(10);
    if (platform::CreateTempFile(C) != 0) _exit(11);
    for (int Fd : {C.DirFd, C.AreaFd, C.TempFd}) {
      if (Fd < 3) _exit(12);
      if (!(fcntl(Fd, F_GETFD) & FD_CLOEXEC)) _exit(13);
    }
    _exit(0);
  });
  EXPECT_EQ(Code, 0);
}

TEST_F(BoardFilesTest, BlockReadsStopOnlyAtTheEnd) {
  std::vector<AreaRecord> Records = WriteRecords(5);
  ASSERT_EQ(platform::OpenBoard(Dir, false, false, B), OpenResult::Opened);
  uint8_t Buf[2 * 224];
  size_t Got = 0;
  std::string All;
  // A full buffer means that more may follow, and only a short read ends the loop. An area file of
  // exactly four records would need a third read, which returns 0 bytes.
  do {
    ASSERT_EQ(platform::ReadAreaBlock(B, Buf, sizeof Buf, Got), 0);
    All.append(reinterpret_cast<char*>(Buf), Got);
  } while (Got == sizeof Buf);
  EXPECT_EQ(Got, 224u);  // five records: two blocks of two, then one
  EXPECT_EQ(All, RecordBytes(Records));
  // Reading again at the end is no error; it just returns 0 bytes once more.
  EXPECT_EQ(platform::ReadAreaBlock(B, Buf, sizeof Buf, Got), 0);
  EXPECT_EQ(Got, 0u);
  platform::CloseBoard(B);
  EXPECT_EQ(platform::ReadAreaBlock(B, Buf, sizeof Buf, Got), platform::ErrFileNotOpen);
  EXPECT_EQ(platform::WriteTempBlock(B, Buf, 1), platform::ErrFileNotOpen);
}

TEST_F(BoardFilesTest, TempFileGetsTheAreaFilesModeWhateverTheUmask) {
  WriteRecords(1);
  // This umask takes away all group and other bits: a file created with 0664 would end up as 0600.
  // The expected modes are therefore reached only if the mode is set apart from creation.
  const mode_t Old = umask(077);
  for (mode_t M : {0640u, 0664u, 0604u, 0600u}) {
    SCOPED_TRACE(testing::Message() << std::oct << M);
    ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), M), 0);
    ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
    // Closing the board leaves the temp file in place, so from the second round on this call also
    // replaces the one left by the round before.
    ASSERT_EQ(platform::CreateTempFile(B), 0);
    EXPECT_EQ(ModeOf(Path("messtemp.ra")) & 07777, M);
    platform::CloseBoard(B);
  }
  umask(Old);
}

// The lock file grants read and write to each class of user that may write
// the board and nothing to the others, whatever the umask, and goes with
// the lock; a link or FIFO planted at its name is removed, never followed.
TEST_F(BoardFilesTest, LockFileOnlyForThoseWhoMayWriteTheBoard) {
  WriteRecords(1);
  // With no umask to narrow it, a lock file created with too wide a mode would show up in the
  // comparison.
  const mode_t Old = umask(0);
  // A class of user that has the write bit gets 6, any other gets 0. A board of 0620 therefore
  // gives 0660: the group may write it, and so gets read and write on the lock.
  const struct {
    mode_t Board, Lock;
  } Cases[] = {{0644, 0600}, {0664, 0660}, {0666, 0666}, {0620, 0660}, {0600, 0600}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Board);
    ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), C.Board), 0);
    ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
    EXPECT_EQ(ModeOf(Path(".karvelox.lock")) & 07777, C.Lock);
    EXPECT_FALSE(DirLockFree(Dir));
    platform::CloseBoard(B);
    EXPECT_FALSE(Exists(".karvelox.lock"));
  }
  umask(Old);
  // The victim's content shows whether the link was followed: opening it for writing with
  // truncation, or writing into it, would change the text.
  WriteFile("victim", "keep me");
  ASSERT_EQ(symlink("victim", Path(".karvelox.lock").c_str()), 0);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  platform::CloseBoard(B);
  EXPECT_EQ(ReadFile("victim"), "keep me");
  ASSERT_EQ(mkfifo(Path(".karvelox.lock").c_str(), 0666), 0);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  platform::CloseBoard(B);
  EXPECT_FALSE(Exists(".karvelox.lock"));
}

// A lock file that another user planted and holds, in a directory anyone
// may write, blocks nothing: its name goes and the run takes a new one.
TEST_F(BoardFilesTest, LockFilePlantedByAnotherUserBlocksNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  WriteRecords(1);
  ASSERT_EQ(chmod(Dir.c_str(), 01777), 0);
  // The descriptor keeps its hold on the file after the owner changes, so the run meets a lock
  // that is both foreign and taken.
  const int Planted = HoldBoardLock(Dir);
  ASSERT_GE(Planted, 0);
  ASSERT_EQ(fchown(Planted, 65534, 65534), 0);
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  EXPECT_FALSE(DirLockFree(Dir));
  platform::CloseBoard(B);
  // The planted descriptor stays open until the board is closed, so the foreign hold lasts through
  // the whole run.
  close(Planted);
  EXPECT_FALSE(Exists(".karvelox.lock"));
}

TEST_F(BoardFilesTest, StaleTempFileIsReplacedNeverFollowed) {
  WriteRecords(1);
  WriteFile("victim", "keep me");
  ASSERT_EQ(symlink("victim", Path("messtemp.ra").c_str()), 0);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  ASSERT_EQ(platform::CreateTempFile(B), 0);
  const uint8_t Bytes[3] = {1, 2, 3};
  ASSERT_EQ(platform::WriteTempBlock(B, Bytes, 3), 0);
  platform::CloseBoard(B);
  EXPECT_EQ(ReadFile("victim"), "keep me");
  // ModeOf does not follow links, so this shows that the name itself is now a regular file and no
  // longer the link.
  EXPECT_TRUE(S_ISREG(ModeOf(Path("messtemp.ra"))));
  EXPECT_EQ(ReadFile("messtemp.ra"), std::string("\1\2\3"));
}

TEST_F(BoardFilesTest, TempDirectoryIsAccessDenied) {
  WriteRecords(1);
  ASSERT_EQ(mkdir(Path("messtemp.ra").c_str(), 0755), 0);
  // Opening succeeds although a directory has the temp file's name; the conflict is reported only
  // when the file is to be created.
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  EXPECT_EQ(platform::CreateTempFile(B), platform::ErrAccessDenied);
}

TEST_F(BoardFilesTest, LockHeldElsewhereIsBusyAndReadingNeedsNoLock) {
  WriteRecords(1);
  int Held = HoldBoardLock(Dir);
  ASSERT_GE(Held, 0);
  // Counted after the lock is taken, so the holder's own descriptor is in both counts and only a
  // leak from the refused open would differ.
  const int Before = OpenDescriptors();
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Busy);
  EXPECT_EQ(OpenDescriptors(), Before);
  EXPECT_EQ(platform::OpenBoard(Dir, false, false, B), OpenResult::Opened);
  platform::CloseBoard(B);
  ReleaseBoardLock(Dir, Held);
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
}

// A run that waited for the lock opens what the other run left: here the
// other run swaps in a new file and a lower-case backup while it holds the lock.
TEST_F(BoardFilesTest, RunThatWaitedSeesTheOtherRunsResult) {
  WriteRecords(1);
  // Has to outlast the 300 ms for which the child keeps the lock; the fixture's short wait would
  // end in Busy.
  platform::SetLockWait(30);
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  pid_t Pid = fork();
  if (Pid == 0) {
    HoldBoardLock(Dir);
    // Tells the parent that the lock is held. Without this byte the parent could open the board
    // first and see the old files.
    if (write(Ready[1], "x", 1) != 1) _exit(1);
    // Gives the parent time to reach OpenBoard while the old files are still in place, so that it
    // really has to wait.
    usleep(300 * 1000);
    WriteFile("new", RecordBytes({PatternRecord(1), PatternRecord(2), PatternRecord(3)}));
    // Between the two renames there is no MESSAGES.RA at all. A run that looked for its files
    // before it had the lock could find nothing, or the old file of one record.
    rename(Path("MESSAGES.RA").c_str(), Path("MESSAGES.OLD").c_str());
    rename(Path("new").c_str(), Path("MESSAGES.RA").c_str());
    _exit(0);  // the lock goes with the process
  }
  char C;
  ASSERT_EQ(read(Ready[0], &C, 1), 1);
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  EXPECT_EQ(B.AreaSize, 3u * 224);
  EXPECT_EQ(B.BackupPath, Path("MESSAGES.OLD"));
  int Status = 0;
  // Collects the child, so that no finished process is left over for later tests.
  waitpid(Pid, &Status, 0);
  close(Ready[0]);
  close(Ready[1]);
}

// The whole replacement through the services, then with each of its system
// calls refused by EPERM in turn: the refused hard link falls back to a
// flushed copy with the same mode; every other refusal is error 5 with the
// area file whole.
TEST_F(BoardFilesTest, ReplacementAndItsCopyFallback) {
  const std::string Old = RecordBytes({PatternRecord(1), PatternRecord(2)});
  const std::string New = RecordBytes({PatternRecord(7), PatternRecord(8)});
  int Completed = 0;
  bool Finished = false;
  // Round N refuses the Nth system call. The sweep ends with the first round that succeeds without
  // any refusal, because N has then passed the last call; reaching 40 without such a round fails
  // the test below.
  for (int N = 1; N <= 40 && !Finished; ++N) {
    SCOPED_TRACE(N);
    // The second pattern is needed because a plain star does not match names with a leading dot,
    // such as the lock file and the backup's temporary name.
    ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/* '" + Dir + "'/.k*").c_str()), 0);
    WriteFile("MESSAGES.RA", Old);
    WriteFile("messages.old", "older");
    ASSERT_EQ(chmod(Path("MESSAGES.RA").c_str(), 0640), 0);
    ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
    ASSERT_EQ(platform::CreateTempFile(B), 0);
    ASSERT_EQ(platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(New.data()), New.size()), 0);
    platform::FailErrno = EPERM;
    // Armed only after the setup, so that the count starts with the first call of
    // ReplaceBoardFiles.
    platform::FailCountdown = N;
    int Step = 0;
    const int E = platform::ReplaceBoardFiles(B, Step);
    // The countdown reaches 0 only when the Nth call was made and refused. If the replacement
    // makes fewer than N calls, it stays above 0.
    const bool Fired = platform::FailCountdown == 0;
    // Disarmed before CloseBoard, so that a countdown still running cannot refuse a call made
    // while closing.
    platform::FailCountdown = 0;
    platform::CloseBoard(B);
    const std::string Now = ReadFile("MESSAGES.RA");
    // Holds wherever the refusal strikes: the area file has either its old content or the new one,
    // never a mixture and never nothing.
    EXPECT_TRUE(Now == Old || Now == New);
    if (E != 0) {
      EXPECT_EQ(E, platform::ErrAccessDenied);
      EXPECT_GE(Step, 1);
      EXPECT_LE(Step, 6);
      continue;
    }
    EXPECT_EQ(Now, New);
    EXPECT_EQ(ReadFile("messages.old"), Old);
    EXPECT_EQ(ModeOf(Path("messages.old")) & 07777, 0640u);
    EXPECT_EQ(ModeOf(Path("MESSAGES.RA")) & 07777, 0640u);
    EXPECT_FALSE(Exists("messtemp.ra"));
    EXPECT_FALSE(Exists(".karvelox-backup.tmp"));
    Finished = !Fired;
    // Counts the rounds that succeeded although a call was refused, which means that another way
    // was found.
    if (Fired) ++Completed;
  }
  EXPECT_TRUE(Finished) << "more system calls than the sweep covers";
  EXPECT_EQ(Completed, 1) << "only the refused hard link may complete";
}

TEST_F(BoardFilesTest, BackupThatCannotBeReplacedStopsBeforeAnyRename) {
  struct Case {
    const char* What;
    bool Directory;
    mode_t Mode;
  };
  const Case Cases[] = {{"directory", true, 0755}, {"no write bit", false, 0444}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/*").c_str()), 0);
    const std::vector<AreaRecord> Old = WriteRecords(2);
    if (C.Directory) {
      ASSERT_EQ(mkdir(Path("messages.old").c_str(), C.Mode), 0);
    } else {
      WriteFile("messages.old", "older");
      ASSERT_EQ(chmod(Path("messages.old").c_str(), C.Mode), 0);
    }
    ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
    ASSERT_EQ(platform::CreateTempFile(B), 0);
    // Writes one record of 224 bytes while the area file has two, 448 bytes, so the sizes tell
    // afterwards which file is which.
    ASSERT_EQ(platform::WriteTempBlock(B, Old[0].Bytes, 224), 0);
    int Step = 0;
    EXPECT_EQ(platform::ReplaceBoardFiles(B, Step), platform::ErrAccessDenied);
    EXPECT_EQ(Step, 3);
    platform::CloseBoard(B);
    EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Old));
    // The temp file stays after a failed replacement, and closing the board does not remove it
    // either.
    EXPECT_EQ(ReadFile("messtemp.ra").size(), 224u);
  }
}

TEST(UserName, IsTheLoginName) {
  // The expected name comes from the password database by effective user ID, not from the
  // environment.
  const passwd* P = getpwuid(geteuid());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(platform::UserName(), P->pw_name);
}

TEST_F(BoardFilesTest, BoardDirectoryGoneBeforeTheTempFileIsPathNotFound) {
  // Uses a subdirectory, so the scratch directory itself is still there for TearDown.
  ASSERT_EQ(mkdir(Path("b").c_str(), 0755), 0);
  WriteFile("b/MESSAGES.RA", RecordBytes({PatternRecord(1)}));
  ASSERT_EQ(platform::OpenBoard(Path("b"), true, false, B), OpenResult::Opened);
  // The open descriptors outlive the deletion, so the loss is noticed only when a new file is to
  // be created in the removed directory.
  ASSERT_EQ(std::system(("rm -rf '" + Path("b") + "'").c_str()), 0);
  EXPECT_EQ(platform::CreateTempFile(B), platform::ErrPathNotFound);
}

// A break that arrives while nothing is written to the screen (a pass that
// selects no area) still stops the pass before MESSAGES.RA is replaced.
TEST_F(BoardFilesTest, BreakStopsThePassBeforeTheReplacement) {
  const std::string Old = RecordBytes(WriteRecords(2));
  for (int Where = 0; Where < 2; ++Where) {
    SCOPED_TRACE(Where == 0 ? "reading" : "replacing");
    int Code = ExitCodeInChild([&] {
      BoardFiles C;
      if (platform::OpenBoard(Dir, true, true, C) != OpenResult::Opened) _exit(10);
      if (platform::CreateTempFile(C) != 0) _exit(11);
      uint8_t Buf[224];
      size_t Got = 0;
      if (Where == 1 && platform::ReadAreaBlock(C, Buf, sizeof Buf, Got) != 0) _exit(12);
      // Sets the flag directly in place of a real break. In round 1 the read has already
      // succeeded, so only ReplaceBoardFiles is left to notice it.
      platform::BreakPending = 1;
      int Step = 0;
      if (Where == 0) platform::ReadAreaBlock(C, Buf, sizeof Buf, Got);
      platform::ReplaceBoardFiles(C, Step);
      _exit(0);
    });
    // The child itself exits only with 0, 10, 11 or 12, so 255 shows that the break ended it
    // inside one of the services.
    EXPECT_EQ(Code, 255);
    EXPECT_EQ(ReadFile("MESSAGES.RA"), Old);
    EXPECT_FALSE(Exists("messages.old"));
  }
}

// A run killed after keeping the backup and before the last rename leaves
// messages.old as a second name of MESSAGES.RA. The next replacement keeps
// that backup as it is and leaves no temporary name behind.
TEST_F(BoardFilesTest, BackupAlreadyLinkedToTheAreaFileIsKept) {
  const std::string Old = RecordBytes(WriteRecords(2));
  // Both names now lead to one file. A rename between two names of the same file does nothing and
  // reports success, so a new link renamed over this backup would stay behind as
  // .karvelox-backup.tmp, which is why that name is checked below.
  ASSERT_EQ(link(Path("MESSAGES.RA").c_str(), Path("messages.old").c_str()), 0);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened);
  ASSERT_EQ(platform::CreateTempFile(B), 0);
  const std::string New = RecordBytes({PatternRecord(5), PatternRecord(6)});
  ASSERT_EQ(platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(New.data()), New.size()), 0);
  int Step = 0;
  ASSERT_EQ(platform::ReplaceBoardFiles(B, Step), 0);
  platform::CloseBoard(B);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), New);
  EXPECT_EQ(ReadFile("messages.old"), Old);
  EXPECT_FALSE(Exists(".karvelox-backup.tmp"));
  EXPECT_FALSE(Exists("messtemp.ra"));
}

namespace {

// Needs only the scratch directory, with no board open and no lock settings to restore.
class WholeFileTest : public ScratchBoard {};

TEST_F(WholeFileTest, ReadsEveryBlockOfAFile) {
  // sizes about the block: empty, one short, exact, one over, several
  for (size_t Size : {size_t(0), size_t(65535), size_t(65536), size_t(65537), size_t(300001)}) {
    std::string Bytes(Size, '\0');
    // The letters repeat every 26 bytes, and 65536 leaves 16 over, so a block that is repeated or
    // out of place breaks the sequence. The largest size, 300001, is four full blocks and 37857
    // bytes.
    for (size_t I = 0; I < Size; ++I) Bytes[I] = char('a' + I % 26);
    WriteFile("f.csv", Bytes);
    std::string Got, Why;
    ASSERT_EQ(platform::ReadWholeFile(Path("f.csv"), Got, Why), platform::ErrNone) << Why;
    EXPECT_EQ(Got, Bytes) << Size;
  }
}

TEST_F(WholeFileTest, RefusesWhatIsNoRegularFile) {
  std::string Got, Why;
  EXPECT_EQ(platform::ReadWholeFile(Path("missing"), Got, Why), platform::ErrFileNotFound);
  EXPECT_EQ(Why, "No such file or directory");
  // For a directory or a FIFO only the failure and its text are fixed, not the error code; a
  // missing file has a code of its own.
  EXPECT_NE(platform::ReadWholeFile(Dir, Got, Why), platform::ErrNone);
  EXPECT_EQ(Why, "a directory, not a file");
  // No process has this FIFO open for writing, so an ordinary blocking open for reading would wait
  // without end instead of returning a reason.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_NE(platform::ReadWholeFile(Path("fifo"), Got, Why), platform::ErrNone);
  EXPECT_EQ(Why, "not a regular file");
}

}  // namespace
