// The system's side of the shared test fixtures on Windows: input through
// an anonymous pipe, scratch directories under the temporary folder,
// standard error caught in a file, the lock as another run holds it. A
// child process is not made (no fork): tests that need one are POSIX-only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testutil.h"

namespace {

// Windows handles carry only 32 significant bits, so one fits the int that the shared interface
// uses for descriptors, and the two conversions undo each other.
HANDLE AsHandle(int Fd) { return LongToHandle(Fd); }
int AsFd(HANDLE H) { return int(HandleToLong(H)); }

}  // namespace

void PlainRun::TearDown() {
  platform::PlainCapture = nullptr;
  platform::InputFd = 0;
  if (InputPipe >= 0) CloseHandle(AsHandle(InputPipe));
  InputPipe = -1;
}

void PlainRun::Type(const std::string& Input) {
  if (InputPipe >= 0) CloseHandle(AsHandle(InputPipe));
  HANDLE Read = nullptr, Write = nullptr;
  // The buffer is asked to be larger than Input, since the whole text is written before anyone
  // reads.
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, DWORD(Input.size() + 4096)));
  DWORD Done = 0;
  ASSERT_TRUE(Input.empty() || WriteFile(Write, Input.data(), DWORD(Input.size()), &Done, nullptr));
  // Closing the write end lets the reader reach the end of input after the typed text.
  CloseHandle(Write);
  InputPipe = AsFd(Read);
  platform::InputFd = InputPipe;
}

void ScratchBoard::SetUp() {
  PlainRun::SetUp();
  static int Count = 0;
  const std::filesystem::path Base = std::filesystem::temp_directory_path();
  std::filesystem::path P;
  // create_directory returns false for a directory that already exists, so the loop moves to the
  // next number until it has made a new one. Count is static and carries on across the tests of
  // one process; the process id keeps parallel runs apart.
  do P = Base / ("kvx-unit-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++Count));
  while (!std::filesystem::create_directory(P));
  Dir = P.string();
  Params.RaPath = Dir;
}

void ScratchBoard::TearDown() {
  std::error_code E;
  // a read-only file (a test's write-protected board) cannot be removed
  for (const auto& Entry : std::filesystem::directory_iterator(Dir, E))
    std::filesystem::permissions(Entry.path(), std::filesystem::perms::all, E);
  // E is set afresh by this call, so the check below reports only a failed removal, not an earlier
  // problem with permissions.
  std::filesystem::remove_all(Dir, E);
  if (E) ADD_FAILURE() << "cannot remove " << Dir;
  PlainRun::TearDown();
}

bool ScratchBoard::Exists(const std::string& Name) const {
  return std::filesystem::exists(Path(Name));
}

std::string StandardErrorOf(const std::function<void()>& Body) {
  const std::filesystem::path Name =
      std::filesystem::temp_directory_path() /
      ("kvx-stderr-" + std::to_string(GetCurrentProcessId()) + ".txt");
  // The file vanishes when its handle is closed, so it has to be read back through this same
  // handle first. The name is fixed for the process, so calls must not be nested.
  const HANDLE File = CreateFileW(Name.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (File == INVALID_HANDLE_VALUE) return "(no scratch file for standard error)";
  const HANDLE Saved = GetStdHandle(STD_ERROR_HANDLE);
  // Catches what is written through the handle GetStdHandle returns while Body runs; a handle
  // fetched before this point still leads to the old place.
  SetStdHandle(STD_ERROR_HANDLE, File);
  Body();
  SetStdHandle(STD_ERROR_HANDLE, Saved);
  std::string Out;
  // Body wrote through this handle and left the file pointer at the end.
  SetFilePointer(File, 0, nullptr, FILE_BEGIN);
  char Buf[4096];
  DWORD N = 0;
  // At the end of a file ReadFile succeeds with N at 0, hence the second condition.
  while (ReadFile(File, Buf, sizeof Buf, &N, nullptr) && N > 0)
    for (DWORD I = 0; I < N; ++I)
      if (Buf[I] != '\r') Out += Buf[I];  // the line ends as the program means them
  CloseHandle(File);
  return Out;
}

// Adds a test failure rather than passing quietly, so a test that needs a child must be left out
// of the Windows build.
int ExitCodeInChild(const std::function<void()>& Body, std::string* Output) {
  (void)Body;
  if (Output) Output->clear();
  ADD_FAILURE() << "no child processes on Windows";
  return -1000;
}

int HoldBoardLock(const std::string& Dir) {
  // All sharing is allowed so that others can still open the file while it is held; exclusion
  // comes from the byte lock alone.
  const HANDLE H = CreateFileA((Dir + "\\.karvelox.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED O{};
  // Locks one byte at offset 0, taken from the zeroed OVERLAPPED, and waits until it is free.
  // Windows allows a lock beyond the end of a file, so an empty one will do. BoardLockFree must
  // ask for the same byte, or it would not notice this lock.
  if (!LockFileEx(H, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &O)) {
    CloseHandle(H);
    return -1;
  }
  return AsFd(H);
}

void ReleaseBoardLock(const std::string& Dir, int Fd) {
  (void)Dir;  // the lock file stays on Windows
  CloseHandle(AsHandle(Fd));
}

bool BoardLockFree(const std::string& Dir) {
  const HANDLE H = CreateFileA((Dir + "\\.karvelox.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return true;
  OVERLAPPED O{};
  // Fails at once instead of waiting when another handle has the byte, even one in this process. A
  // lock gained here ends with the CloseHandle below.
  const bool Free = LockFileEx(H, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &O);
  CloseHandle(H);
  return Free;
}

int OpenDescriptors() { return 0; }  // not counted on Windows

std::set<std::string> FilesIn(const std::string& D) {
  std::set<std::string> S;
  std::error_code E;
  // A directory that cannot be opened gives an empty set through E instead of an exception; the
  // iterator itself leaves out "." and "..".
  for (const auto& Entry : std::filesystem::directory_iterator(D, E))
    S.insert(Entry.path().filename().string());
  return S;
}

std::vector<InjectedFault> FileFaults() {
  return {{ERROR_GEN_FAILURE, 162, "ERROR_GEN_FAILURE"},
          {ERROR_DISK_FULL, 101, "ERROR_DISK_FULL"},
          {ERROR_ACCESS_DENIED, 5, "ERROR_ACCESS_DENIED"},
          {ERROR_WRITE_PROTECT, 150, "ERROR_WRITE_PROTECT"}};
}
