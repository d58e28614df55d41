// The Windows file calls beside other programs: creates, renames, deletes
// and links wait while another program holds a file and then name it; an
// injected fault fails at once; the board's look carried onto a new file;
// long paths; the command line split as Windows splits it.
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/windows/windows.h"
#include "testutil.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test can't spoil the
// limits checked.
double SecondsSince(Clock::time_point T) {
  return std::chrono::duration<double>(Clock::now() - T).count();
}

// Fixture for calls that meet a file held open. Hold opens a handle with chosen sharing and notes
// it in Holds, Let gives it up early, and TearDown closes what is left.
class WindowsBesideTest : public ScratchBoard {
 protected:
  void SetUp() override {
    ScratchBoard::SetUp();
    // Short, so that a call that gives up costs each case under half a second; tests that must
    // tell waiting from not waiting set 5 seconds themselves.
    platform::SetLockWait(0.4);
  }
  void TearDown() override {
    // Closed before the scratch board goes, since a file held without delete sharing can't be
    // removed.
    for (HANDLE H : Holds) CloseHandle(H);
    // The countdown is global, so one left running would fail a call in some later test.
    platform::FailCountdown = 0;
    platform::SetLockWait(10);
    ScratchBoard::TearDown();
  }
  // Another program's handle on Name, sharing as Share says.
  HANDLE Hold(const std::string& Name, DWORD Share) {
    // Share is what the holder allows others: with FILE_SHARE_READ alone, opening the file to
    // write, delete or rename it is a sharing violation until the handle closes.
    const HANDLE H = CreateFileA(Path(Name).c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    EXPECT_NE(H, INVALID_HANDLE_VALUE) << Name;
    Holds.push_back(H);
    return H;
  }
  void Let(HANDLE H) {
    // The slot is emptied before the handle closes, so TearDown doesn't close the same value a
    // second time, when Windows may have given it to another object.
    for (HANDLE& X : Holds)
      if (X == H) X = INVALID_HANDLE_VALUE;
    CloseHandle(H);
  }
  // Each retried call, on a board another program may hold.
  struct HeldCall {
    const char* What;
    const char* HeldName;  // the file held, named by the reason
    // True on success. The lambdas hold the fixture's pointer, so they can run only while the test
    // does.
    std::function<bool()> Call;
  };
  // The calls expect MESSAGES.RA and messtemp.ra to be there, so the tests write both before
  // running them.
  std::vector<HeldCall> HeldCalls() {
    return {
        {"RemovePath", "MESSAGES.RA", [this] { return platform::RemovePath(Path("MESSAGES.RA")); }},
        {"MovePath replacing the held file", "MESSAGES.RA",
         [this] { return platform::MovePath(Path("messtemp.ra"), Path("MESSAGES.RA"), true); }},
        {"MovePath of the held file", "MESSAGES.RA",
         [this] { return platform::MovePath(Path("MESSAGES.RA"), Path("messages.old"), false); }},
        {"OpenPath CREATE_ALWAYS", "MESSAGES.RA",
         [this] {
           // CREATE_ALWAYS would empty the board, so a refusal has to come before the contents are
           // touched; the tests read the board afterwards to see that.
           const HANDLE H = platform::OpenPath(Path("MESSAGES.RA"), GENERIC_WRITE, CREATE_ALWAYS);
           // Returns without another system call, so the caller still finds OpenPath's error in
           // GetLastError.
           if (H == INVALID_HANDLE_VALUE) return false;
           CloseHandle(H);
           return true;
         }},
    };
  }
  std::vector<HANDLE> Holds;
};

}  // namespace

TEST_F(WindowsBesideTest, HeldFileGivesUpAfterTheWaitNamingIt) {
  for (const HeldCall& C : HeldCalls()) {
    SCOPED_TRACE(C.What);
    // Written afresh for each call, so every round starts from the same two files whatever the one
    // before did.
    WriteFile("MESSAGES.RA", "board");
    WriteFile("messtemp.ra", "new board");
    const HANDLE H = Hold(C.HeldName, FILE_SHARE_READ);
    const auto Start = Clock::now();
    EXPECT_FALSE(C.Call());
    // Read straight after the call, because the calls that follow may overwrite the thread's last
    // error.
    const DWORD E = GetLastError();
    const double Took = SecondsSince(Start);
    EXPECT_TRUE(E == ERROR_SHARING_VIOLATION || E == ERROR_ACCESS_DENIED) << E;
    // A little under the 0.4 seconds set in SetUp, leaving room for the clock and the sleep to
    // disagree.
    EXPECT_GE(Took, 0.35) << "gave up before the wait";
    EXPECT_LT(Took, 3.0) << "waited past the lock's wait";
    // Asked for while the file is still held, and it must give the full path of the held file, not
    // just of some file in the call.
    const std::string Why = platform::HeldFileReason();
    EXPECT_NE(Why.find(Path(C.HeldName) + " is held by another program"), std::string::npos)
        << Why;
    // The hold shares reading, so the board can be read here before it is let go.
    EXPECT_EQ(ReadFile("MESSAGES.RA"), "board");
    // Without this the next round could not write MESSAGES.RA.
    Let(H);
  }
}

TEST_F(WindowsBesideTest, HeldFileLetGoWhileWaitingCompletes) {
  // Much longer than the 300 ms hold, so the call must end by succeeding and not by running out of
  // time.
  platform::SetLockWait(5);
  for (const HeldCall& C : HeldCalls()) {
    SCOPED_TRACE(C.What);
    // The call that moves the held file leaves messages.old behind, and that move doesn't replace
    // an existing name. The result is ignored, as the file is mostly not there.
    platform::RemovePath(Path("messages.old"));
    WriteFile("MESSAGES.RA", "board");
    WriteFile("messtemp.ra", "new board");
    const HANDLE H = Hold(C.HeldName, FILE_SHARE_READ);
    // Let changes Holds from this thread; the test's own thread leaves Holds alone until the join,
    // so no lock is needed.
    std::thread Holder([this, H] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Let(H);
    });
    const auto Start = Clock::now();
    const bool Done = C.Call();
    // Taken before the join, which may change the last error.
    const DWORD E = GetLastError();
    const double Took = SecondsSince(Start);
    // Joined before any check, and nothing between the start and here can leave the test early:
    // destroying a thread still joinable ends the whole process.
    Holder.join();
    EXPECT_TRUE(Done) << "error " << E;
    // The lower limit proves the call really met the hold; a call that succeeded at once would
    // pass the other checks and show nothing.
    EXPECT_GE(Took, 0.25) << "the hold did not stop it: nothing was shown";
    // The hold ends at about 0.3 seconds and the wait at 5, so a result under 2.5 means the call
    // tries again during the wait and doesn't sleep through it.
    EXPECT_LT(Took, 2.5) << "not retried soon after the holder let go";
    // A call that waited and then succeeded must leave no reason behind for a later message to
    // pick up.
    EXPECT_EQ(platform::HeldFileReason(), "");
  }
}

TEST_F(WindowsBesideTest, InjectedFaultFailsAtOnce) {
  WriteFile("MESSAGES.RA", "board");
  WriteFile("messtemp.ra", "new board");
  // Long on purpose: a fault that was waited for would overrun the 0.2 seconds allowed below by
  // far.
  platform::SetLockWait(5);
  for (const HeldCall& C : HeldCalls()) {
    SCOPED_TRACE(C.What);
    // Armed again for each call. No program holds the file here, so a second try would go through
    // and the expected failure would not be seen.
    platform::FailCountdown = 1;
    // The very code a real hold gives, so the error number alone can't decide whether a call is
    // tried again.
    platform::FailErrno = ERROR_SHARING_VIOLATION;
    const auto Start = Clock::now();
    EXPECT_FALSE(C.Call());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_LT(SecondsSince(Start), 0.2) << "an injected fault was retried";
    EXPECT_EQ(platform::HeldFileReason(), "");
    // Holds for the CREATE_ALWAYS call too: the fault strikes before the file is emptied.
    EXPECT_EQ(ReadFile("MESSAGES.RA"), "board");
  }
}

// Windows answers a delete of a read-only file or of a directory with ERROR_ACCESS_DENIED, a code
// the held-file test accepts as well. The calls must therefore look further than the code before
// they wait.
TEST_F(WindowsBesideTest, LastingRefusalsAreNotWaitedFor) {
  platform::SetLockWait(5);
  WriteFile("MESSAGES.RA", "board");
  WriteFile("messtemp.ra", "new board");
  ASSERT_TRUE(CreateDirectoryA(Path("folder").c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(Path("MESSAGES.RA").c_str(), FILE_ATTRIBUTE_READONLY));
  const struct {
    const char* What;
    std::function<bool()> Call;
  } Cases[] = {
      {"a read-only file removed", [&] { return platform::RemovePath(Path("MESSAGES.RA")); }},
      {"a directory removed as a file", [&] { return platform::RemovePath(Path("folder")); }},
      {"a directory replaced by a file",
       [&] { return platform::MovePath(Path("messtemp.ra"), Path("folder"), true); }},
      {"a missing file", [&] { return platform::RemovePath(Path("nothing.here")); }},
      {"an existing name made anew",
       [&] {
         const HANDLE H = platform::OpenPath(Path("messtemp.ra"), GENERIC_WRITE, CREATE_NEW);
         // Closed only if the open wrongly succeeds, so that the failed case leaks no handle.
         if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
         return H != INVALID_HANDLE_VALUE;
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const auto Start = Clock::now();
    EXPECT_FALSE(C.Call());
    // Well below the 5 seconds set above, yet loose enough for a slow machine.
    EXPECT_LT(SecondsSince(Start), 1.0) << "waited for a refusal no program causes";
    EXPECT_EQ(platform::HeldFileReason(), "");
  }
  // The attribute comes off again so that the file can be deleted with the scratch board.
  SetFileAttributesA(Path("MESSAGES.RA").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), "board");
  EXPECT_EQ(ReadFile("messtemp.ra"), "new board");
}

// A holder that shares everything, as a BBS may: the replacement goes
// through where the system renames with POSIX semantics; where it refuses
// (older Windows, wine), the call gives up naming the board and both files
// are as they were.
TEST_F(WindowsBesideTest, ReplacingABoardHeldWithDeleteSharing) {
  WriteFile("MESSAGES.RA", "board");
  WriteFile("messtemp.ra", "new board");
  // The handle isn't kept here; Holds has it, and TearDown closes it after the checks.
  Hold("MESSAGES.RA", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  // Either outcome passes, but the files must agree with it: replaced with no temp file left, or
  // both as they were.
  if (platform::MovePath(Path("messtemp.ra"), Path("MESSAGES.RA"), true)) {
    EXPECT_EQ(ReadFile("MESSAGES.RA"), "new board");
    EXPECT_FALSE(Exists("messtemp.ra"));
  } else {
    const std::string Why = platform::HeldFileReason();
    // Position 0 means the reason must begin with the path, a stricter check than finding it
    // somewhere in the text.
    EXPECT_EQ(Why.find(Path("MESSAGES.RA") + " is held by another program"), 0u) << Why;
    EXPECT_EQ(ReadFile("MESSAGES.RA"), "board");
    EXPECT_EQ(ReadFile("messtemp.ra"), "new board");
  }
}

TEST_F(WindowsBesideTest, ReplacingMovesTheFileWholeOntoTheName) {
  WriteFile("MESSAGES.RA", "board");
  WriteFile("messtemp.ra", "new board");
  ASSERT_TRUE(platform::MovePath(Path("messtemp.ra"), Path("MESSAGES.RA"), true));
  EXPECT_EQ(ReadFile("MESSAGES.RA"), "new board");
  EXPECT_FALSE(Exists("messtemp.ra"));
  // a relative name too: the rename by handle is given a full path
  WriteFile("messtemp.ra", "newer board");
  char Was[MAX_PATH];
  // The current directory belongs to the whole process, so it is saved here and put back before
  // anything is checked.
  GetCurrentDirectoryA(MAX_PATH, Was);
  ASSERT_TRUE(SetCurrentDirectoryA(Dir.c_str()));
  const bool Moved = platform::MovePath("messtemp.ra", "MESSAGES.RA", true);
  // Restored before the checks, and before TearDown, because Windows refuses to remove a folder
  // that is some process's current directory.
  SetCurrentDirectoryA(Was);
  EXPECT_TRUE(Moved);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), "newer board");
  // without Replace an existing name is kept
  WriteFile("messtemp.ra", "other");
  // The same two names as the first move, so the last argument alone makes the difference.
  EXPECT_FALSE(platform::MovePath(Path("messtemp.ra"), Path("MESSAGES.RA"), false));
  EXPECT_EQ(ReadFile("MESSAGES.RA"), "newer board");
}

// ---- the board's look -------------------------------------------------------

namespace {

// Gives a file's access list as SDDL text, so two files can be compared as strings. A failure at
// either step gives "(none)", which also makes two unreadable lists compare as equal.
std::string DaclText(const std::string& P) {
  PSECURITY_DESCRIPTOR Sd = nullptr;
  if (GetNamedSecurityInfoA(P.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &Sd) != ERROR_SUCCESS)
    return "(none)";
  char* Text = nullptr;
  std::string Out = "(none)";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(Sd, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &Text,
                                                           nullptr)) {
    // Copied into the string before the system's buffer is freed.
    Out = Text;
    LocalFree(Text);
  }
  // The descriptor was allocated by GetNamedSecurityInfoA and is the caller's to free, whether or
  // not the conversion worked.
  LocalFree(Sd);
  return Out;
}

}  // namespace

TEST_F(WindowsBesideTest, TheBoardsAttributesCarryOverButNeverReadOnly) {
  const struct {
    DWORD Board;
    DWORD Want;  // of hidden, system, read-only and archive
  } Cases[] = {
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
  };
  // Masks the comparison, so that other bits a volume may set, such as compressed or not indexed,
  // can't fail the test.
  constexpr DWORD Looked = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Board);
    WriteFile("MESSAGES.RA", "board");
    // With read-only and system set here, the new file must end as system and archive: read-only
    // is left out, and the hidden bit it was made with goes.
    ASSERT_TRUE(SetFileAttributesA(Path("MESSAGES.RA").c_str(), C.Board));
    // the new file as a hidden, system one was left: it loses what the board lacks
    const HANDLE To = CreateFileA(Path("messtemp.ra").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
    ASSERT_NE(To, INVALID_HANDLE_VALUE);
    // The board is given by path and the new file by its open handle, so the look is set while the
    // file is still being written.
    EXPECT_EQ(platform::CarryFileLook(Path("MESSAGES.RA"), To), 0);
    CloseHandle(To);
    EXPECT_EQ(GetFileAttributesA(Path("messtemp.ra").c_str()) & Looked, C.Want);
    // Windows refuses to make a hidden, system or read-only file anew unless the same attributes
    // are asked for, so the next round's WriteFile could fail without this.
    SetFileAttributesA(Path("MESSAGES.RA").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(Path("messtemp.ra").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(Path("messtemp.ra").c_str());
  }
}

TEST_F(WindowsBesideTest, TheBoardsOwnPermissionsCarryOver) {
  WriteFile("MESSAGES.RA", "board");
  // Everyone may do all, set on the board itself and kept from the
  // folder's (wine shows it as the file's mode bits).
  PSECURITY_DESCRIPTOR Want = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:P(A;;FA;;;WD)", SDDL_REVISION_1, &Want, nullptr));
  BOOL Present = FALSE, Defaulted = FALSE;
  PACL Dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(Want, &Present, &Dacl, &Defaulted));
  // The result is kept and not asserted: a system that can't store the list is skipped further
  // down.
  const DWORD Set = SetNamedSecurityInfoA(const_cast<char*>(Path("MESSAGES.RA").c_str()),
                                          SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION |
                                              PROTECTED_DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, Dacl, nullptr);
  // Dacl points into this block, so it is freed only once the list has been set.
  LocalFree(Want);
  // Read back from the file, since the system may store the list in another form than the text it
  // was given.
  const std::string Board = DaclText(Path("MESSAGES.RA"));
  const HANDLE To = CreateFileA(Path("messtemp.ra").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(To, INVALID_HANDLE_VALUE);
  // The new file's list before the carry. If it already equals the board's, a match afterwards
  // would prove nothing, hence the skip.
  const std::string Before = DaclText(Path("messtemp.ra"));
  EXPECT_EQ(platform::CarryFileLook(Path("MESSAGES.RA"), To), 0);
  CloseHandle(To);
  if (Set != ERROR_SUCCESS || Board == Before)
    GTEST_SKIP() << "this system keeps no DACL of the board's own (set: " << Set
                 << ", board " << Board << ", new file " << Before << ")";
  // Both sides go through DaclText, so the whole list has to match, including the flag that shuts
  // out the folder's entries.
  EXPECT_EQ(DaclText(Path("messtemp.ra")), Board) << "before: " << Before;
}

// ---- long paths -------------------------------------------------------------

TEST(WindowsLongPaths, WidePathPrefixesOnlyLongFullPaths) {
  // Longer than MAX_PATH, which is 260, by itself, so any path holding it is long whatever stands
  // around it.
  const std::string Long(300, 'x');
  const std::string Deep = "C:\\bbs\\" + Long + "\\MESSAGES.RA";
  const struct {
    std::string Path;
    std::wstring Want;
  } Cases[] = {
      {"C:\\bbs\\MESSAGES.RA", L"C:\\bbs\\MESSAGES.RA"},
      {"C:/bbs/MESSAGES.RA", L"C:/bbs/MESSAGES.RA"},
      {Deep, L"\\\\?\\" + platform::Widen(Deep)},
      {"C:/bbs/" + Long + "/./MESSAGES.RA", L"\\\\?\\" + platform::Widen(Deep)},
      {"\\\\server\\share\\" + Long, L"\\\\?\\UNC\\server\\share\\" + platform::Widen(Long)},
      {"\\\\?\\C:\\" + Long, L"\\\\?\\C:\\" + platform::Widen(Long)},
      {"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    EXPECT_TRUE(platform::WidePath(C.Path) == C.Want) << platform::Narrow(platform::WidePath(C.Path));
  }
  // a short relative name whose full path is long
  wchar_t Was[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, Was);
  const std::wstring W = platform::WidePath(Long);
  // Searching from position 0 only, this asks whether the path starts with the prefix.
  EXPECT_EQ(W.rfind(L"\\\\?\\", 0), 0u) << platform::Narrow(W);
  // The name itself must end the full path unchanged, whatever folder the test runs in.
  EXPECT_EQ(W.substr(W.size() - Long.size()), platform::Widen(Long));
}

TEST_F(WindowsBesideTest, ABoardFolderDeeperThanMaxPathIsOpenedAndWritten) {
  std::string Deep = Dir;
  // Each round adds 33 characters, and each folder must exist before the next is made in it. From
  // a Dir of 60 characters the path passes 300 after eight folders, at 324.
  while (Deep.size() < 300) {
    Deep += "\\a-folder-of-the-bbs-that-goes-on";
    if (!CreateDirectoryW(platform::WidePath(Deep).c_str(), nullptr))
      GTEST_SKIP() << "this system makes no folder of " << Deep.size() << " characters: error "
                   << GetLastError();
  }
  const std::string Board = Deep + "\\MESSAGES.RA", Temp = Deep + "\\messtemp.ra";
  const std::string Old = Deep + "\\messages.old";
  // Guards the test itself: with a shorter path the calls below would pass without meeting the
  // limit.
  ASSERT_GT(Board.size(), size_t(MAX_PATH));
  const std::string Bytes = RecordBytes({PatternRecord(1), PatternRecord(2)});
  // the file calls
  for (const std::string& P : {Board, Temp}) {
    const HANDLE H = platform::OpenPath(P, GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(H, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ASSERT_EQ(platform::WriteAll(platform::FdOf(H), reinterpret_cast<const uint8_t*>(Bytes.data()),
                                 Bytes.size()),
              0);
    EXPECT_TRUE(platform::FlushHandle(H));
    // Closed before the link, move and delete that follow, which an open handle could hold up.
    CloseHandle(H);
  }
  WIN32_FILE_ATTRIBUTE_DATA A;
  ASSERT_TRUE(platform::AttributesOf(Board, A));
  EXPECT_EQ(A.nFileSizeLow, DWORD(Bytes.size()));
  // A hard link is a second name for the same file, so when Temp then replaces Board the first
  // contents stay under Old until it is removed.
  EXPECT_TRUE(platform::HardLink(Board, Old)) << GetLastError();
  EXPECT_TRUE(platform::MovePath(Temp, Board, true)) << GetLastError();
  EXPECT_FALSE(platform::AttributesOf(Temp, A));
  EXPECT_TRUE(platform::RemovePath(Old)) << GetLastError();
  // and a change of the board there
  Params.RaPath = Deep;
  platform::BoardFiles B;
  // From here the steps depend on each other: open with the lock, make the temp file, fill it,
  // replace, finish, close. Hence the assertions on the first ones.
  ASSERT_EQ(platform::OpenBoard(Deep, true, true, B), platform::OpenResult::Opened) << B.Why;
  ASSERT_EQ(platform::CreateTempFile(B), 0);
  const std::string New = RecordBytes({PatternRecord(3), PatternRecord(4)});
  ASSERT_EQ(platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(New.data()), New.size()),
            0);
  int Step = 0;
  EXPECT_EQ(platform::ReplaceBoardFiles(B, Step), 0) << "step " << Step << ": " << B.Why;
  EXPECT_EQ(platform::FinishReplacement(B, Step), 0);
  platform::CloseBoard(B);
  const HANDLE R = platform::OpenPath(Board, GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(R, INVALID_HANDLE_VALUE);
  // Sixteen bytes more than expected, so a file that is too long shows up in N and isn't cut to
  // the right length.
  std::string Got(New.size() + 16, '\0');
  size_t N = 0;
  EXPECT_EQ(platform::ReadAllHandle(R, reinterpret_cast<uint8_t*>(Got.data()), Got.size(), N), 0);
  CloseHandle(R);
  EXPECT_EQ(Got.substr(0, N), New);
  // the folder goes before the scratch board is removed
  for (const char* Name : {"\\MESSAGES.RA", "\\messages.old", "\\karvelox.log", "\\.karvelox.lock"})
    DeleteFileW(platform::WidePath(Deep + Name).c_str());
  std::filesystem::remove_all(platform::WidePath(Deep + "\\karvelox.history"));
  // From the deepest folder upwards, because RemoveDirectoryW takes only empty ones. Each round
  // cuts the last part off Deep, until it is as long as Dir.
  while (Deep.size() > Dir.size()) {
    RemoveDirectoryW(platform::WidePath(Deep).c_str());
    Deep.resize(Deep.find_last_of('\\'));
  }
}

// ---- the command line -------------------------------------------------------

TEST(WindowsArguments, TheCommandLineIsSplitAsWindowsSplitsIt) {
  // Before a quote, backslashes count in pairs: three and a quote give one backslash and a literal
  // quote, while four and a quote give two and the quote opens or closes a group.
  const struct {
    const wchar_t* Line;
    std::vector<std::wstring> Want;
  } Cases[] = {
      {L"karvelox", {L"karvelox"}},
      {L"karvelox READSEC 1 5 0 21", {L"karvelox", L"READSEC", L"1", L"5", L"0", L"21"}},
      {L"karvelox  \t a \t ", {L"karvelox", L"a"}},
      // the program's name: quotes group, backslashes are as they are
      {L"\"C:\\Program Files\\kvx.exe\" a", {L"C:\\Program Files\\kvx.exe", L"a"}},
      {L"\"C:\\dir\\\"x a", {L"C:\\dir\\", L"x", L"a"}},
      {L"C:\\dir\\k\"v\"x.exe a", {L"C:\\dir\\k\"v\"x.exe", L"a"}},
      // quotes group blanks; a group may be part of an argument; "" is empty
      {L"k \"a b\" c", {L"k", L"a b", L"c"}},
      {L"k a\"b c\"d e", {L"k", L"ab cd", L"e"}},
      {L"k \"\" \"\"", {L"k", L"", L""}},
      {L"k \"unclosed group", {L"k", L"unclosed group"}},
      // backslashes: literal unless before a quote
      {L"k C:\\bbs\\ra\\ x", {L"k", L"C:\\bbs\\ra\\", L"x"}},
      {L"k a\\\\\\b", {L"k", L"a\\\\\\b"}},
      {L"k \"C:\\bbs\\\\\" x", {L"k", L"C:\\bbs\\", L"x"}},
      {L"k \"C:\\bbs\\\" x", {L"k", L"C:\\bbs\" x"}},
      {L"k a\\\"b", {L"k", L"a\"b"}},
      {L"k a\\\\\\\"b", {L"k", L"a\\\"b"}},
      {L"k a\\\\\\\\\"b c\" d", {L"k", L"a\\\\b c", L"d"}},
      // a doubled quote in a group: a literal quote, and the group ends
      {L"k \"a\"\"b c\" d", {L"k", L"a\"b", L"c d"}},
      {L"k a\"b\"\" c d", {L"k", L"ab\"", L"c", L"d"}},
      {L"k \"\"\"\"", {L"k", L"\""}},
      {L"k \"\"\"a\"\"\" b", {L"k", L"\"a\"", L"b"}},
      {L"k \"\"\"\"\"\" x", {L"k", L"\"\"", L"x"}},
      // text of any script, as UTF-16
      {L"k n\u00e4me=\u0391\u03c1\u03b5\u03b1 \U0001F600", {L"k", L"n\u00e4me=\u0391\u03c1\u03b5\u03b1", L"\U0001F600"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(platform::Narrow(C.Line));
    EXPECT_EQ(platform::SplitCommandLine(C.Line), C.Want);
    // the system's own splitter agrees
    int N = 0;
    // Checks the expected values as well as the splitter, so a wrong line in the table can't pass
    // by agreeing with the code.
    LPWSTR* Sys = CommandLineToArgvW(C.Line, &N);
    ASSERT_NE(Sys, nullptr);
    EXPECT_EQ(std::vector<std::wstring>(Sys, Sys + N), C.Want) << "CommandLineToArgvW";
    // The array and its strings are one block, freed with a single call.
    LocalFree(Sys);
  }
}

TEST(WindowsArguments, TakenFromTheCommandLineInUtf8) {
  int Argc = 0;
  // An empty list with a count of 0, so whatever comes back was taken from the process's command
  // line and not from the arguments passed in.
  char* None[] = {nullptr};
  char** Argv = None;
  platform::TakeArguments(Argc, Argv);
  ASSERT_GE(Argc, 1);
  int N = 0;
  LPWSTR* Sys = CommandLineToArgvW(GetCommandLineW(), &N);
  // An assertion, since the loop below indexes both lists by N.
  ASSERT_EQ(Argc, N);
  for (int I = 0; I < N; ++I) EXPECT_EQ(Argv[I], platform::Narrow(Sys[I]));
  // The list must end in a null pointer after the last argument, as main's does.
  EXPECT_EQ(Argv[Argc], nullptr);
  LocalFree(Sys);
}
