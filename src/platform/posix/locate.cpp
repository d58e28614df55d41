// Finding the board: MESSAGES.RA and its companions whatever their case, a
// link followed one directory at a time under the rule that keeps another
// user's planted link from leading the run into someone else's files, and
// the lock that only a user who may write the board can take. Nothing here
// opens the board's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

std::string BoardDirectory(const std::string& RaDir) {
  return RaDir.empty() ? std::string("/") : RaDir;
}

std::string Join(const std::string& Dir, const std::string& Name) {
  if (!Dir.empty() && Dir.back() == '/') return Dir + Name;
  return Dir + "/" + Name;
}

namespace {

std::string Errno(int E) { return std::strerror(E); }

// False when the directory cannot be listed; a directory that may be
// searched but not read counts as holding only the names that exist.
bool ScanDir(int DirFd, NameFound (&Found)[NameCount]) {
  for (NameFound& F : Found) F = NameFound{};
  int Fd = OpenAtFd(DirFd, ".", O_RDONLY | O_DIRECTORY);
  if (Fd < 0 && errno == EACCES) {
    for (int I = 0; I < NameCount; ++I) {
      struct stat S;
      if (StatAt(DirFd, WantedNames[I], S) == 0) Found[I].Exact = true;
      else if (errno != ENOENT) return false;
    }
    return true;
  }
  if (Fd < 0) return false;
  DIR* D = OpenDirStream(Fd);
  if (!D) {
    CloseFd(Fd);
    return false;
  }
  dirent* Ent;
  while ((Ent = ReadDirEntry(D)) != nullptr) NoteName(Found, Ent->d_name);
  const bool Listed = errno == 0;
  CloseDirStream(D);
  return Listed;
}

std::string DirName(const std::string& Path) {
  size_t Slash = Path.rfind('/');
  while (Slash != std::string::npos && Slash > 0 && Slash + 1 == Path.size())
    Slash = Path.rfind('/', Slash - 1);  // "a/b/" names a/b
  if (Slash == std::string::npos) return Path.empty() || Path == "." ? ".." : Path + "/..";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// A link may be followed when this user or the directory's owner made it,
// or when nobody but the directory's owner can have put it there.
bool LinkTrusted(int DirFd, const struct stat& Link, const std::string& LinkPath,
                 const std::string& DirPath, std::string& Why) {
  struct stat D;
  if (FstatFd(DirFd, D) != 0) {
    Why = "cannot read " + DirPath + ": " + Errno(errno);
    return false;
  }
  if (Link.st_uid == geteuid() || Link.st_uid == D.st_uid || (D.st_mode & 022) == 0) return true;
  Why = "not following the link " + LinkPath + ": it belongs to user " +
        std::to_string(unsigned(Link.st_uid)) + ", neither to you nor to the owner of " +
        DirPath + ", and others may write " + DirPath;
  return false;
}

// Splits a link's text into its components, in order.
void PushComponents(std::deque<std::string>& Pending, const std::string& Text) {
  std::deque<std::string> Parts;
  size_t At = 0;
  while (At <= Text.size()) {
    size_t Slash = Text.find('/', At);
    if (Slash == std::string::npos) Slash = Text.size();
    Parts.push_back(Text.substr(At, Slash - At));
    At = Slash + 1;
  }
  Pending.insert(Pending.begin(), Parts.begin(), Parts.end());
}

// Replaces DirFd by Next (closing the old one); false when Next failed.
bool MoveTo(int& DirFd, int Next) {
  if (Next < 0) return false;
  CloseFd(DirFd);
  DirFd = Next;
  return true;
}

// Follows the name Name in DirFd through every link, one directory at a
// time, each link checked where it stands. On success DirFd is the
// directory of the last component (which is no link) and Name that
// component; DirPath follows along for the texts.
bool FollowLinks(int& DirFd, std::string& DirPath, std::string& Name, std::string& Why) {
  const std::string LinkPath = Join(DirPath, Name);
  std::deque<std::string> Pending{Name};
  int Hops = 0;
  while (!Pending.empty()) {
    const std::string C = Pending.front();
    Pending.pop_front();
    const bool Last = Pending.empty();
    if ((C.empty() || C == ".") && !Last) continue;
    if (C.empty() || C == "." || (C == ".." && Last)) {
      Why = "the link " + LinkPath + " leads to a directory, not to a file";
      return false;
    }
    if (C == "..") {
      if (!MoveTo(DirFd, OpenAtFd(DirFd, "..", O_RDONLY | O_DIRECTORY))) {
        Why = "cannot follow the link " + LinkPath + ": " + Errno(errno);
        return false;
      }
      DirPath = DirName(DirPath);
      continue;
    }
    struct stat S;
    if (StatAt(DirFd, C, S) != 0) {
      Why = "the link " + LinkPath + " leads to " + Join(DirPath, C) + ": " + Errno(errno);
      return false;
    }
    if (S_ISLNK(S.st_mode)) {
      std::string Text;
      if (++Hops > 40) {
        Why = "the link " + LinkPath + " goes through more than 40 links";
        return false;
      }
      if (!LinkTrusted(DirFd, S, Join(DirPath, C), DirPath, Why)) return false;
      if (!ReadLinkAt(DirFd, C, Text) || Text.empty()) {
        Why = "cannot read the link " + Join(DirPath, C) + ": " + Errno(errno);
        return false;
      }
      if (Text[0] == '/') {
        if (!MoveTo(DirFd, OpenFd("/", O_RDONLY | O_DIRECTORY))) {
          Why = "cannot follow the link " + LinkPath + ": " + Errno(errno);
          return false;
        }
        DirPath = "/";
      }
      PushComponents(Pending, Text);
      continue;
    }
    if (Last) {
      Name = C;
      return true;
    }
    if (!MoveTo(DirFd, OpenAtFd(DirFd, C, O_RDONLY | O_DIRECTORY | O_NOFOLLOW))) {
      Why = "cannot follow the link " + LinkPath + " through " + Join(DirPath, C) + ": " +
            Errno(errno);
      return false;
    }
    DirPath = Join(DirPath, C);
  }
  Why = "the link " + LinkPath + " leads nowhere";
  return false;
}

// The directory Path names, opened one component at a time, so that a
// link on the way (another user may have planted one in a shared folder
// the path passes through) is followed only under the rule of
// LinkTrusted, in the folder that holds it. -1 with errno (and Why for a
// refused link) on failure.
int OpenDirectoryPath(const std::string& Path, std::string& Why) {
  int DirFd = OpenFd(Path.starts_with("/") ? "/" : ".", O_RDONLY | O_DIRECTORY);
  if (DirFd < 0) return -1;
  std::string DirPath = Path.starts_with("/") ? "/" : ".";
  std::deque<std::string> Pending;
  PushComponents(Pending, Path);
  int Hops = 0;
  int Failure = 0;  // the errno that stops the walk
  while (!Pending.empty() && Failure == 0) {
    const std::string C = Pending.front();
    Pending.pop_front();
    if (C.empty() || C == ".") continue;
    const std::string Here = Join(DirPath, C);
    struct stat S;
    if (C != ".." && StatAt(DirFd, C, S) == 0 && S_ISLNK(S.st_mode)) {
      std::string Text;
      if (++Hops > 40) {
        Failure = ELOOP;
      } else if (!LinkTrusted(DirFd, S, Here, DirPath, Why)) {
        Failure = EACCES;
      } else if (!ReadLinkAt(DirFd, C, Text) || Text.empty()) {
        Failure = errno ? errno : ENOENT;
      } else {
        if (Text[0] == '/') {
          if (!MoveTo(DirFd, OpenFd("/", O_RDONLY | O_DIRECTORY))) Failure = errno;
          DirPath = "/";
        }
        PushComponents(Pending, Text);
      }
      continue;
    }
    if (MoveTo(DirFd, OpenAtFd(DirFd, C, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)))
      DirPath = C == ".." ? DirName(DirPath) : Here;
    else
      Failure = errno;
  }
  if (Failure == 0) return DirFd;
  CloseFd(DirFd);
  errno = Failure;
  return -1;
}

}  // namespace

bool Locate(const std::string& RaDir, BoardFiles& B, bool* AreaMissing) {
  if (B.DirFd >= 0) CloseFd(B.DirFd);
  B.Dir = RaDir;
  std::string LinkWhy;
  B.DirFd = OpenDirectoryPath(RaDir, LinkWhy);
  if (B.DirFd < 0) {
    B.Why = !LinkWhy.empty()  ? LinkWhy
            : errno == ENOENT ? "there is no directory " + RaDir
                              : "cannot open the directory " + RaDir + ": " + Errno(errno);
    return false;
  }
  NameFound Found[NameCount];
  if (!ScanDir(B.DirFd, Found)) {
    B.Why = "cannot list the directory " + RaDir + ": " + Errno(errno);
    return false;
  }
  std::string Name;
  const NamePick Pick = PickAreaName(Found, B, AreaMissing, Name);
  if (Pick != NamePick::Found) return Pick == NamePick::NewArea;
  struct stat S;
  if (StatAt(B.DirFd, Name, S) != 0) {
    B.Why = "cannot read " + Join(RaDir, Name) + ": " + Errno(errno);
    return false;
  }
  if (S_ISLNK(S.st_mode)) {
    // The link stays a link: its target is replaced, next to the target.
    if (!FollowLinks(B.DirFd, B.Dir, Name, B.Why)) return false;
    // A target that is itself a companion file would be destroyed by the pass.
    if (IsCompanionName(Name)) {
      B.Why = "MESSAGES.RA is a link to " + Join(B.Dir, Name) +
              ", a name this program uses for its own files";
      return false;
    }
    if (!ScanDir(B.DirFd, Found)) {
      B.Why = "cannot list the directory " + B.Dir + ": " + Errno(errno);
      return false;
    }
  }
  return SetNames(B, Found, Name);
}

bool LocateAgain(const std::string& RaDir, BoardFiles& B, bool* AreaMissing) {
  BoardFiles Again;
  bool Found = Locate(RaDir, Again, AreaMissing);
  struct stat X, Y;
  if (!Found) {
    B.Why = Again.Why;
  } else if (FstatFd(Again.DirFd, X) != 0 || FstatFd(B.DirFd, Y) != 0 ||
             X.st_dev != Y.st_dev || X.st_ino != Y.st_ino) {
    B.Why = "the board moved to another directory while this run waited";
    Found = false;
  } else {
    B.AreaName = Again.AreaName, B.TempName = Again.TempName, B.BackupName = Again.BackupName;
    B.AreaPath = Again.AreaPath, B.TempPath = Again.TempPath, B.BackupPath = Again.BackupPath;
  }
  CloseFd(Again.DirFd);
  return Found;
}

// ---- the lock ---------------------------------------------------------------

namespace {

double Now() { return double(MonotonicNs()) / 1e9; }

// Read and write for each class of user that may write the board file, and
// nothing for the others: a user who cannot write the board cannot even
// open the lock, so cannot hold it.
mode_t LockMode(const struct stat& Area) {
  mode_t M = 0;
  if (Area.st_mode & S_IWUSR) M |= 0600;
  if (Area.st_mode & S_IWGRP) M |= 0060;
  if (Area.st_mode & S_IWOTH) M |= 0006;
  return M ? M : 0600;
}

// The lock this process holds, for the ways out that do not return: its
// name goes with it, so a stopped run leaves no file behind.
int HeldLockDir = -1, HeldLockFd = -1;


// Opens the lock file, making it when missing; -1 with errno on failure
// (Error its number when a removal failed). Foreign: set when the name holds another user's file that this user may
// not remove (Why names it and its owner).
int OpenLockFile(const BoardFiles& B, const struct stat& Area, bool& Foreign, std::string& Why,
                 int& Error) {
  Foreign = false;
  Error = ErrNone;
  const mode_t Mode = LockMode(Area);
  for (int Try = 0; Try < 1000; ++Try) {
    if ((Error = ClearStaleName(B, LockName)) != ErrNone) {
      if (Error == ErrAccessDenied) errno = EISDIR;  // a folder at its name
      return -1;
    }
    int Fd = OpenAtFd(B.DirFd, LockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    struct stat S, D;
    // one this user may not even open: another user's, or the board's
    // owner's made for fewer classes of user than may write the board now
    const bool Unopened = Fd < 0 && (errno == EACCES || errno == EPERM) &&
                          StatAt(B.DirFd, LockName, S) == 0 && FstatFd(B.DirFd, D) == 0 &&
                          !OwnerTrusted(S, Area, D);
    if (Unopened) errno = EACCES;
    if (Fd >= 0 || Unopened) {
      if (Fd >= 0 && FstatFd(Fd, S) == 0 && FstatFd(B.DirFd, D) == 0 && S_ISREG(S.st_mode) &&
          OwnerTrusted(S, Area, D))
        return Fd;
      // Made by a user the board does not trust, perhaps to hold it and
      // block every change: its name goes, and a new one is made.
      if (Fd >= 0) CloseFd(Fd);
      if (UnlinkAt(B.DirFd, LockName) != 0 && errno != ENOENT) {
        const int E = errno;
        Foreign = true;
        Why = Join(B.Dir, LockName) + " belongs to user " + std::to_string(unsigned(S.st_uid)) +
              " and cannot be removed (" + Errno(E) + "); that user can block every change";
        errno = E;
        return -1;
      }
      continue;
    }
    if (errno != ENOENT) return -1;
    // Made whole under a name nobody can guess, then linked in: the lock's
    // name never holds a file of another mode or owner, and another user
    // cannot slip one in between.
    const std::string Fresh = UnguessableName(".karvelox-lock-");
    Fd = OpenAtFd(B.DirFd, Fresh, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, Mode);
    if (Fd < 0) return -1;
    CopyOwner(Fd, Area);  // so the board's owner can open it too
    const int Linked = LinkAt(B.DirFd, Fresh, LockName);
    const int LinkErrno = errno;
    if (Linked != 0 && LinkErrno == ENOENT) {
      // a run that settled what stopped runs left took it for a leftover:
      // made again
      CloseFd(Fd);
      continue;
    }
    if (Linked != 0 && LinkErrno != EEXIST) {
      UnlinkAt(B.DirFd, Fresh);
      CloseFd(Fd);
      if (LinkErrno != EPERM && LinkErrno != ENOTSUP && LinkErrno != EOPNOTSUPP &&
          LinkErrno != EMLINK && LinkErrno != EXDEV) {
        errno = LinkErrno;
        return -1;
      }
      // a file system without hard links: the name itself, made exclusively
      Fd = OpenAtFd(B.DirFd, LockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, Mode);
      if (Fd >= 0) {
        CopyOwner(Fd, Area);
        return Fd;
      }
      if (errno != EEXIST) return -1;
      continue;  // another run made it first: that one
    }
    if (UnlinkAt(B.DirFd, Fresh) != 0 && errno != ENOENT) {  // ENOENT: another run settled it
      const int E = errno;
      CloseFd(Fd);
      errno = E;
      return -1;
    }
    if (Linked == 0) return Fd;
    CloseFd(Fd);  // another run made it first: that one
  }
  errno = EBUSY;
  return -1;
}

// True when the lock file that Fd holds is still the one named LockName: a
// run that gave the lock back removed its name first.
bool LockStillNamed(const BoardFiles& B, int Fd) {
  struct stat Held, Named;
  return FstatFd(Fd, Held) == 0 && StatAt(B.DirFd, LockName, Named) == 0 &&
         Held.st_dev == Named.st_dev && Held.st_ino == Named.st_ino;
}

}  // namespace

OpenResult LockBoard(BoardFiles& B) {
  struct stat Area;
  if (StatAt(B.DirFd, B.AreaName, Area) != 0) {
    if (errno != ENOENT || StatAt(B.DirFd, B.BackupName, Area) != 0) {
      B.Why = "cannot read " + B.AreaPath + ": " + Errno(errno);
      return OpenResult::NotFound;
    }
  }
  const double Deadline = Now() + LockWait();
  for (;;) {
    bool Foreign = false;
    int Error = ErrNone;
    int Fd = OpenLockFile(B, Area, Foreign, B.Why, Error);
    if (Fd < 0) {
      if (Foreign) return OpenResult::NotFound;
      // Nothing is touched yet: a directory this user cannot write, a
      // read-only or full file system is the run-time error of the create.
      const int E = errno;
      B.Why = "cannot make the lock " + Join(B.Dir, LockName) + ": " + Errno(E);
      B.Error = Error != ErrNone ? Error : ErrorFromErrno(E, E == ENOENT);
      return OpenResult::Failed;
    }
    if (TryLock(Fd) == 0) {
      if (LockStillNamed(B, Fd)) {
        B.LockFd = Fd;
        HeldLockDir = B.DirFd, HeldLockFd = Fd;
        return OpenResult::Opened;
      }
      CloseFd(Fd);  // the holder removed it as it gave the lock back: try the new one
      continue;
    }
    const int E = errno;
    CloseFd(Fd);
    if (E != EWOULDBLOCK) {
      B.Why = "cannot take the lock " + Join(B.Dir, LockName) + ": " + Errno(E);
      return OpenResult::NotFound;
    }
    if (Now() >= Deadline) {
      B.Why = "another run has held the lock " + Join(B.Dir, LockName) +
              " for longer than the wait";
      return OpenResult::Busy;
    }
    CheckBreak();  // a break while waiting ends the run at once
    if (Mode == ConsoleMode::Terminal && TerminalActive) PollTerminalInput();
    timespec Pause{0, 50 * 1000 * 1000};
    nanosleep(&Pause, nullptr);
  }
}

void UnlockBoard(BoardFiles& B) {
  if (B.LockFd < 0) return;
  // Held, so the name is this run's. Outside the fault countdown: a name
  // left behind holds nobody up, and the board is done with by now.
  RemoveNameUncounted(B.DirFd, LockName);
  HeldLockDir = HeldLockFd = -1;
  CloseFd(B.LockFd);  // releases the lock
}

void DropHeldLock() {
  if (HeldLockFd < 0) return;
  // A system call only, no countdown: this runs on the way out, and in a
  // signal handler.
  RemoveNameUncounted(HeldLockDir, LockName);
  HeldLockFd = -1;
}

bool OwnerTrusted(const struct stat& File, const struct stat& Area, const struct stat& Dir) {
  return File.st_uid == geteuid() || File.st_uid == Area.st_uid || File.st_uid == Dir.st_uid;
}

int ClearStaleName(const BoardFiles& B, const std::string& Name) {
  struct stat S;
  if (StatAt(B.DirFd, Name, S) != 0) return errno == ENOENT ? ErrNone : ErrorFromErrno(errno);
  if (S_ISREG(S.st_mode) || S_ISDIR(S.st_mode)) return ErrNone;
  if (UnlinkAt(B.DirFd, Name) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  return ErrNone;
}

}  // namespace platform
