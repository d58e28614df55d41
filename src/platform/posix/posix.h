// The POSIX side of the platform layer, shared by its POSIX files only:
// the system calls behind the fault countdown, what the board's files, the
// lock and the exchange share, and the signal mask. The portable part of
// the layer's inner interface is internal.h; each POSIX file includes both.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

// errno to error number; DirMissing turns ENOENT into 3 (path not found).
int ErrorFromErrno(int E, bool DirMissing = false);

// ---- syscalls.cpp: the system calls of the file services --------------------

// Each behind the fault countdown (FaultNow: true when this call is to
// fail, errno set); EINTR is retried. They return what the call returns,
// errno set on failure. Names are relative to a directory descriptor, and
// no call follows a link in the last component of a name.
bool FaultNow();
int OpenFd(const char* Path, int Flags, mode_t Perm = 0);  // never 0 to 2
int OpenAtFd(int DirFd, const std::string& Name, int Flags, mode_t Perm = 0);
int CloseFd(int& Fd);  // an error number; Fd is -1 afterwards
int FstatFd(int Fd, struct stat& S);
int StatAt(int DirFd, const std::string& Name, struct stat& S);
int FsyncFd(int Fd);
int UnlinkAt(int DirFd, const std::string& Name);
int LinkAt(int DirFd, const std::string& From, const std::string& To);
// linkat and renameat from one directory to another (a link is never followed).
int LinkBetween(int FromDir, const std::string& From, int ToDir, const std::string& To);
int RenameBetween(int FromDir, const std::string& From, int ToDir, const std::string& To);
int MakeDirAt(int DirFd, const std::string& Name, mode_t Perm);
// renameat2 with Flags inside the directory; ENOSYS where the system lacks it.
int RenameWithFlags(int DirFd, const std::string& From, const std::string& To, unsigned Flags);
// The text of a link; false on failure.
bool ReadLinkAt(int DirFd, const std::string& Name, std::string& Out);
int FchmodFd(int Fd, mode_t Perm);
int FchownFd(int Fd, uid_t Uid, gid_t Gid);
int TryLock(int Fd);
// A directory stream on Fd (which it then owns); nullptr on failure.
DIR* OpenDirStream(int Fd);
// One entry; nullptr at the end (errno 0) or on an error. A readdir that
// failed keeps its place, so an EINTR is read again.
dirent* ReadDirEntry(DIR* D);
// Closes the stream and its descriptor, even when the call fails.
void CloseDirStream(DIR* D);
ssize_t PreadFd(int Fd, uint8_t* Buf, size_t N, uint64_t At);
// The one read loop: up to Max bytes, over partial reads; Got is less than
// Max only at the end of the file. An error number.
int ReadAll(int Fd, uint8_t* Buf, size_t Max, size_t& Got);

// Outside the countdown. At start: a closed descriptor 0 to 2 gets the null
// device, so no board file can land on it.
void FillStandardDescriptors();
// A removal safe in a signal handler, for a name whose removal may fail
// without harm (the lock's, on the way out).
void RemoveNameUncounted(int DirFd, const char* Name);
// faccessat, for a dry run's look.
int AccessAt(int DirFd, const std::string& Name, int Access, int Flags);
// Advice only (a failure shows at the flush): Len bytes of Fd from From
// handed to the disk without waiting, where the system can (Linux).
void AdviseWriteOut(int Fd, uint64_t From, uint64_t Len);

// ---- files.cpp: shared with the exchange and the audit log ------------------

// The owner and group of S onto Fd, where the system permits; a user who
// may not give the file away may still keep its group when it is one of
// the user's own. An error number.
int CopyOwner(int Fd, const struct stat& S);
// fsync of the board directory; an error number.
int FlushDir(const BoardFiles& B);

// ---- locate.cpp ---------------------------------------------------------------

// True when File belongs to this user, to the owner of the area file
// (Area) or to the owner of the board directory (Dir): one that no other
// user of a shared directory can have put there.
bool OwnerTrusted(const struct stat& File, const struct stat& Area, const struct stat& Dir);


// ---- signals.cpp ------------------------------------------------------------

// Handler for Sig, without SA_RESTART: a blocked read or wait returns.
void HandleSignal(int Sig, void (*Handler)(int));
// The signals of HoldSignals held for one short step that may run anywhere,
// in a signal handler or inside a hold (a write to the terminal): the mask
// before it is kept in Before and put back as it was; a break waits for
// its next check.
void HoldSignalsBriefly(sigset_t& Before);
void EndBriefHold(const sigset_t& Before);

}  // namespace platform
