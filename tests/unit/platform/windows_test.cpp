// The Windows platform layer: Win32 errors as DOS numbers, board paths,
// names in any case, the lock, sharing with a reader while a run works, the
// replacement, CRLF plain output and the console's fixed VT sequences.
#include "platform/windows/windows.h"
#include "testutil.h"

namespace {

using platform::BoardFiles;
using platform::OpenResult;

// Fixture with one board, B, that the tests open and close. The short lock wait keeps the test
// that finds the lock taken from lasting the usual time.
class WindowsFilesTest : public ScratchBoard {
 protected:
  void SetUp() override {
    ScratchBoard::SetUp();
    platform::SetLockWait(0.2);
  }
  void TearDown() override {
    // Runs after every test, also where B was closed already or never opened, so CloseBoard has to
    // accept both. It comes first because open handles would keep the scratch files from being
    // deleted.
    platform::CloseBoard(B);
    platform::SetLockWait(10);
    ScratchBoard::TearDown();
  }
  // A reader as the BBS is one: it shares reading and writing.
  bool ReaderCanOpen(const std::string& Name) {
    // This handle shares everything, so if the open fails it is because the run's own handles
    // don't share reading.
    const HANDLE H = CreateFileA(Path(Name).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE) return false;
    CloseHandle(H);
    return true;
  }
  BoardFiles B;
};

}  // namespace

TEST(WindowsErrors, Win32ErrorsAreDosNumbers) {
  const struct {
    // Several Win32 codes may give the same number, so the table works one way only and can't be
    // turned round.
    DWORD Win32;
    int Number;
  } Cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      // a missing folder, drive or share is a path not found, never 162
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_INVALID_DRIVE, 3},
      {ERROR_BAD_NETPATH, 3},
      {ERROR_BAD_NET_NAME, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},
      // a name that is there already, as EEXIST
      {ERROR_FILE_EXISTS, 5},
      {ERROR_ALREADY_EXISTS, 5},
      // refusals Linux gives as EACCES, EPERM and EBUSY
      {ERROR_NETWORK_ACCESS_DENIED, 5},
      {ERROR_BUSY, 5},
      {ERROR_USER_MAPPED_FILE, 5},
      {ERROR_PRIVILEGE_NOT_HELD, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_NOT_SAME_DEVICE, 17},
      // no room, as ENOSPC, EDQUOT and EFBIG
      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_DISK_QUOTA_EXCEEDED, 101},
      {ERROR_FILE_TOO_LARGE, 101},
      // the device errors in DOS's order, 150 for write-protect to 162
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_BAD_UNIT, 151},
      {ERROR_NOT_READY, 152},
      {ERROR_BAD_COMMAND, 153},
      {ERROR_CRC, 154},
      {ERROR_BAD_LENGTH, 155},
      {ERROR_SEEK, 156},
      {ERROR_NOT_DOS_DISK, 157},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_OUT_OF_PAPER, 159},
      {ERROR_WRITE_FAULT, 160},
      {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},
      // and every other error
      {ERROR_IO_DEVICE, 162},
      {ERROR_INVALID_PARAMETER, 162},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Win32);
    EXPECT_EQ(platform::ErrorFromWin32(C.Win32), C.Number);
  }
  // With the second argument true a missing file counts as a missing path, giving 3 where the
  // table above has 2; a code that is 3 already stays so.
  EXPECT_EQ(platform::ErrorFromWin32(ERROR_FILE_NOT_FOUND, true), 3);
  EXPECT_EQ(platform::ErrorFromWin32(ERROR_PATH_NOT_FOUND, true), 3);
}

TEST(WindowsPaths, JoinAndTheRootOfTheCurrentDrive) {
  EXPECT_EQ(platform::Join("C:\\BBS\\RA", "MESSAGES.RA"), "C:\\BBS\\RA\\MESSAGES.RA");
  EXPECT_EQ(platform::Join("C:\\BBS\\RA\\", "MESSAGES.RA"), "C:\\BBS\\RA\\MESSAGES.RA");
  EXPECT_EQ(platform::Join("C:/BBS/RA/", "MESSAGES.RA"), "C:/BBS/RA/MESSAGES.RA");
  // No backslash is added after a bare drive: C:MESSAGES.RA is in the drive's current folder,
  // while C:\MESSAGES.RA would be in its root.
  EXPECT_EQ(platform::Join("C:", "MESSAGES.RA"), "C:MESSAGES.RA");
  EXPECT_EQ(platform::Join("\\\\server\\bbs", "MESSAGES.RA"), "\\\\server\\bbs\\MESSAGES.RA");
  // An empty directory means the root of the current drive. The drive differs between machines, so
  // only the form is checked: a letter, a colon and a backslash.
  const std::string Root = platform::BoardDirectory("");
  ASSERT_EQ(Root.size(), 3u) << Root;
  EXPECT_EQ(Root.substr(1), ":\\");
  EXPECT_EQ(platform::BoardDirectory("D:\\RA"), "D:\\RA");
}

TEST_F(WindowsFilesTest, FindsTheBoardInAnyCaseAndAnySeparator) {
  // Board and backup are spelled as no code would ask for them, so they are found only if case is
  // ignored.
  WriteFile("messages.ra", RecordBytes({PatternRecord(1)}));
  WriteFile("Messages.Old", RecordBytes({PatternRecord(2)}));
  std::string Forward = Dir;
  for (char& C : Forward)
    if (C == '\\') C = '/';
  for (const std::string& D : {Dir, Forward, Dir + "\\"}) {
    SCOPED_TRACE(D);
    ASSERT_EQ(platform::OpenBoard(D, true, false, B), OpenResult::Opened) << B.Why;
    // The names come back as the disk spells them, not as they were looked for; messtemp.ra
    // doesn't exist here, so its usual spelling is used.
    EXPECT_EQ(B.AreaName, "messages.ra");
    EXPECT_EQ(B.BackupName, "Messages.Old");
    EXPECT_EQ(B.TempName, "messtemp.ra");
    // One record is 224 bytes.
    EXPECT_EQ(B.AreaSize, 224u);
    // Closed in each round, so that the next spelling of the folder is opened from the start.
    platform::CloseBoard(B);
  }
  EXPECT_EQ(platform::OpenBoard(Dir + "\\nodir", true, true, B), OpenResult::NotFound);
}

TEST_F(WindowsFilesTest, LockHeldElsewhereIsBusyAfterTheWait) {
  WriteRecords(2);
  // Stands in for another run that has the lock; it must be given back before the second open can
  // succeed.
  const int Held = HoldBoardLock(Dir);
  ASSERT_GE(Held, 0);
  // Comes after the 0.2 seconds set in SetUp. Busy is its own result, so a caller can tell a lock
  // that is taken from a board that is missing.
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Busy);
  EXPECT_NE(B.Why.find("held the lock"), std::string::npos) << B.Why;
  ReleaseBoardLock(Dir, Held);
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened) << B.Why;
  // Opened for a change, the board keeps its lock until CloseBoard, as the two checks around the
  // close show.
  EXPECT_FALSE(BoardLockFree(Dir));
  platform::CloseBoard(B);
  EXPECT_TRUE(BoardLockFree(Dir));
}

TEST_F(WindowsFilesTest, ReplacementKeepsTheBackupAndLetsReadersIn) {
  const std::vector<AreaRecord> Old = WriteRecords(3);
  // An old backup is in the way from the start, so the replacement has to overwrite it and not
  // merely create one.
  WriteFile("messages.old", "stale");
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened) << B.Why;
  // Checked while the run has the board open and locked: the lock keeps other runs out, not
  // readers.
  EXPECT_TRUE(ReaderCanOpen("MESSAGES.RA")) << "the run shuts the BBS out";
  ASSERT_EQ(platform::CreateTempFile(B), 0);
  EXPECT_TRUE(ReaderCanOpen("messtemp.ra"));
  std::vector<AreaRecord> New = Old;
  // One byte of the second record changes, so the old and new boards are of equal size and only
  // the contents can tell them apart.
  New[1].Bytes[52] = 99;
  const std::string Bytes = RecordBytes(New);
  ASSERT_EQ(platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(Bytes.data()),
                                     Bytes.size()),
            0);
  int Step = 0;
  // ReplaceBoardFiles must have succeeded before FinishReplacement is called; Step tells how far
  // they got when one fails.
  ASSERT_EQ(platform::ReplaceBoardFiles(B, Step), 0) << "step " << Step << ": " << B.Why;
  ASSERT_EQ(platform::FinishReplacement(B, Step), 0);
  platform::CloseBoard(B);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), Bytes);
  // The backup holds the three records from before the run, so "stale" is gone.
  EXPECT_EQ(ReadFile("messages.old"), RecordBytes(Old));
  EXPECT_FALSE(Exists("messtemp.ra"));
  EXPECT_FALSE(Exists(".karvelox-backup.tmp"));
}

TEST_F(WindowsFilesTest, ReadOnlyBoardIsRefusedOnlyForWriting) {
  WriteRecords(1);
  ASSERT_TRUE(SetFileAttributesA(Path("MESSAGES.RA").c_str(), FILE_ATTRIBUTE_READONLY));
  // A write-protected board gives the same result as a missing one, and only Why tells them apart.
  EXPECT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::NotFound);
  EXPECT_NE(B.Why.find("write-protected"), std::string::npos) << B.Why;
  // The same B is used again straight after the refusal, so a failed open must leave it fit for
  // another.
  EXPECT_EQ(platform::OpenBoard(Dir, false, false, B), OpenResult::Opened) << B.Why;
}

TEST(WindowsPlainOutput, LineEndsAreCrLf) {
  // The process number keeps test programs running side by side in one folder from using the same
  // file.
  const std::string Name = "kvx-crlf-" + std::to_string(GetCurrentProcessId()) + ".txt";
  // The file is deleted when its last handle closes, so nothing is left behind even if an
  // assertion ends the test early.
  const HANDLE F = CreateFileA(Name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(F, INVALID_HANDLE_VALUE);
  const std::string Text = "one\ntwo\n\nthree";
  // Sink::Stream asks for the line ends to be changed, which the call in the long-path test, made
  // without it, does not ask for.
  ASSERT_EQ(platform::WriteAll(platform::FdOf(F), reinterpret_cast<const uint8_t*>(Text.data()),
                               Text.size(), platform::Sink::Stream),
            0);
  char Buf[64];
  DWORD N = 0;
  // Writing left the position at the end, where a read would find nothing.
  SetFilePointer(F, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(ReadFile(F, Buf, sizeof Buf, &N, nullptr));
  // Each of the three line feeds gains a carriage return, so 14 characters become 17 bytes.
  EXPECT_EQ(std::string(Buf, N), "one\r\ntwo\r\n\r\nthree");
  CloseHandle(F);
}

TEST(WindowsConsole, TheFixedVtSequences) {
  // Both are global, so they are saved here and put back at the end for the tests that follow.
  const bool SaveColour = platform::UseColour, SaveUtf8 = platform::Utf8Locale;
  platform::ResetScreen();
  ASSERT_TRUE(platform::LoadTerminalType("any", 25));
  platform::UseColour = true;
  std::string Out;
  // The first drawing brings the screen up to date; its text is thrown away so that Out then holds
  // only what the calls below cause.
  platform::RenderToText(Out);
  Out.clear();
  // The PC numbers colours with blue as 1 and red as 4, ANSI the other way round. So 14, which is
  // 8 + 6, becomes 90 + 3 = 93, and background 1 becomes 40 + 4 = 44.
  platform::SetTextColour(14);
  platform::SetBackground(1);
  // Column first, then row; the sequence has the row first, so 3, 2 is sent as 2;3.
  platform::MoveCursor(3, 2);
  platform::WriteChars("A\xC4");  // a letter and a frame line
  platform::RenderToText(Out);
  // cup counts from 1; PC yellow (14) is bright ANSI 3, PC blue ANSI 4
  EXPECT_NE(Out.find("\x1b[2;3H"), std::string::npos) << Out;
  EXPECT_NE(Out.find("\x1b[93m"), std::string::npos) << Out;
  EXPECT_NE(Out.find("\x1b[44m"), std::string::npos) << Out;
  EXPECT_NE(Out.find("A\xE2\x94\x80"), std::string::npos) << "code page 437 as UTF-8: " << Out;
  // A start line below the end line hides the cursor, as on a PC text screen.
  platform::SetCursorType(10, 0);
  Out.clear();
  platform::RenderToText(Out);
  EXPECT_NE(Out.find("\x1b[?25l"), std::string::npos) << "hidden cursor: " << Out;
  // Whatever the program left set, the text sent on leaving must reset the colours and show the
  // cursor again.
  const std::string Exit = platform::TerminalExitText();
  EXPECT_NE(Exit.find("\x1b[0m"), std::string::npos) << Exit;
  EXPECT_NE(Exit.find("\x1b[?25h"), std::string::npos) << Exit;
  platform::ResetScreen();
  platform::UseColour = SaveColour;
  platform::Utf8Locale = SaveUtf8;
}

namespace {

// A single press of one key. Ch is 0 for keys that give no character, and the reader must then go
// by Vk.
INPUT_RECORD KeyRecord(WORD Vk, wchar_t Ch, DWORD State = 0) {
  INPUT_RECORD R{};
  R.EventType = KEY_EVENT;
  R.Event.KeyEvent.bKeyDown = TRUE;
  R.Event.KeyEvent.wRepeatCount = 1;
  R.Event.KeyEvent.wVirtualKeyCode = Vk;
  R.Event.KeyEvent.uChar.UnicodeChar = Ch;
  R.Event.KeyEvent.dwControlKeyState = State;
  return R;
}

// The keys a console record gives, read up to a z behind it.
std::vector<int> KeysOf(const INPUT_RECORD& R) {
  platform::TakeConsoleRecord(R);
  // The z marks the end: a key that gives nothing would otherwise leave ReadTerminalKey waiting
  // for input. It also means that z itself can't be tested this way.
  platform::TakeConsoleRecord(KeyRecord('Z', L'z'));
  std::vector<int> Keys;
  for (int Key = platform::ReadTerminalKey(); Key != 'z'; Key = platform::ReadTerminalKey())
    Keys.push_back(Key);
  return Keys;
}

}  // namespace

TEST(WindowsConsole, BrowseKeysOnlyWhenSwitchedOn) {
  struct Case {
    const char* Name;
    INPUT_RECORD Record;
    // What is read with browse keys off and on. Special keys come as two values, a 0 and then a
    // number, so PgUp gives nothing when off and 0, 73 when on; Up gives its pair in both.
    std::vector<int> Off, On;
  };
  const Case Cases[] = {
      {"PgUp", KeyRecord(VK_PRIOR, 0), {}, {0, 73}},
      {"PgDn", KeyRecord(VK_NEXT, 0), {}, {0, 81}},
      {"Delete", KeyRecord(VK_DELETE, 0), {}, {0, 83}},
      {"F1", KeyRecord(VK_F1, 0), {}, {0, 59}},
      {"Shift-Tab", KeyRecord(VK_TAB, L'\t', SHIFT_PRESSED), {9}, {0, 15}},
      {"Tab", KeyRecord(VK_TAB, L'\t'), {9}, {9}},
      {"Up", KeyRecord(VK_UP, 0), {0, 72}, {0, 72}},
      {"a letter", KeyRecord('A', L'a'), {'a'}, {'a'}},
  };
  platform::ResetTerminalInput();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The switch is set before the record is handed over, so the test holds whether the key is
    // judged on arrival or on reading.
    platform::SetBrowseKeys(false);
    EXPECT_EQ(KeysOf(C.Record), C.Off);
    platform::SetBrowseKeys(true);
    EXPECT_EQ(KeysOf(C.Record), C.On);
  }
  // A resize the renderer took is a key once the keys before it are read.
  platform::TakeConsoleRecord(KeyRecord('Q', L'q'));
  // Set directly, as no real console is resized here. The q waiting before it must still come out
  // first, and the resize then reads as a 0 followed by 0xF0.
  platform::ResizeToReport = true;
  EXPECT_EQ(platform::ReadTerminalKey(), 'q');
  EXPECT_EQ(platform::ReadTerminalKey(), 0);
  EXPECT_EQ(platform::ReadTerminalKey(), 0xF0);
  // Switch and waiting input are global, so both are put back for the next test.
  platform::SetBrowseKeys(false);
  platform::ResetTerminalInput();
}

TEST_F(WindowsFilesTest, BoardHeldOpenWithoutReplacingIsErrorFiveAndStaysWhole) {
  const std::vector<AreaRecord> Old = WriteRecords(2);
  // A reader that shares reading and writing but not replacing the file.
  const HANDLE Bbs = CreateFileA(Path("MESSAGES.RA").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  ASSERT_NE(Bbs, INVALID_HANDLE_VALUE);
  // Opening still succeeds, so the hold is first met when the files are replaced.
  ASSERT_EQ(platform::OpenBoard(Dir, true, true, B), OpenResult::Opened) << B.Why;
  ASSERT_EQ(platform::CreateTempFile(B), 0);
  const std::string Bytes = RecordBytes({PatternRecord(7), PatternRecord(8)});
  ASSERT_EQ(platform::WriteTempBlock(B, reinterpret_cast<const uint8_t*>(Bytes.data()),
                                     Bytes.size()),
            0);
  int Step = 0;
  EXPECT_EQ(platform::ReplaceBoardFiles(B, Step), platform::ErrAccessDenied);
  // The refusal must come at a late step, not at the start, so this also covers what was done
  // before it: the board has to be whole all the same.
  EXPECT_GE(Step, 4);
  // The replacement failed, so the temp file is still there and is thrown away while B is open.
  platform::DiscardTempFile(B);
  platform::CloseBoard(B);
  // Closed by hand, since the fixture here doesn't know of this handle and TearDown could not
  // delete a file it holds.
  CloseHandle(Bbs);
  EXPECT_EQ(ReadFile("MESSAGES.RA"), RecordBytes(Old)) << "the board is not whole";
}
