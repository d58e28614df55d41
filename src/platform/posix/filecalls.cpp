// The file calls of the shared steps on POSIX, over the wrappers of
// syscalls.cpp (so behind the fault countdown): names relative to a
// folder's descriptor, never a link followed at the last component.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/random.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <ctime>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace platform {

namespace {

int LastErrno = 0;
bool LastWasLink = false;  // the last failing call made a hard link

// The errno of the failing call kept for LastCause; its error number.
int Failed() {
  LastErrno = errno;
  LastWasLink = false;
  return ErrorFromErrno(errno);
}

void Fill(const struct stat& S, FileLook& L) {
  L.Kind = S_ISREG(S.st_mode) ? FileKind::Regular
           : S_ISDIR(S.st_mode) ? FileKind::Directory
           : S_ISLNK(S.st_mode) ? FileKind::Link
                                : FileKind::Other;
  L.Volume = uint64_t(S.st_dev);
  L.Index = uint64_t(S.st_ino);
  L.Size = uint64_t(S.st_size);
  L.Sec = int64_t(S.st_mtim.tv_sec);
  L.Nsec = int64_t(S.st_mtim.tv_nsec);
  L.ChangeSec = int64_t(S.st_ctim.tv_sec);
  L.ChangeNsec = int64_t(S.st_ctim.tv_nsec);
  L.Links = uint64_t(S.st_nlink);
  L.Mode = uint32_t(S.st_mode & 07777);
  L.Owner = int64_t(S.st_uid);
  L.Group = int64_t(S.st_gid);
}

// Hard links refused by the file system, or between these folders.
bool NoLinks(int E) {
  return E == EPERM || E == EXDEV || E == ENOTSUP || E == EMLINK || E == EOPNOTSUPP;
}

}  // namespace

Cause LastCause() {
  if (LastWasLink && NoLinks(LastErrno)) return Cause::NoLinks;
  switch (LastErrno) {
    case ENOENT: return Cause::Missing;
    case EEXIST: case ENOTEMPTY: return Cause::Exists;
    case EINVAL: case ENOSYS: return Cause::NoSuchStep;
    case EPERM: case EACCES: return Cause::Denied;
    case EISDIR: return Cause::IsFolder;
    case ENOTDIR: case ELOOP: return Cause::NotFolder;
    default: return Cause::Other;
  }
}

std::string LastCauseText() { return std::strerror(LastErrno); }

int LookAt(const Folder& D, const std::string& Name, FileLook& L) {
  L = FileLook{};
  struct stat S;
  if (StatAt(D.Fd, Name, S) != 0) return errno == ENOENT ? ErrNone : Failed();
  Fill(S, L);
  return ErrNone;
}

int LookAtOpen(int Fd, FileLook& L) {
  L = FileLook{};
  struct stat S;
  if (FstatFd(Fd, S) != 0) return Failed();
  Fill(S, L);
  return ErrNone;
}

int LookAtFolder(const Folder& D, FileLook& L) { return LookAtOpen(D.Fd, L); }

int64_t RunnerId() { return int64_t(geteuid()); }

std::string OwnerName(int64_t Owner) { return "user " + std::to_string(Owner); }

int OpenIn(const Folder& D, const std::string& Name, Access A, int& Fd) {
  // O_NONBLOCK: a FIFO of that name must not hang the run
  const int Flags = (A == Access::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOFOLLOW;
  Fd = OpenAtFd(D.Fd, Name, Flags);
  if (Fd < 0) return Failed();
  struct stat S;
  const bool Looked = FstatFd(Fd, S) == 0;
  if (Looked && S_ISREG(S.st_mode)) return ErrNone;
  if (Looked) errno = EACCES;  // a folder or device under a file's name
  const int E = Failed();
  CloseFd(Fd);
  return E;
}

int CreateIn(const Folder& D, const std::string& Name, uint32_t Perm, int& Fd) {
  Fd = OpenAtFd(D.Fd, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode_t(Perm));
  return Fd < 0 ? Failed() : ErrNone;
}

int ReadAt(int Fd, uint8_t* Buf, size_t N, uint64_t At, size_t& Got) {
  Got = 0;
  const ssize_t R = PreadFd(Fd, Buf, N, At);
  if (R < 0) return Failed();
  Got = size_t(R);
  return ErrNone;
}

Writers WritersAt(const Folder& D, const std::string& Name) {
#ifdef F_SETLEASE
  // A read lease is granted only while no one holds the file open for
  // writing, and is given back at once. The owner of the file and a runner
  // with CAP_LEASE may ask; others learn nothing.
  const int Fd = ::openat(D.Fd, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) return Writers::Unknown;
  Writers W = Writers::Unknown;
  // Another program's open for writing breaks the lease with a signal:
  // SIGURG, which nothing here handles and whose default is to be ignored,
  // in place of SIGIO, which would end the run.
  if (::fcntl(Fd, F_SETSIG, SIGURG) == 0 && ::fcntl(Fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(Fd, F_SETLEASE, F_UNLCK);
    W = Writers::None;
  } else if (errno == EAGAIN) {
    W = Writers::Some;
  }
  ::close(Fd);
  return W;
#else
  (void)D;
  (void)Name;
  return Writers::Unknown;
#endif
}

void PauseFor(unsigned Ms) {
  const struct timespec T{time_t(Ms / 1000), long(Ms % 1000) * 1000000L};
  nanosleep(&T, nullptr);
}

int FlushFile(int Fd) { return FsyncFd(Fd) != 0 ? Failed() : ErrNone; }

// Work aside goes on a second thread that takes no signal (they stay with
// the run's own thread) and touches nothing of the run's but its record;
// while a test's fault is armed it is done at once, so that the faults
// fall on the calls in one order.
namespace {

bool StartQuietThread(pthread_t& T, void* (*Work)(void*), void* Arg,
                      const pthread_attr_t* Attr = nullptr) {
  if (FailCountdown > 0) return false;
  sigset_t All, Before;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Before);
  const bool Made = pthread_create(&T, Attr, Work, Arg) == 0;
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  return Made;
}

uint8_t DigestBuffer[1 << 16];  // the reads of the digest aside

void DigestWork(void* Arg) {
  DigestAside& A = *static_cast<DigestAside*>(Arg);
  A.Digest = DigestFrom(A.From);
  for (uint64_t At = A.From;;) {
    const ssize_t R = PreadFd(A.Fd, DigestBuffer, sizeof DigestBuffer, At);
    if (R <= 0) {
      A.Outcome = R < 0 ? errno : 0;
      return;
    }
    DigestAdd(A.Digest, DigestBuffer, size_t(R));
    At += uint64_t(R);
  }
}

// The releases under way, each on its thread; never destroyed, so that an
// exit while one runs leaves its record to it.
struct Release {
  std::vector<int> Fds;
  pthread_t Thread;
};
std::vector<std::unique_ptr<Release>>& Releases = *new std::vector<std::unique_ptr<Release>>;

void* ReleaseWork(void* Arg) {
  for (int Fd : static_cast<Release*>(Arg)->Fds) ::close(Fd);
  return nullptr;
}

// The work aside of StartWorkAside, on its thread.
struct AsideCall {
  void (*Work)(void*) = nullptr;
  void* Arg = nullptr;
  bool Started = false;
  bool Placed = false;  // started away from the run's processor: Allowed is the run's set
#if defined(__linux__)
  cpu_set_t Allowed;
#endif
  pthread_t Thread;
};
AsideCall Aside;

void* AsideWork(void* Arg) {
  const AsideCall& C = *static_cast<AsideCall*>(Arg);
#if defined(__linux__)
  if (C.Placed) sched_setaffinity(0, sizeof C.Allowed, &C.Allowed);
#endif
  C.Work(C.Arg);
  return nullptr;
}

// Linux starts a new thread on the processor of the thread that made it,
// where it may wait milliseconds for that thread to give way: work aside
// starts on the other processors the run may use, and may go anywhere
// again once it runs. False where the run may use one processor only.
bool PlaceAway(pthread_attr_t& Attr, AsideCall& C) {
#if defined(__linux__) && defined(__GLIBC__)
  const int Cpu = sched_getcpu();
  if (Cpu < 0 || Cpu >= CPU_SETSIZE || sched_getaffinity(0, sizeof C.Allowed, &C.Allowed) != 0 ||
      !CPU_ISSET(Cpu, &C.Allowed) || CPU_COUNT(&C.Allowed) < 2)
    return false;
  cpu_set_t Others = C.Allowed;
  CPU_CLR(Cpu, &Others);
  return pthread_attr_setaffinity_np(&Attr, sizeof Others, &Others) == 0;
#else
  (void)Attr;
  (void)C;
  return false;
#endif
}

}  // namespace

bool WorkAsideRuns() { return FailCountdown <= 0; }

void StartWorkAside(void (*Work)(void*), void* Arg) {
  Aside.Work = Work;
  Aside.Arg = Arg;
  pthread_attr_t Attr;
  const bool HaveAttr = FailCountdown <= 0 && pthread_attr_init(&Attr) == 0;
  Aside.Placed = HaveAttr && PlaceAway(Attr, Aside);
  Aside.Started = StartQuietThread(Aside.Thread, AsideWork, &Aside, HaveAttr ? &Attr : nullptr);
  if (HaveAttr) pthread_attr_destroy(&Attr);
  if (!Aside.Started) Work(Arg);
}

void FinishWorkAside() {
  if (Aside.Started) pthread_join(Aside.Thread, nullptr);
  Aside.Started = false;
}

void StartDigestAside(DigestAside& A, int Fd, uint64_t From) {
  A = DigestAside{};
  A.Fd = Fd;
  A.From = From;
  StartWorkAside(DigestWork, &A);
}

int FinishDigestAside(DigestAside& A) {
  FinishWorkAside();
  if (A.Outcome == 0) return ErrNone;
  errno = A.Outcome;
  return Failed();
}

void ReleaseAside(std::vector<int>& Fds) {
  if (Fds.empty()) return;
  auto R = std::make_unique<Release>();
  R->Fds.swap(Fds);
  if (StartQuietThread(R->Thread, ReleaseWork, R.get())) {
    Releases.push_back(std::move(R));
    return;
  }
  for (int& Fd : R->Fds) CloseFd(Fd);
}

void FinishReleases() {
  for (const std::unique_ptr<Release>& R : Releases) pthread_join(R->Thread, nullptr);
  Releases.clear();
}

void StartWriteOut(int Fd, uint64_t From, uint64_t Len) { AdviseWriteOut(Fd, From, Len); }

const bool OpenFilesMayBeReplaced = true;
const bool WritesShowInLook = true;
const bool ProtectionClears = false;  // mode 0444 is a choice the run respects

int ClearProtectionIn(const Folder&, const std::string&) { return ErrAccessDenied; }

int CloseFile(int& Fd) {
  if (Fd < 0) return ErrNone;
  const int E = CloseFd(Fd);
  if (E) LastErrno = errno;
  return E;
}

int LinkIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
           const std::string& To) {
  if (LinkBetween(FromDir.Fd, From, ToDir.Fd, To) == 0) return ErrNone;
  const int E = Failed();
  LastWasLink = true;
  return E;
}

int RenameIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
             const std::string& To) {
  return RenameBetween(FromDir.Fd, From, ToDir.Fd, To) == 0 ? ErrNone : Failed();
}

int ExchangeIn(const Folder& D, const std::string& A, const std::string& B) {
  return RenameWithFlags(D.Fd, A, B, RENAME_EXCHANGE) == 0 ? ErrNone : Failed();
}

int RemoveIn(const Folder& D, const std::string& Name) {
  if (UnlinkAt(D.Fd, Name) == 0 || errno == ENOENT) return ErrNone;
  return Failed();
}

int FlushFolder(const Folder& D) {
  // EINVAL: a file system that cannot flush directories has nothing to flush
  return FsyncFd(D.Fd) != 0 && errno != EINVAL ? Failed() : ErrNone;
}

int MakeFolderIn(const Folder& D, const std::string& Name, uint32_t Perm) {
  return MakeDirAt(D.Fd, Name, mode_t(Perm)) == 0 ? ErrNone : Failed();
}

int OpenFolderIn(const Folder& D, const std::string& Name, Folder& Out) {
  Out.Path = Join(D.Path, Name);
  Out.Fd = OpenAtFd(D.Fd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  return Out.Fd >= 0 ? ErrNone : Failed();
}

void CloseFolder(Folder& F) {
  if (F.Fd >= 0) CloseFd(F.Fd);
}

int ListFolder(const Folder& D, std::vector<std::string>& Names) {
  Names.clear();
  int Fd = OpenAtFd(D.Fd, ".", O_RDONLY | O_DIRECTORY);
  if (Fd < 0) return Failed();
  DIR* S = OpenDirStream(Fd);
  if (!S) {
    const int E = Failed();
    CloseFd(Fd);
    return E;
  }
  int E = ErrNone;
  for (;;) {
    dirent* Entry = ReadDirEntry(S);
    if (!Entry) {
      if (errno != 0) E = Failed();
      break;
    }
    if (std::strcmp(Entry->d_name, ".") != 0 && std::strcmp(Entry->d_name, "..") != 0)
      Names.emplace_back(Entry->d_name);
  }
  CloseDirStream(S);
  return E;
}

int CarryLook(int Fd, const FileLook& From, const Folder&, const std::string&) {
  struct stat S {};
  S.st_uid = uid_t(From.Owner);
  S.st_gid = gid_t(From.Group);
  if (int E = CopyOwner(Fd, S)) {
    LastErrno = errno;
    return E;
  }
  if (FchmodFd(Fd, mode_t(From.Mode & 0777)) != 0) return Failed();
  return ErrNone;
}

std::string UnguessableName(const char* Stem) {
  uint8_t Bytes[8] = {};
  size_t Got = 0;
#if defined(__linux__)
  while (Got < sizeof Bytes) {
    const ssize_t R = getrandom(Bytes + Got, sizeof Bytes - Got, 0);
    if (R < 0 && errno == EINTR) continue;
    if (R <= 0) break;
    Got += size_t(R);
  }
#endif
  if (Got < sizeof Bytes) {
    // no random source: the clock and the process still make a name
    // nobody can plant ahead of this run with any certainty
    const uint64_t X = uint64_t(MonotonicNs()) ^ (uint64_t(getpid()) << 40);
    for (size_t I = 0; I < sizeof Bytes; ++I) Bytes[I] = uint8_t(X >> (8 * I));
  }
  char Hex[17];
  for (size_t I = 0; I < sizeof Bytes; ++I) std::snprintf(Hex + 2 * I, 3, "%02x", Bytes[I]);
  return std::string(Stem) + Hex + ".tmp";
}

}  // namespace platform
