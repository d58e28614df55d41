// The steps of a change, as every system runs them (the same code over
// each system's file calls): every file call of opening, writing and
// replacing the board fails in turn, in-process, with each kind of fault.
// MESSAGES.RA is always the old or the new board, messages.old the backup
// from before or the old board, a board set aside is recoverable and the
// next run settles it; the failing step reports the fault's number.
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/internal.h"
#include "platform/testhooks.h"
#include "testutil.h"

namespace {

using platform::BoardFiles;
using platform::OpenResult;

class ReplacementStepsTest : public ScratchBoard {
 protected:
  void SetUp() override {
    ScratchBoard::SetUp();
    platform::SetLockWait(0.2);
  }
  void TearDown() override {
    platform::FailCountdown = 0;
    platform::SetLockWait(10);
    ScratchBoard::TearDown();
  }
  // One change by the steps the program takes; the first error number.
  int Change(const std::string& NewBytes) {
    BoardFiles B;
    int E = platform::OpenBoard(Dir, true, true, B) == OpenResult::Opened ? 0 : -1;
    uint8_t Buf[4096];
    size_t Got = 0;
    while (E == 0 && (E = platform::ReadAreaBlock(B, Buf, sizeof Buf, Got)) == 0 && Got > 0) {
    }
    if (E == 0) E = platform::CreateTempFile(B);
    if (E == 0)
      E = platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(NewBytes.data()),
                                   NewBytes.size());
    int Step = 0;
    if (E == 0) {
      platform::HoldSignals();
      E = platform::ReplaceBoardFiles(B, Step);
      if (E == 0) E = platform::FinishReplacement(B, Step);
      platform::ReleaseSignals();
    }
    if (E != 0) platform::DiscardTempFile(B);
    platform::CloseBoard(B);
    return E;
  }
  // The look of MESSAGES.RA as it is now noted in B, as if the run had read
  // this file: only its bytes can tell it from the one read.
  void TakeLook(BoardFiles& B) {
    BoardFiles Now;
    ASSERT_EQ(platform::OpenBoard(Dir, false, false, Now), OpenResult::Opened);
    B.AreaInode = Now.AreaInode, B.AreaDevice = Now.AreaDevice;
    B.AreaMtimeSec = Now.AreaMtimeSec, B.AreaMtimeNsec = Now.AreaMtimeNsec;
    platform::CloseBoard(Now);
  }
  // The board opened for a change and read to its end, as a pass reads it
  // (its digest taken): Records records.
  void ReadWholeBoard(BoardFiles& B, size_t Records) {
    ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened) << B.Why;
    uint8_t Buf[4096];
    size_t Got = 0;
    ASSERT_EQ(platform::ReadAreaBlock(B, Buf, sizeof Buf, Got), 0);
    ASSERT_EQ(Got, Records * 224);
    ASSERT_EQ(platform::ReadAreaBlock(B, Buf, sizeof Buf, Got), 0);
    ASSERT_EQ(Got, 0u);
  }
  // The board set aside by a run stopped between its two renames, if any.
  std::string KeptBoard() {
    for (const std::string& Name : FilesIn(Dir))
      if (Name.rfind(".karvelox-kept-", 0) == 0) return ReadFile(Name);
    return std::string();
  }
};

}  // namespace

TEST_F(ReplacementStepsTest, EveryFailedFileCallLeavesTheBoardWholeAndRecoverable) {
  for (const InjectedFault& F : FileFaults()) {
    SCOPED_TRACE(F.What);
    bool Finished = false, SawKept = false;
    for (int N = 1; N <= 400 && !Finished; ++N) {
      SCOPED_TRACE(N);
      for (const std::string& Name : FilesIn(Dir)) std::remove(Path(Name).c_str());
      const std::vector<AreaRecord> Old = WriteRecords(4);
      std::vector<AreaRecord> New = Old;
      New[2].Bytes[52] = 77;
      const std::string OldBytes = RecordBytes(Old), NewBytes = RecordBytes(New);
      WriteFile("messages.old", "older");
      platform::FailErrno = F.Code;
      platform::FailCountdown = N;
      const int E = Change(NewBytes);
      Finished = platform::FailCountdown > 0;  // no call left to fail
      platform::FailCountdown = 0;
      const std::string Area = ReadFile("MESSAGES.RA"), Backup = ReadFile("messages.old");
      ASSERT_TRUE(Area == OldBytes || Area == NewBytes) << "MESSAGES.RA torn";
      EXPECT_TRUE(Backup == "older" || Backup == OldBytes) << "messages.old torn";
      if (E == 0) {
        // a fault the steps may pass over (a look retried, a leftover not
        // settled): never without the change and its backup
        EXPECT_EQ(Area, NewBytes) << "success without the change";
        EXPECT_EQ(Backup, OldBytes) << "success without the backup";
      } else if (E > 0) {
        EXPECT_EQ(E, F.Number);
      }
      if (Area == NewBytes && Backup != OldBytes) {
        // the old board between its two renames: kept, and put back next
        ASSERT_EQ(KeptBoard(), OldBytes) << "the old board is lost";
        SawKept = true;
        BoardFiles B;
        ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened) << B.Why;
        platform::CloseBoard(B);
        EXPECT_EQ(ReadFile("messages.old"), OldBytes) << "the next run did not settle it";
        EXPECT_EQ(KeptBoard(), "");
      }
      if (Area == OldBytes) {
        EXPECT_EQ(Backup, "older") << "messages.old replaced, board not";
      }
    }
    EXPECT_TRUE(Finished);
    EXPECT_TRUE(SawKept) << "no fault fell between the two renames";
  }
}

// The content check: another program's same-size edit that keeps the
// file's look (size and, as coarse or lazy times show it, its time) is
// still seen, before the rename and after it.
TEST_F(ReplacementStepsTest, AnEditIsKnownByContentWhenTheLookStaysTheSame) {
  const std::vector<AreaRecord> Old = WriteRecords(3);
  std::vector<AreaRecord> Edited = Old, New = Old;
  Edited[0].Bytes[144] = 99;
  New[1].Bytes[52] = 77;
  BoardFiles B;
  ASSERT_NO_FATAL_FAILURE(ReadWholeBoard(B, 3));
  // the look the run noted is what the edited file shows: only the bytes differ
  WriteFile("MESSAGES.RA", RecordBytes(Edited));
  TakeLook(B);
  EXPECT_EQ(platform::AreaUnchanged(B), platform::ErrBoardChanged);
  WriteFile("MESSAGES.RA", RecordBytes(Old));
  TakeLook(B);
  EXPECT_EQ(platform::AreaUnchanged(B), 0);
  platform::CloseBoard(B);
}

// Where every write shows in the look, the bytes compared while the new
// file is flushed stand until the look changes: an edit since, whose time
// was put back, still changes the change time and has the bytes compared
// again; a look that only moved compares them and finds them the same.
TEST_F(ReplacementStepsTest, ALookThatMovedSinceTheComparisonComparesAgain) {
  if (!platform::WritesShowInLook) GTEST_SKIP() << "write times are set lazily here";
  const std::vector<AreaRecord> Old = WriteRecords(3);
  std::vector<AreaRecord> Edited = Old;
  Edited[2].Bytes[144] = 99;
  BoardFiles B;
  ASSERT_NO_FATAL_FAILURE(ReadWholeBoard(B, 3));
  platform::FileLook Seen;
  ASSERT_EQ(platform::AreaUnchanged(B, &Seen), 0);
  EXPECT_EQ(platform::AreaUnchangedSince(B, Seen), 0);
  const std::filesystem::path Area = std::filesystem::path(Dir) / "MESSAGES.RA";
  const auto Time = std::filesystem::last_write_time(Area);
  const std::vector<AreaRecord>* const Contents[] = {&Edited, &Old};
  for (const std::vector<AreaRecord>* Now : Contents) {
    WriteFile("MESSAGES.RA", RecordBytes(*Now));
    std::filesystem::last_write_time(Area, Time);
    EXPECT_EQ(platform::AreaLookUnchanged(B), 0) << "the time was not put back";
    EXPECT_EQ(platform::AreaUnchangedSince(B, Seen), Now == &Old ? 0 : platform::ErrBoardChanged);
  }
  platform::CloseBoard(B);
}

namespace {

platform::ContentDigest DigestOfText(const std::string& Bytes, size_t Piece) {
  platform::ContentDigest D;
  const auto* P = reinterpret_cast<const uint8_t*>(Bytes.data());
  for (size_t At = 0; At < Bytes.size(); At += Piece)
    platform::DigestAdd(D, P + At, std::min(Piece, Bytes.size() - At));
  return D;
}

}  // namespace

// The digest is the same whatever pieces the bytes come in, whichever lanes
// take them, and for two halves taken apart and joined; a byte changed, a
// byte more, or two stripes of a block swapped make another.
TEST(ContentDigest, KnowsTheBytesWhateverTheyComeIn) {
  std::string Data;
  for (size_t I = 0; I < 2 * 1024 * 1024 + 1000; ++I) Data += char((I * 131 + I / 4093) % 251);
  const platform::ContentDigest Whole = DigestOfText(Data, Data.size());
  for (int Lanes : {0, 1, 2}) {
    platform::DigestLanes = Lanes;
    for (size_t Piece : {1u, 7u, 63u, 64u, 65u, 224u, 65536u, 1048577u}) {
      SCOPED_TRACE(std::to_string(Lanes) + " " + std::to_string(Piece));
      EXPECT_TRUE(platform::SameContent(DigestOfText(Data, Piece), Whole));
    }
  }
  platform::DigestLanes = 0;
  const uint64_t Split = platform::DigestSplit(Data.size());
  EXPECT_EQ(Split, 1024u * 1024u);
  platform::ContentDigest Front = DigestOfText(Data.substr(0, Split), 4096);
  platform::ContentDigest Back = platform::DigestFrom(Split);
  const std::string Rest = Data.substr(Split);
  platform::DigestAdd(Back, reinterpret_cast<const uint8_t*>(Rest.data()), Rest.size());
  EXPECT_FALSE(platform::SameContent(Back, Whole));  // a half is not the file
  platform::DigestJoin(Front, Back);
  EXPECT_TRUE(platform::SameContent(Front, Whole));
  platform::ContentDigest Short = DigestOfText(Data.substr(0, Split - 1), 4096);
  platform::DigestJoin(Short, Back);
  EXPECT_FALSE(platform::SameContent(Short, Whole));  // the pieces do not meet

  std::string Swapped = Data;
  std::swap_ranges(Swapped.begin() + 64, Swapped.begin() + 128, Swapped.begin() + 128);
  std::string Flipped = Data;
  Flipped[1500000] ^= 1;
  for (const std::string& Other : {Swapped, Flipped, Data + '\0', Data.substr(0, 100)})
    EXPECT_FALSE(platform::SameContent(DigestOfText(Other, 4096), Whole));
  EXPECT_TRUE(platform::SameContent(DigestOfText("", 1), platform::ContentDigest{}));
  EXPECT_FALSE(platform::SameContent(DigestOfText(std::string(1, '\0'), 1),
                                     platform::ContentDigest{}));
}
