// The history folder's services on a scratch board: a version kept with
// each of its system calls refused in turn. A refused hard link falls back
// to a flushed copy of its own, byte for byte the replaced board with its
// mode; any other refusal is an error with a reason, and the folder never
// holds a cut version under a version's name.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "testutil.h"

namespace {

class HistoryFolderTest : public ScratchBoard {
 protected:
  void TearDown() override {
    platform::CloseBoard(B);
    platform::FailCountdown = 0;
    ScratchBoard::TearDown();
  }
  // The names in the folder that a listing takes for versions.
  std::vector<std::string> VersionNames() const {
    std::vector<std::string> Out;
    if (DIR* D = opendir(Path("karvelox.history").c_str())) {
      while (dirent* E = readdir(D))
        if (E->d_name[0] >= '0' && E->d_name[0] <= '9') Out.push_back(E->d_name);
      closedir(D);
    }
    return Out;
  }
  platform::BoardFiles B;
};

TEST_F(HistoryFolderTest, EachCallRefusedInTurn) {
  const std::string Older = RecordBytes({PatternRecord(3)});
  const std::string Old = RecordBytes({PatternRecord(1), PatternRecord(2)});
  const std::string Kept = "000002-20261224T200102Z.ra";
  for (const int Errno : {EXDEV, EPERM}) {
    int Copies = 0;
    bool Finished = false;
    for (int N = 1; N <= 80 && !Finished; ++N) {
      SCOPED_TRACE(std::to_string(Errno) + " at call " + std::to_string(N));
      ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/* '" + Dir + "'/.k*").c_str()), 0);
      WriteFile("MESSAGES.RA", RecordBytes({PatternRecord(9)}));
      WriteFile("messages.old", Old);
      ASSERT_EQ(chmod(Path("messages.old").c_str(), 0640), 0);
      ASSERT_EQ(mkdir(Path("karvelox.history").c_str(), 0750), 0);
      WriteFile("karvelox.history/000001-20261224T200000Z.ra", Older);
      ASSERT_EQ(platform::OpenBoard(Dir, true, false, B), platform::OpenResult::Opened);
      platform::FailErrno = Errno;
      platform::FailCountdown = N;
      std::string Note, Why;
      const int E = platform::KeepHistoryVersion(B, "2026-12-24 20:01:02", 1, UINT64_MAX, Note, Why);
      const bool Fired = platform::FailCountdown == 0;
      platform::FailCountdown = 0;
      platform::CloseBoard(B);
      EXPECT_EQ(ReadFile("messages.old"), Old);
      for (const std::string& Name : VersionNames()) {
        const std::string Bytes = ReadFile("karvelox.history/" + Name);
        EXPECT_TRUE(Bytes == Older || Bytes == Old) << Name << " is cut";
      }
      if (E != platform::ErrNone) {
        EXPECT_TRUE(Fired);
        EXPECT_FALSE(Why.empty());
        continue;
      }
      EXPECT_TRUE(Note.empty());
      ASSERT_EQ(VersionNames(), std::vector<std::string>{Kept});  // the older one dropped
      struct stat S {};
      ASSERT_EQ(stat(Path("karvelox.history/" + Kept).c_str(), &S), 0);
      EXPECT_EQ(S.st_mode & 07777, 0640u);
      EXPECT_FALSE(Exists("karvelox.history/.karvelox-version.tmp"));
      if (S.st_nlink == 1) ++Copies;
      Finished = !Fired;
      if (Finished) {
        EXPECT_EQ(S.st_nlink, 2u) << "kept without a fault: a hard link";
      }
    }
    EXPECT_TRUE(Finished) << "more system calls than the sweep covers";
    EXPECT_EQ(Copies, 1) << "only the refused hard link gives a copy";
  }
}

}  // namespace

namespace {

// Before a replacement the versions go that keeping the board as it is
// would drop, by number and by bytes; none while the board is no longer
// the file the run read.
TEST_F(HistoryFolderTest, RoomMadeBeforeTheReplacementOnlyForTheBoardThatWasRead) {
  const std::string One = RecordBytes({PatternRecord(1)});
  struct Case {
    uint32_t MaxVersions;
    uint64_t MaxBytes;
    bool BoardChanged;
    size_t Left;  // of the three versions, the newest this many stay
  } Cases[] = {
      {4, UINT64_MAX, false, 3},     // room for the fourth already
      {3, UINT64_MAX, false, 2},     // the oldest goes
      {1, UINT64_MAX, false, 0},     // all go: the one to come is the one kept
      {9, 3 * One.size(), false, 2},  // by bytes: the board counts as one to come
      {1, UINT64_MAX, true, 3},      // changed meanwhile: the run will be refused
  };
  const std::vector<std::string> Names = {"000001-20261224T200000Z.ra",
                                          "000002-20261224T200001Z.ra",
                                          "000003-20261224T200002Z.ra"};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.MaxVersions) + " versions, " + std::to_string(C.MaxBytes) +
                 " bytes" + (C.BoardChanged ? ", board changed" : ""));
    ASSERT_EQ(std::system(("rm -rf '" + Dir + "'/* '" + Dir + "'/.k*").c_str()), 0);
    WriteFile("MESSAGES.RA", One);
    ASSERT_EQ(mkdir(Path("karvelox.history").c_str(), 0750), 0);
    for (const std::string& Name : Names) WriteFile("karvelox.history/" + Name, One);
    ASSERT_EQ(platform::OpenBoard(Dir, true, false, B), platform::OpenResult::Opened);
    if (C.BoardChanged) {  // another program puts a new file in its place
      WriteFile("MESSAGES.RA.new", One);
      ASSERT_EQ(rename(Path("MESSAGES.RA.new").c_str(), Path("MESSAGES.RA").c_str()), 0);
    }
    std::string Why;
    EXPECT_EQ(platform::MakeRoomForVersion(B, C.MaxVersions, C.MaxBytes, Why), platform::ErrNone);
    EXPECT_TRUE(Why.empty());
    platform::CloseBoard(B);
    std::vector<std::string> Left = VersionNames();
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, std::vector<std::string>(Names.end() - std::ptrdiff_t(C.Left), Names.end()));
  }
}

}  // namespace
