// The system's side of the shared test fixtures on POSIX: input through a
// pipe, scratch directories, standard error caught, children, the lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "testutil.h"

// Undoes the globals that SetUp and Type pointed at this fixture, so the next test does not
// inherit a closed pipe or a dead transcript.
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
  // Nothing reads the pipe yet, so Input must fit its buffer or this write would block for good.
  ASSERT_EQ(write(Fds[1], Input.data(), Input.size()), ssize_t(Input.size()));
  // With the write end closed, the reader gets end of input after the last typed byte.
  close(Fds[1]);
  InputPipe = Fds[0];
  platform::InputFd = Fds[0];
}

void ScratchBoard::SetUp() {
  // The base comes first because it sets RaPath to a path that does not exist, which is then
  // replaced here.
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

bool ScratchBoard::Exists(const std::string& Name) const {
  return access(Path(Name).c_str(), F_OK) == 0;
}

std::string StandardErrorOf(const std::function<void()>& Body) {
  char Name[] = "/tmp/kvx-stderr-XXXXXX";
  const int Fd = mkstemp(Name);
  if (Fd < 0) return "(no scratch file for standard error)";
  // The file lives on until Fd is closed, so no name is left behind even if Body ends the process.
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
  // Descriptor 2 was a duplicate of Fd and shared its offset, which now stands behind the last
  // byte written.
  lseek(Fd, 0, SEEK_SET);
  while ((N = read(Fd, Buf, sizeof Buf)) > 0) Out.append(Buf, size_t(N));
  close(Fd);
  return Out;
}

int ExitCodeInChild(const std::function<void()>& Body, std::string* Output) {
  int Fds[2];
  if (pipe(Fds) != 0) return -1000;
  // Buffered output would otherwise be copied by the fork and written twice.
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
  // While the parent held a write end, the read loop below would never see the end.
  close(Fds[1]);
  std::string Out;
  char Buf[4096];
  ssize_t N;
  while ((N = read(Fds[0], Buf, sizeof Buf)) > 0) Out.append(Buf, size_t(N));
  // The pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
  close(Fds[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (Output) *Output = Out;
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  // A child killed by signal 11 gives -11; -1000 above means the pipe could not be made.
  return -WTERMSIG(Status);
}

int HoldBoardLock(const std::string& Dir) {
  const int Fd = open((Dir + "/.karvelox.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (Fd < 0) return -1;
  // Waits until the lock is free, so a test that already holds it through another descriptor would
  // hang here.
  if (flock(Fd, LOCK_EX) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

void ReleaseBoardLock(const std::string& Dir, int Fd) {
  // Unlinking after the close could remove the name of a file that another run had locked in
  // between.
  unlink((Dir + "/.karvelox.lock").c_str());
  close(Fd);
}

bool BoardLockFree(const std::string& Dir) {
  // Without O_CREAT the question itself leaves no lock file behind.
  const int Fd = open((Dir + "/.karvelox.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (Fd < 0) return true;  // no run has the file
  // The lock belongs to the open file, not the process, so one taken by HoldBoardLock in this same
  // test counts as held. If it was free, the close below gives it back at once.
  const bool Free = flock(Fd, LOCK_EX | LOCK_NB) == 0;
  close(Fd);
  return Free;
}

// The count includes "." and ".." and the descriptor opendir uses, so only the difference between
// two calls means anything. Without /proc it is 0.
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

std::vector<InjectedFault> FileFaults() {
  return {{EIO, 162, "EIO"}, {ENOSPC, 101, "ENOSPC"}, {EACCES, 5, "EACCES"}, {EROFS, 150, "EROFS"}};
}
