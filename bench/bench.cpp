// The benchmark behind `make bench`. Each figure is a ratio to a baseline
// measured in the same run: the update pass over boards of 1, 1000 and
// 32767 areas against a durable copy of the same file (with the audit log
// at 32767 areas, against that copy plus a durable append of the log
// block), SET of six fields over 32767 areas against the same copy, the
// same pass in a tmux pane (time and bytes sent), peak memory, system
// calls per pass, APPLY of a full CSV with its peak memory, and start-up
// against `true`. Prints a table and "N passed, M failed"; exit 1 on a
// miss.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "browsebench.h"

namespace {

// ---- processes ------------------------------------------------------------------

long long NowNs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return (long long)T.tv_sec * 1000000000LL + T.tv_nsec;
}

struct ChildResult {
  long long Ns = 0;     // fork to reaped
  long MaxRssKb = 0;    // the child's peak resident set
  int Status = -1;      // exit code, or 128 + signal
};

// Runs Argv (found on PATH) with Env added to the environment. Standard
// input and output go to the null device unless Inherit; standard error to
// the null device unless KVX_BENCH_VERBOSE is set.
ChildResult RunChild(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
                     bool Inherit = false, const char* OutPath = "/dev/null") {
  std::vector<char*> Args;
  for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
  Args.push_back(nullptr);
  const bool Verbose = std::getenv("KVX_BENCH_VERBOSE") != nullptr;
  ChildResult R;
  const long long Start = NowNs();
  pid_t Pid = fork();
  if (Pid == 0) {
    if (!Inherit) {
      int In = open("/dev/null", O_RDONLY);
      int Out = open(OutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(In, 0);
      dup2(Out, 1);
      if (!Verbose) dup2(open("/dev/null", O_WRONLY), 2);
    }
    for (const std::string& E : Env) putenv(const_cast<char*>(E.c_str()));
    execvp(Args[0], Args.data());
    _exit(127);
  }
  if (Pid < 0) return R;
  int St = 0;
  rusage U{};
  while (wait4(Pid, &St, 0, &U) < 0 && errno == EINTR) {
  }
  R.Ns = NowNs() - Start;
  R.MaxRssKb = U.ru_maxrss;
  R.Status = WIFEXITED(St) ? WEXITSTATUS(St) : 128 + WTERMSIG(St);
  return R;
}

bool OnPath(const char* Name) {
  std::string Path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::stringstream In(Path);
  std::string Dir;
  while (std::getline(In, Dir, ':'))
    if (!Dir.empty() && access((Dir + "/" + Name).c_str(), X_OK) == 0) return true;
  return false;
}

std::string SelfPath() {
  char Buf[4096];
  ssize_t N = readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  return N > 0 ? std::string(Buf, size_t(N)) : std::string("kvx_bench");
}

std::string Quote(const std::string& S) {
  std::string Q = "'";
  for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

// ---- files ------------------------------------------------------------------------

long long FileSize(const std::string& Path) {
  struct stat S;
  return stat(Path.c_str(), &S) == 0 ? (long long)S.st_size : -1;
}

bool Exists(const std::string& Path) { return access(Path.c_str(), F_OK) == 0; }

// The scratch directory and what the runs left in it, the history
// folders beside each board included.
void RemoveTree(const std::string& Dir) {
  if (DIR* D = opendir(Dir.c_str())) {
    while (dirent* E = readdir(D)) {
      const std::string Name = E->d_name;
      if (Name == "." || Name == "..") continue;
      const std::string Path = Dir + "/" + Name;
      struct stat S;
      if (lstat(Path.c_str(), &S) == 0 && S_ISDIR(S.st_mode))
        RemoveTree(Path);
      else
        unlink(Path.c_str());
    }
    closedir(D);
  }
  rmdir(Dir.c_str());
}

// A board of N areas in use: names, groups 1 to 5, the usual levels.
bool WriteBoard(const std::string& Path, int N) {
  std::vector<unsigned char> Bytes(size_t(N) * 224, 0);
  for (int I = 0; I < N; ++I) {
    unsigned char* R = &Bytes[size_t(I) * 224];
    char Name[41];
    int Len = std::snprintf(Name, sizeof Name, "Area %d general discussion", I + 1);
    R[4] = (unsigned char)Len;
    std::memcpy(R + 5, Name, size_t(Len));
    R[45] = (unsigned char)(I % 3);  // type
    R[48] = 30;                      // days to kill
    R[50] = 200;                     // message limit
    R[52] = 10;                      // read security
    R[62] = 10;                      // write security
    R[72] = 100;                     // sysop security
    R[206] = (unsigned char)(1 + I % 5);
  }
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  return bool(Out);
}

// Writes all of Buf to Fd.
bool WriteAll(int Fd, const char* Buf, size_t N) {
  for (size_t Done = 0; Done < N;) {
    ssize_t W = write(Fd, Buf + Done, N - Done);
    if (W < 0 && errno == EINTR) continue;
    if (W <= 0) return false;
    Done += size_t(W);
  }
  return true;
}

// Copies From's bytes to Out in 128 KiB blocks.
bool CopyInto(const char* From, int Out) {
  int In = open(From, O_RDONLY | O_CLOEXEC);
  if (In < 0) return false;
  static char Buf[128 * 1024];
  for (;;) {
    ssize_t Got = read(In, Buf, sizeof Buf);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0 || (Got > 0 && !WriteAll(Out, Buf, size_t(Got)))) {
      close(In);
      return false;
    }
    if (Got == 0) break;
  }
  close(In);
  return true;
}

std::string DirOf(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
}

bool FlushDir(const std::string& Path) {
  int D = open(DirOf(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (D < 0) return false;
  const bool Ok = fsync(D) == 0;
  close(D);
  return Ok;
}

// The baseline: copy From over To (truncated, as cp does, so the previous
// copy is dropped the way the pass drops the previous backup) in 128 KiB
// blocks, flush the copy, flush its directory: the durability the update
// pass gives its new file.
int CopyDurably(const char* From, const char* To) {
  int Out = open(To, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Out < 0) return 1;
  const bool Ok = CopyInto(From, Out) && fsync(Out) == 0;
  if (close(Out) != 0 || !Ok) return 1;
  return FlushDir(To) ? 0 : 1;
}

// The floor of a logged change: the least any program must do to replace
// the board and log it durably, in the order the pass keeps (the new file
// on the disk before it has its name, the block in the log only once it
// has it). Copy From to To.new and flush it, rename it onto To (the
// previous copy dropped, as the pass drops its oldest version), append
// Bytes bytes to Log (O_APPEND, as the log is written) and flush them,
// then flush the directory.
int FloorDurably(const char* From, const char* To, const char* Log, long long Bytes) {
  const std::string Fresh = std::string(To) + ".new";
  int Out = open(Fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Out < 0) return 1;
  const bool Ok = CopyInto(From, Out) && fsync(Out) == 0;
  if (close(Out) != 0 || !Ok || rename(Fresh.c_str(), To) != 0) return 1;
  int L = open(Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (L < 0) return 1;
  // Log-like text: lines of 48 bytes, written in 128 KiB blocks.
  static char Block[128 * 1024];
  for (size_t I = 0; I < sizeof Block; ++I) Block[I] = I % 48 == 47 ? '\n' : char('a' + I % 26);
  bool Written = true;
  for (long long Left = Bytes; Written && Left > 0;) {
    const size_t N = size_t(std::min<long long>(Left, (long long)sizeof Block));
    Written = WriteAll(L, Block, N);
    Left -= (long long)N;
  }
  const bool Flushed = Written && fsync(L) == 0;
  if (close(L) != 0 || !Flushed) return 1;
  return FlushDir(To) ? 0 : 1;
}

// ---- figures ------------------------------------------------------------------------

double Median(std::vector<long long> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  size_t M = V.size() / 2;
  return V.size() % 2 ? double(V[M]) : (double(V[M - 1]) + double(V[M])) / 2;
}

struct Row {
  std::string Figure, Value, Baseline, Ratio, Target;
  int Verdict = -1;  // -1 no target, 0 missed, 1 met
};

std::vector<Row> Rows;

std::string Fixed(double V, int Places) {
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.*f", Places, V);
  return Buf;
}

std::string Ms(double Ns) { return Fixed(Ns / 1e6, 2) + " ms"; }

// A row with a ratio; Limit <= 0 means no target.
void AddRatio(const std::string& Figure, const std::string& Value, const std::string& Baseline,
              double Ratio, double Limit, int Places = 2) {
  Row R{Figure, Value, Baseline, Fixed(Ratio, Places), "-", -1};
  if (Limit > 0) {
    R.Target = "<= " + Fixed(Limit, Places);
    R.Verdict = Ratio <= Limit ? 1 : 0;
  }
  Rows.push_back(R);
}

void AddNote(const std::string& Figure, const std::string& Why) {
  Rows.push_back(Row{Figure, Why, "", "", "", -1});
}

void Progress(const std::string& Text) { std::fprintf(stderr, "bench: %s\n", Text.c_str()); }

struct Setup {
  std::string Karvelox;  // the binary under test
  std::string Self;      // this program, for the baseline copy and the pane wrapper
  std::string Work;      // scratch directory
  int Runs = 11;         // runs per timed figure
  int StartRuns = 201;
};

std::string Areas(int N) { return std::to_string(N) + (N == 1 ? " area" : " areas"); }

std::string BoardDir(const Setup& S, int N) { return S.Work + "/board-" + std::to_string(N); }

// Each pass over a board sets the other of two values than the last pass
// over it did, so every pass changes every area: a pass that changes no
// byte writes nothing and would measure nothing.
std::vector<std::string> PassArgs(const Setup& S, int N) {
  static std::map<int, int> Passes;
  return {S.Karvelox, "READSEC", "1", std::to_string(N), "0",
          std::to_string(20 + Passes[N]++ % 2)};
}

// SET of six fields over every area, the same way: each pass the other of
// two sets of values.
std::vector<std::string> SetArgs(const Setup& S, int N) {
  static std::map<int, int> Passes;
  const int V = Passes[N]++ % 2;
  auto Field = [V](const char* Name, int Base) { return std::string(Name) + std::to_string(Base + V); };
  return {S.Karvelox,
          "SET",
          "--all",
          Field("read_security=", 20),
          Field("write_security=", 10),
          Field("sysop_security=", 100),
          Field("days_kill=", 30),
          Field("message_limit=", 500),
          V ? "toggles=ECD" : "toggles=EC"};
}

struct PlainFigures {
  double PassNs = 0;     // the pass alone: audit log off
  double LoggedNs = 0;   // the pass as installed: with its audit log
  double SetNs = 0, SetLoggedNs = 0;  // SET of six fields, log off and on
  double CopyNs = 0;
  double FloorNs = 0;          // the durable copy and a durable append of the log block
  long long LogBlockBytes = 0;  // how much one logged pass appends to its log (median)
  long MaxRssKb = 0;
};

// The pass without and with its audit log, and the copy, alternate, so
// drift in the machine hits all alike. Run 0 warms up: afterwards the pass
// has a backup to drop and the copy a copy to overwrite. With the floor,
// each run also times FloorDurably, appending as many bytes as that run's
// logged pass added to its log.
PlainFigures MeasurePlain(const Setup& S, int N, bool WithSet, bool WithFloor) {
  const std::string Dir = BoardDir(S, N);
  const std::string Copy = Dir + "/copy.bak";
  const std::string FloorCopy = Dir + "/floor.bak", FloorLog = Dir + "/floor.log";
  std::vector<long long> Pass, Logged, Set, SetLogged, Copies, Floors, Blocks;
  PlainFigures F;
  auto Check = [](const ChildResult& R, const char* What) {
    if (R.Status != 0) Progress(std::string(What) + " exited with " + std::to_string(R.Status));
  };
  // The log grows by a block a run, as a board's does (a real run appends
  // to the log that is there); it goes once the figure is taken.
  const std::string Log = Dir + "/karvelox.log";
  unlink(Log.c_str());
  unlink(FloorLog.c_str());
  for (int Run = 0; Run <= S.Runs; ++Run) {
    ChildResult P = RunChild(PassArgs(S, N), {"RA=" + Dir, "KARVELOX_LOG=off"});
    const long long LogBefore = std::max(0LL, FileSize(Log));
    ChildResult L = RunChild(PassArgs(S, N), {"RA=" + Dir});
    const long long Block = std::max(0LL, FileSize(Log) - LogBefore);
    ChildResult SP, SL;
    if (WithSet) {
      SP = RunChild(SetArgs(S, N), {"RA=" + Dir, "KARVELOX_LOG=off"});
      SL = RunChild(SetArgs(S, N), {"RA=" + Dir});
      Check(SP, "SET");
      Check(SL, "SET");
    }
    ChildResult C = RunChild({S.Self, "copy", Dir + "/MESSAGES.RA", Copy}, {});
    ChildResult Fl;
    if (WithFloor) {
      Fl = RunChild({S.Self, "floor", Dir + "/MESSAGES.RA", FloorCopy, FloorLog,
                     std::to_string(Block)}, {});
      if (Fl.Status != 0) Progress("floor baseline failed");
    }
    Check(P, "pass");
    Check(L, "pass");
    if (C.Status != 0) Progress("baseline copy failed");
    if (Run == 0) continue;
    Floors.push_back(Fl.Ns);
    Blocks.push_back(Block);
    Pass.push_back(P.Ns);
    Logged.push_back(L.Ns);
    Set.push_back(SP.Ns);
    SetLogged.push_back(SL.Ns);
    Copies.push_back(C.Ns);
    F.MaxRssKb = std::max({F.MaxRssKb, P.MaxRssKb, L.MaxRssKb});
  }
  unlink(Copy.c_str());
  unlink(Log.c_str());
  unlink(FloorCopy.c_str());
  unlink(FloorLog.c_str());
  F.FloorNs = Median(Floors);
  F.LogBlockBytes = (long long)Median(Blocks);
  F.PassNs = Median(Pass);
  F.LoggedNs = Median(Logged);
  F.SetNs = Median(Set);
  F.SetLoggedNs = Median(SetLogged);
  F.CopyNs = Median(Copies);
  return F;
}

struct PaneFigures {
  double Ns = 0;
  double PlainNs = 0;  // the plain pass, run beside each pane run
  long long Bytes = 0;
  bool Ok = false;
};

// One pass in a detached 80 x 25 tmux pane. The wrapper in the pane waits
// for the go file, so pipe-pane counts every byte from the first one.
bool RunInPane(const Setup& S, int N, long long& Ns, long long& Bytes) {
  // A server of its own for each run: a new one on the name of a server
  // that is still shutting down would find it gone.
  static int Servers = 0;
  const std::string Sock = "bench-" + std::to_string(getpid()) + "-" + std::to_string(++Servers);
  const std::string Go = S.Work + "/pane.go", Result = S.Work + "/pane.result",
                    Sent = S.Work + "/pane.bytes";
  for (const std::string& F : {Go, Result, Sent}) unlink(F.c_str());
  unlink((BoardDir(S, N) + "/karvelox.log").c_str());
  std::string Cmd = Quote(S.Self) + " run " + Quote(Result) + " " + Quote(Go) +
                    " env TERM=tmux-256color LC_ALL=C.UTF-8 KARVELOX_LOG=off RA=" +
                    Quote(BoardDir(S, N));
  for (const std::string& A : PassArgs(S, N)) Cmd += " " + Quote(A);
  Cmd += "; exec sleep 600";
  const std::vector<std::string> Tmux = {"tmux", "-L", Sock, "-f", "/dev/null"};
  auto T = [&](std::vector<std::string> More) {
    std::vector<std::string> A = Tmux;
    A.insert(A.end(), More.begin(), More.end());
    return RunChild(A, {}).Status == 0;
  };
  bool Ok = T({"new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", Cmd}) &&
            T({"pipe-pane", "-o", "-t", "bench", "cat >> " + Quote(Sent)});
  if (Ok) std::ofstream(Go) << "go\n";
  const long long Deadline = NowNs() + 300 * 1000000000LL;
  while (Ok && !Exists(Result)) {
    if (NowNs() > Deadline) Ok = false;
    usleep(2000);
  }
  // The pane's last bytes reach the pipe after the program has ended.
  long long Last = -1;
  for (int Still = 0; Ok && Still < 15; usleep(20000)) {
    long long Now = FileSize(Sent);
    Still = Now == Last ? Still + 1 : 0;
    Last = Now;
  }
  T({"kill-server"});
  long Rss = 0;
  int Status = -1;
  std::ifstream In(Result);
  if (!(In >> Ns >> Rss >> Status) || Status != 0) Ok = false;
  Bytes = std::max(0LL, FileSize(Sent));
  return Ok;
}

// Each pane run follows a plain run of the same pass, so a change in the
// machine's load between the two phases of the benchmark skews nothing.
PaneFigures MeasurePane(const Setup& S, int N, int Runs) {
  PaneFigures F;
  std::vector<long long> Times, Plain;
  for (int Run = 0; Run < Runs; ++Run) {
    Plain.push_back(
        RunChild(PassArgs(S, N), {"RA=" + BoardDir(S, N), "KARVELOX_LOG=off"}).Ns);
    long long Ns = 0, Bytes = 0;
    if (!RunInPane(S, N, Ns, Bytes)) return F;
    Times.push_back(Ns);
    F.Bytes = std::max(F.Bytes, Bytes);
    if (std::getenv("KVX_BENCH_VERBOSE"))
      Progress("  pane run: " + Ms(double(Ns)) + ", " + std::to_string(Bytes) + " bytes");
  }
  F.Ns = Median(Times);
  F.PlainNs = Median(Plain);
  F.Ok = true;
  return F;
}

// Calls of the read and write families in one pass, from strace -c -f.
bool CountCalls(const Setup& S, int N, long& Reads, long& Writes) {
  const std::string Out = S.Work + "/strace.txt";
  unlink((BoardDir(S, N) + "/karvelox.log").c_str());
  std::vector<std::string> A = {"strace", "-f", "-c", "-o", Out, "--"};
  std::vector<std::string> P = PassArgs(S, N);
  A.insert(A.end(), P.begin(), P.end());
  if (RunChild(A, {"RA=" + BoardDir(S, N)}).Status != 0) return false;
  std::ifstream In(Out);
  std::string Line;
  Reads = Writes = 0;
  while (std::getline(In, Line)) {
    std::stringstream Words(Line);
    std::vector<std::string> W;
    for (std::string X; Words >> X;) W.push_back(X);
    if (W.size() < 5 || W[0].find('.') == std::string::npos) continue;
    const std::string& Name = W.back();
    const long Calls = std::atol(W[3].c_str());
    if (Name == "read" || Name == "pread64" || Name == "readv" || Name == "preadv") Reads += Calls;
    if (Name == "write" || Name == "pwrite64" || Name == "writev" || Name == "pwritev")
      Writes += Calls;
  }
  return Reads + Writes > 0;
}

// APPLY of a full LIST --csv file over 32767 areas, every area's
// read_security changed (two files that set 20 and 21 in turn, so each run
// changes every area): its time against a durable copy of the board, and
// its peak memory against the plain pass's over the same board.
bool WriteApplyFiles(const Setup& S, const std::string& Dir, std::string (&Files)[2]) {
  const std::string Listing = S.Work + "/list.csv";
  if (RunChild({S.Karvelox, "LIST", "--csv"}, {"RA=" + Dir}, false, Listing.c_str()).Status != 0)
    return false;
  for (int I = 0; I < 2; ++I) {
    Files[I] = S.Work + "/apply-" + std::to_string(I) + ".csv";
    std::ifstream In(Listing);
    std::ofstream Out(Files[I], std::ios::trunc);
    std::string Line;
    for (bool Head = true; std::getline(In, Line); Head = false) {
      std::vector<std::string> Cells;
      std::stringstream Row(Line);
      for (std::string C; std::getline(Row, C, ',');) Cells.push_back(C);
      if (!Head && Cells.size() > 6) Cells[6] = std::to_string(20 + I);  // read_security
      for (size_t C = 0; C < Cells.size(); ++C) Out << (C ? "," : "") << Cells[C];
      Out << "\n";
    }
    if (!Out) return false;
  }
  unlink(Listing.c_str());
  return true;
}

void MeasureApply(const Setup& S, const PlainFigures& Pass) {
  const std::string Dir = BoardDir(S, 32767), Copy = Dir + "/copy.bak";
  std::string Files[2];
  if (!WriteApplyFiles(S, Dir, Files)) {
    AddNote("APPLY of a full CSV, 32767 areas", "FAILED to write the CSV files");
    Rows.back().Verdict = 0;
    return;
  }
  std::vector<long long> Times, Copies;
  long Rss = 0;
  for (int Run = 0; Run <= S.Runs; ++Run) {
    ChildResult A = RunChild({S.Karvelox, "APPLY", Files[Run % 2]}, {"RA=" + Dir, "KARVELOX_LOG=off"});
    ChildResult C = RunChild({S.Self, "copy", Dir + "/MESSAGES.RA", Copy}, {});
    if (A.Status != 0) Progress("APPLY exited with " + std::to_string(A.Status));
    if (Run == 0) continue;
    Times.push_back(A.Ns);
    Copies.push_back(C.Ns);
    Rss = std::max(Rss, A.MaxRssKb);
  }
  for (const std::string& F : Files) unlink(F.c_str());
  unlink(Copy.c_str());
  const double T = Median(Times), C = Median(Copies);
  AddRatio("APPLY of a full CSV, 32767 areas changed, log off, against durable copy", Ms(T),
           Ms(C), T / C, 2.0);
  AddRatio("peak resident memory, APPLY of a full CSV over 32767 areas, against the pass",
           std::to_string(Rss) + " KiB", std::to_string(Pass.MaxRssKb) + " KiB",
           double(Rss) / double(Pass.MaxRssKb), 3.0);
}

// LIST --csv and --json of 32767 areas to the null device, each against
// a durable copy of the board: writing the text is the work, reading the
// board the rest.
void MeasureListing(const Setup& S) {
  const std::string Dir = BoardDir(S, 32767), Copy = Dir + "/copy.bak";
  for (const char* Form : {"--csv", "--json"}) {
    std::vector<long long> Times, Copies;
    for (int Run = 0; Run <= S.Runs; ++Run) {
      ChildResult L = RunChild({S.Karvelox, "LIST", Form}, {"RA=" + Dir});
      ChildResult C = RunChild({S.Self, "copy", Dir + "/MESSAGES.RA", Copy}, {});
      if (L.Status != 0) Progress(std::string("LIST ") + Form + " exited with " + std::to_string(L.Status));
      if (Run == 0) continue;
      Times.push_back(L.Ns);
      Copies.push_back(C.Ns);
    }
    unlink(Copy.c_str());
    const double T = Median(Times), C = Median(Copies);
    AddRatio(std::string("LIST ") + Form + ", 32767 areas, against durable copy", Ms(T), Ms(C),
             T / C, 1.0);
  }
}

void MeasureStartUp(const Setup& S) {
  std::vector<long long> Prog, True;
  const std::string Dir = BoardDir(S, 1);
  for (int Run = 0; Run < S.StartRuns; ++Run) {
    Prog.push_back(RunChild({S.Karvelox}, {"RA=" + Dir}).Ns);
    True.push_back(RunChild({"true"}, {}).Ns);
  }
  const double P = Median(Prog), T = Median(True);
  AddRatio("start-up to the empty-command-line message", Ms(P), Ms(T) + " (true)", P / T, 3.0);
}

// BROWSE over 32767 areas: the first screen within 100 ms, each key's
// work within 5 ms of CPU time, a PgDn's bytes within one screen.
void MeasureBrowsing(const Setup& S) {
  const BrowseFigures F = MeasureBrowse(BoardDir(S, 32767), S.Runs);
  if (!F.Ok) {
    AddNote("BROWSE", "FAILED to open the board");
    Rows.back().Verdict = 0;
    return;
  }
  AddRatio("BROWSE, 32767 areas: open to the first screen, against 100 ms", Ms(F.OpenNs),
           "100 ms", F.OpenNs / 100e6, 1.0);
  const std::pair<const char*, double> Keys[] = {
      {"PgDn", F.PageNs}, {"a column switch", F.ColumnNs}, {"tag all", F.TagAllNs},
      {"a filter", F.FilterNs}};
  for (const auto& K : Keys)
    AddRatio(std::string("  ") + K.first + ", CPU time, against 5 ms", Ms(K.second), "5 ms",
             K.second / 5e6, 1.0);
  AddRatio("  bytes to the terminal for one PgDn, against one 80 x 25 screen",
           std::to_string(F.PageBytes), std::to_string(F.ScreenCells),
           double(F.PageBytes) / double(F.ScreenCells), 1.0);
}

void PrintTable() {
  size_t W[5] = {6, 5, 8, 5, 6};
  for (const Row& R : Rows) {
    const std::string* F[5] = {&R.Figure, &R.Value, &R.Baseline, &R.Ratio, &R.Target};
    for (int I = 0; I < 5; ++I) W[I] = std::max(W[I], F[I]->size());
  }
  auto Line = [&](const std::string* F[5], const char* Mark) {
    char Buf[512];
    std::snprintf(Buf, sizeof Buf, "%-*s  %*s  %*s  %*s  %-*s  %s", int(W[0]), F[0]->c_str(),
                  int(W[1]), F[1]->c_str(), int(W[2]), F[2]->c_str(), int(W[3]), F[3]->c_str(),
                  int(W[4]), F[4]->c_str(), Mark);
    std::string Text = Buf;
    Text.erase(Text.find_last_not_of(' ') + 1);
    std::printf("%s\n", Text.c_str());
  };
  const std::string H[5] = {"figure", "value", "baseline", "ratio", "target"};
  const std::string* HP[5] = {&H[0], &H[1], &H[2], &H[3], &H[4]};
  Line(HP, "");
  int Passed = 0, Failed = 0;
  for (const Row& R : Rows) {
    const std::string* F[5] = {&R.Figure, &R.Value, &R.Baseline, &R.Ratio, &R.Target};
    Line(F, R.Verdict == 1 ? "pass" : R.Verdict == 0 ? "FAIL" : "");
    Passed += R.Verdict == 1;
    Failed += R.Verdict == 0;
  }
  std::printf("%d passed, %d failed\n", Passed, Failed);
}

int RunBenchmarks(Setup& S) {
  const int Sizes[3] = {1, 1000, 32767};
  for (int N : Sizes) {
    mkdir(BoardDir(S, N).c_str(), 0755);
    if (!WriteBoard(BoardDir(S, N) + "/MESSAGES.RA", N)) {
      std::fprintf(stderr, "bench: cannot write a board in %s\n", S.Work.c_str());
      return 2;
    }
  }
  PlainFigures Plain[3];
  for (int I = 0; I < 3; ++I) {
    Progress("plain pass, " + Areas(Sizes[I]));
    Plain[I] = MeasurePlain(S, Sizes[I], Sizes[I] == 32767, Sizes[I] == 32767);
    AddRatio("pass, " + Areas(Sizes[I]) + ", plain, log off, against durable copy",
             Ms(Plain[I].PassNs), Ms(Plain[I].CopyNs), Plain[I].PassNs / Plain[I].CopyNs,
             Sizes[I] == 32767 ? 1.3 : 0);
  }
  // The logged pass writes a second durable file, so at 32767 areas its
  // target is against the floor that does the same: the durable copy plus
  // a durable append of as many bytes as the log block.
  for (int I = 0; I < 2; ++I)
    AddRatio("  the same with the audit log (default), " + Areas(Sizes[I]), Ms(Plain[I].LoggedNs),
             Ms(Plain[I].CopyNs), Plain[I].LoggedNs / Plain[I].CopyNs, 0);
  const PlainFigures& Big = Plain[2];
  AddRatio("  the same with the audit log (default), 32767 areas, against the floor",
           Ms(Big.LoggedNs), Ms(Big.FloorNs), Big.LoggedNs / Big.FloorNs, 1.3);
  AddRatio("  the floor: durable copy + durable append of " + std::to_string(Big.LogBlockBytes) +
               " log bytes, against copy",
           Ms(Big.FloorNs), Ms(Big.CopyNs), Big.FloorNs / Big.CopyNs, 0);
  AddRatio("SET of six fields, 32767 areas, log off, against durable copy", Ms(Big.SetNs),
           Ms(Big.CopyNs), Big.SetNs / Big.CopyNs, 1.3);
  // No target: SET's log block (a line of every field changed, about 5.8 MB
  // here) is a second durable file most of the board's size, which the
  // copy does not write.
  AddRatio("  the same with the audit log (default)", Ms(Big.SetLoggedNs), Ms(Big.CopyNs),
           Big.SetLoggedNs / Big.CopyNs, 0);

  if (!OnPath("tmux")) {
    AddNote("pass in a terminal", "skipped: tmux not found");
  } else {
    for (int I = 0; I < 3; ++I) {
      Progress("terminal pass, " + Areas(Sizes[I]));
      PaneFigures T = MeasurePane(S, Sizes[I], Sizes[I] == 32767 ? std::max(3, S.Runs - 2) : 1);
      const std::string Count = Areas(Sizes[I]);
      if (!T.Ok) {
        AddNote("pass in a terminal, " + Count, "FAILED to run in tmux");
        Rows.back().Verdict = 0;
        continue;
      }
      if (Sizes[I] == 32767)
        AddRatio("pass, " + Count + ", in a tmux pane, log off, against plain", Ms(T.Ns),
                 Ms(T.PlainNs), T.Ns / T.PlainNs, 1.5);
      AddRatio("bytes to the terminal, " + Count + ", against 100 KiB",
               std::to_string(T.Bytes), "102400", double(T.Bytes) / 102400.0, 1.0);
    }
  }

  long Low = Plain[0].MaxRssKb, High = Low;
  for (const PlainFigures& F : Plain) Low = std::min(Low, F.MaxRssKb), High = std::max(High, F.MaxRssKb);
  AddRatio("peak resident memory, largest of 1-32767 areas against smallest",
           std::to_string(High) + " KiB", std::to_string(Low) + " KiB", double(High) / double(Low),
           1.1);

  long Reads = 0, Writes = 0;
  if (!OnPath("strace")) {
    AddNote("system calls per pass", "skipped: strace not found");
  } else if (CountCalls(S, 32767, Reads, Writes)) {
    const double Records = 32767;
    AddRatio("read calls, pass over 32767 areas, per record", std::to_string(Reads), "32767",
             double(Reads) / Records, 0, 4);
    AddRatio("write calls, pass over 32767 areas, per record", std::to_string(Writes), "32767",
             double(Writes) / Records, 0, 4);
    AddRatio("reads + writes, pass over 32767 areas, per record", std::to_string(Reads + Writes),
             "32767", double(Reads + Writes) / Records, 0.02, 4);
  } else {
    AddNote("system calls per pass", "FAILED to run under strace");
    Rows.back().Verdict = 0;
  }

  Progress("APPLY of a full CSV, 32767 areas");
  MeasureApply(S, Plain[2]);
  Progress("LIST --csv and --json, 32767 areas");
  MeasureListing(S);

  Progress("BROWSE, 32767 areas");
  MeasureBrowsing(S);

  Progress("start-up");
  MeasureStartUp(S);
  PrintTable();
  for (const Row& R : Rows)
    if (R.Verdict == 0) return 1;
  return 0;
}

// In the pane: wait for the go file, run the command on the terminal, then
// write "nanoseconds peak-KiB status" where the benchmark polls for it.
int PaneWrapper(int Argc, char** Argv) {
  if (Argc < 5) return 2;
  const std::string Result = Argv[2], Go = Argv[3];
  const long long Deadline = NowNs() + 60 * 1000000000LL;
  while (!Exists(Go) && NowNs() < Deadline) usleep(1000);
  std::vector<std::string> Cmd(Argv + 4, Argv + Argc);
  ChildResult R = RunChild(Cmd, {}, true);
  const std::string Tmp = Result + ".tmp";
  std::ofstream(Tmp) << R.Ns << " " << R.MaxRssKb << " " << R.Status << "\n";
  return rename(Tmp.c_str(), Result.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc == 4 && std::strcmp(Argv[1], "copy") == 0) return CopyDurably(Argv[2], Argv[3]);
  if (Argc == 6 && std::strcmp(Argv[1], "floor") == 0)
    return FloorDurably(Argv[2], Argv[3], Argv[4], std::atoll(Argv[5]));
  if (Argc >= 2 && std::strcmp(Argv[1], "run") == 0) return PaneWrapper(Argc, Argv);
  Setup S;
  int A = 1;
  if (A < Argc && std::strcmp(Argv[A], "--quick") == 0) {
    S.Runs = 3;
    S.StartRuns = 31;
    ++A;
  }
  if (A + 1 != Argc) {
    std::fprintf(stderr, "usage: kvx_bench [--quick] path/to/karvelox\n");
    return 2;
  }
  char* Real = realpath(Argv[A], nullptr);
  if (!Real) {
    std::fprintf(stderr, "kvx_bench: %s: %s\n", Argv[A], std::strerror(errno));
    return 2;
  }
  S.Karvelox = Real;
  std::free(Real);
  S.Self = SelfPath();
  // On disk, not on a tmpfs /tmp, so the flushes cost what they cost.
  const char* Base = std::getenv("KVX_BENCH_DIR") ? std::getenv("KVX_BENCH_DIR") : "/var/tmp";
  std::string Template = std::string(Base) + "/kvx-bench-XXXXXX";
  if (!mkdtemp(Template.data())) {
    std::fprintf(stderr, "kvx_bench: cannot make a directory in %s\n", Base);
    return 2;
  }
  S.Work = Template;
  int Code = RunBenchmarks(S);
  for (int N : {1, 1000, 32767}) RemoveTree(BoardDir(S, N));
  RemoveTree(S.Work);
  return Code;
}
