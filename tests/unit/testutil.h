// Shared test fixtures: a fresh program state, the plain transcript, a
// scratch board directory with records, and running code in a child.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
// The C library's environment calls of POSIX, for the tests that set one.
inline int setenv(const char* Name, const char* Value, int) { return _putenv_s(Name, Value); }
inline int unsetenv(const char* Name) { return _putenv_s(Name, ""); }
#endif

#include "areas/areas.h"
#include "platform/platform.h"
#include "platform/testhooks.h"
#include "shell/shell.h"

// Resets the screen, the parameter block and plain mode; plain output is
// collected in Transcript; typed input comes from Input (through a pipe).
class PlainRun : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets what the program reads as typed input.
  void Type(const std::string& Input);
  std::string Transcript;

 private:
  int InputPipe = -1;
};

// A scratch board directory; RA points at it.
class ScratchBoard : public PlainRun {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Dir;
  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }
  // Writes N records: area I named "Area I", group (I % 3) + 1, other bytes
  // a pattern that shows any stray write.
  std::vector<AreaRecord> WriteRecords(int N);
  void WriteFile(const std::string& Name, const std::string& Bytes);
  std::string ReadFile(const std::string& Name) const;
  bool Exists(const std::string& Name) const;
  std::vector<AreaRecord> ReadRecords(const std::string& Name = "MESSAGES.RA") const;
};

// Len characters of the screen model from (Col, Row), and one cell's colours.
std::string ScreenText(int Col, int Row, int Len);
uint8_t AttrAt(int Col, int Row);
// Every cell of the run has the attribute.
void ExpectAttr(int Col, int Row, int Len, uint8_t Attr);

AreaRecord PatternRecord(int Number);
// The area numbers of a CSV listing, blank-separated.
std::string CsvAreaNumbers(const std::string& Csv);
std::string RecordBytes(const std::vector<AreaRecord>& Records);

// The board's lock as another run holds it: the lock file in Dir opened and
// locked (-1 when it cannot be taken); released as a run releases it, the
// name removed first.
int HoldBoardLock(const std::string& Dir);
void ReleaseBoardLock(const std::string& Dir, int Fd);
// True when no run holds the lock of the board in Dir.
bool BoardLockFree(const std::string& Dir);
// Runs Body with standard error going to a scratch file and returns what it
// wrote there (reasons, warnings).
std::string StandardErrorOf(const std::function<void()>& Body);

// A failure the fault countdown can give a file call (an errno, or a Win32
// error on Windows), with the error number the run reports for it.
struct InjectedFault {
  int Code;
  int Number;
  const char* What;
};
std::vector<InjectedFault> FileFaults();

// The names in directory D, "." and ".." left out.
std::set<std::string> FilesIn(const std::string& D);
// The descriptors this process has open (a run must leave none behind).
int OpenDescriptors();

// Runs Body in a child process and returns its exit code (-signal when
// killed). Plain output of the child goes to Output when given.
int ExitCodeInChild(const std::function<void()>& Body, std::string* Output = nullptr);
