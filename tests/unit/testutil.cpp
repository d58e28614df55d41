#include "testutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

void PlainRun::SetUp() {
  platform::Mode = platform::ConsoleMode::Plain;
  platform::ResetScreen();
  ResetParameterBlock(Params);
  Params.RaPath = "/nonexistent";
  Transcript.clear();
  platform::PlainCapture = &Transcript;
  platform::FailCountdown = 0;
  Type("");
}

void PlainRun::TearDown() {
  platform::PlainCapture = nullptr;
  platform::InputFd = 0;
  if (InputPipe >= 0) close(InputPipe);
  InputPipe = -1;
}

void PlainRun::Type(const std::string& Input) {
  if (InputPipe >= 0) close(InputPipe);
  int Fds[2];
  ASSERT_EQ(pipe(Fds), 0);
  ASSERT_EQ(write(Fds[1], Input.data(), Input.size()), ssize_t(Input.size()));
  close(Fds[1]);
  InputPipe = Fds[0];
  platform::InputFd = Fds[0];
}

void ScratchBoard::SetUp() {
  PlainRun::SetUp();
  char Template[] = "/tmp/kvx-unit-XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  Dir = Template;
  Params.RaPath = Dir;
}

void ScratchBoard::TearDown() {
  std::string Cmd = "rm -rf '" + Dir + "'";
  if (std::system(Cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << Dir;
  PlainRun::TearDown();
}

std::string ScreenText(int Col, int Row, int Len) {
  std::string S;
  for (int I = 0; I < Len; ++I) S += char(platform::CellAt(platform::TheScreen, Col + I, Row).Ch);
  return S;
}

uint8_t AttrAt(int Col, int Row) { return platform::CellAt(platform::TheScreen, Col, Row).Attr; }

void ExpectAttr(int Col, int Row, int Len, uint8_t Attr) {
  for (int I = 0; I < Len; ++I)
    ASSERT_EQ(AttrAt(Col + I, Row), Attr) << "column " << Col + I << ", row " << Row;
}

AreaRecord PatternRecord(int Number) {
  AreaRecord R{};
  for (int I = 0; I < 224; ++I) R.Bytes[I] = uint8_t((I * 7 + Number * 13) & 0xFF);
  std::string Name = "Area " + std::to_string(Number);
  R.Bytes[OffName] = uint8_t(Name.size());
  for (size_t I = 0; I < Name.size(); ++I) R.Bytes[OffName + 1 + I] = uint8_t(Name[I]);
  PutU16(R, OffGroup, uint16_t(Number % 3 + 1));
  return R;
}

std::string RecordBytes(const std::vector<AreaRecord>& Records) {
  std::string S;
  for (const AreaRecord& R : Records) S.append(reinterpret_cast<const char*>(R.Bytes), 224);
  return S;
}

std::vector<AreaRecord> ScratchBoard::WriteRecords(int N) {
  std::vector<AreaRecord> Records;
  for (int I = 1; I <= N; ++I) Records.push_back(PatternRecord(I));
  WriteFile("MESSAGES.RA", RecordBytes(Records));
  return Records;
}

void ScratchBoard::WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Path(Name), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
}

std::string ScratchBoard::ReadFile(const std::string& Name) const {
  std::ifstream In(Path(Name), std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

bool ScratchBoard::Exists(const std::string& Name) const {
  return access(Path(Name).c_str(), F_OK) == 0;
}

std::vector<AreaRecord> ScratchBoard::ReadRecords(const std::string& Name) const {
  std::string Bytes = ReadFile(Name);
  std::vector<AreaRecord> Records(Bytes.size() / 224);
  for (size_t I = 0; I < Records.size(); ++I)
    std::copy_n(Bytes.data() + I * 224, 224, reinterpret_cast<char*>(Records[I].Bytes));
  return Records;
}

std::string StandardErrorOf(const std::function<void()>& Body) {
  char Name[] = "/tmp/kvx-stderr-XXXXXX";
  const int Fd = mkstemp(Name);
  if (Fd < 0) return "(no scratch file for standard error)";
  unlink(Name);
  fflush(stderr);
  const int Saved = dup(2);
  dup2(Fd, 2);
  Body();
  fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  std::string Out;
  char Buf[4096];
  ssize_t N;
  lseek(Fd, 0, SEEK_SET);
  while ((N = read(Fd, Buf, sizeof Buf)) > 0) Out.append(Buf, size_t(N));
  close(Fd);
  return Out;
}

int ExitCodeInChild(const std::function<void()>& Body, std::string* Output) {
  int Fds[2];
  if (pipe(Fds) != 0) return -1000;
  fflush(nullptr);
  pid_t Pid = fork();
  if (Pid == 0) {
    close(Fds[0]);
    dup2(Fds[1], 1);
    close(Fds[1]);
    platform::PlainCapture = nullptr;  // the child writes its transcript to the pipe
    Body();
    platform::ExitProgram(0);
  }
  close(Fds[1]);
  std::string Out;
  char Buf[4096];
  ssize_t N;
  while ((N = read(Fds[0], Buf, sizeof Buf)) > 0) Out.append(Buf, size_t(N));
  close(Fds[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (Output) *Output = Out;
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  return -WTERMSIG(Status);
}

int HoldBoardLock(const std::string& Dir) {
  const int Fd = open((Dir + "/.karvelox.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) return -1;
  if (flock(Fd, LOCK_EX) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

void ReleaseBoardLock(const std::string& Dir, int Fd) {
  unlink((Dir + "/.karvelox.lock").c_str());
  close(Fd);
}

bool BoardLockFree(const std::string& Dir) {
  const int Fd = open((Dir + "/.karvelox.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (Fd < 0) return true;  // no run has the file
  const bool Free = flock(Fd, LOCK_EX | LOCK_NB) == 0;
  close(Fd);
  return Free;
}

std::string CsvAreaNumbers(const std::string& Csv) {
  std::string Areas;
  size_t Pos = Csv.find('\n');  // past the header row
  while (Pos != std::string::npos && Pos + 1 < Csv.size()) {
    const size_t Comma = Csv.find(',', Pos + 1);
    Areas += (Areas.empty() ? "" : " ") + Csv.substr(Pos + 1, Comma - Pos - 1);
    Pos = Csv.find('\n', Pos + 1);
  }
  return Areas;
}

int OpenDescriptors() {
  int N = 0;
  if (DIR* D = opendir("/proc/self/fd")) {
    while (readdir(D)) ++N;
    closedir(D);
  }
  return N;
}

std::set<std::string> FilesIn(const std::string& D) {
  std::set<std::string> S;
  if (DIR* H = opendir(D.c_str())) {
    while (dirent* E = readdir(H))
      if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
        S.insert(E->d_name);
    closedir(H);
  }
  return S;
}
