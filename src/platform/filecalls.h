// The file calls every system provides, on which the steps of a change are
// written once (replace.cpp, keep.cpp): open a name of a folder without
// following a link, read at an offset, write all, flush, link, rename,
// remove, what a name or an open file is, list a folder, flush a folder.
// Each call is behind the fault countdown, so one sweep of faults covers
// the steps on every system; each returns an error number, the system's
// cause kept for the reason (LastCause, LastCauseText).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

// A folder of the board: its descriptor (POSIX) and its path (Windows,
// and for texts). Names inside it are never taken through a link.
struct Folder {
  int Fd = -1;
  std::string Path;
};
inline Folder BoardFolder(const BoardFiles& B) { return Folder{B.DirFd, B.Dir}; }

enum class FileKind : uint8_t { Missing, Regular, Directory, Link, Other };

// What a name holds, or an open file is, as far as the steps need to know.
struct FileLook {
  FileKind Kind = FileKind::Missing;
  uint64_t Volume = 0, Index = 0;  // together they name the file
  uint64_t Size = 0;
  int64_t Sec = 0, Nsec = 0;       // last write
  int64_t ChangeSec = 0, ChangeNsec = 0;  // last change of bytes or look (POSIX; 0 elsewhere)
  uint64_t Links = 0;
  uint32_t Mode = 0;               // permission bits; Windows: 0444 read-only, else 0666
  int64_t Owner = -1;              // user id; -1 where the system keeps none
  int64_t Group = -1;
};

inline bool SameFile(const FileLook& A, const FileLook& B) {
  return A.Kind != FileKind::Missing && A.Volume == B.Volume && A.Index == B.Index;
}

// Why the last call failed, as far as the steps choose by it.
enum class Cause : uint8_t {
  Other,
  Missing,     // no such name
  Exists,      // the name is taken
  NoLinks,     // the file system makes no hard links (or not across these folders)
  NoSuchStep,  // the system or file system has no such call (an atomic exchange)
  Denied,      // not permitted (another user's file in a folder that protects it)
  IsFolder,    // a folder stands at the name
  NotFolder,   // a folder was wanted: a link or a file stands there
};
Cause LastCause();
std::string LastCauseText();

// What Name in D holds, never following a link; Kind Missing (and ErrNone)
// when there is no such name.
int LookAt(const Folder& D, const std::string& Name, FileLook& L);
int LookAtOpen(int Fd, FileLook& L);
int LookAtFolder(const Folder& D, FileLook& L);
// The folder that holds the file a path names (a path of the user's).
int LookAtParent(const std::string& Path, FileLook& L);
// The user running the program (-1 where the system keeps no owners).
int64_t RunnerId();
// An owner's name for texts: "user 65534"; on Windows the account
// ("DOMAIN\\user"), else the SID.
std::string OwnerName(int64_t Owner);

enum class Access : uint8_t { Read, ReadWrite };
// An existing regular file opened, never through a link and never waiting
// on a FIFO; others may go on reading and writing it.
int OpenIn(const Folder& D, const std::string& Name, Access A, int& Fd);
// A new file, for writing: refused when the name is taken (Cause::Exists).
int CreateIn(const Folder& D, const std::string& Name, uint32_t Perm, int& Fd);
// One read of up to N bytes at offset At; Got 0 at the end.
int ReadAt(int Fd, uint8_t* Buf, size_t N, uint64_t At, size_t& Got);
// Up to N bytes at At over partial reads; less only at the end of the file.
int ReadFullAt(int Fd, uint8_t* Buf, size_t N, uint64_t At, size_t& Got);
int FlushFile(int Fd);
// Advice only (a failure shows at the flush): Len bytes of Fd from From
// handed to the disk without waiting, where the system can.
void StartWriteOut(int Fd, uint64_t From, uint64_t Len);
int CloseFile(int& Fd);
// The digest of the open file Fd's bytes from From (a MiB boundary) to its
// end, taken as work aside (StartWorkAside) while the caller goes on.
// FinishDigestAside waits for it: its error number, LastCause as for ReadAt.
struct DigestAside {
  int Fd = -1;
  uint64_t From = 0;
  ContentDigest Digest;
  int Outcome = 0;  // what the reads gave, as the system tells it, once done
};
void StartDigestAside(DigestAside& A, int Fd, uint64_t From);
int FinishDigestAside(DigestAside& A);
// Descriptors of files whose names are gone (dropped versions), each the
// last hold on its file: the close that frees a large file waits for the
// file system (milliseconds where it reads its free-space maps). ReleaseAside
// closes them on a second thread while the caller goes on (POSIX), at once
// where there is none; Fds is emptied. FinishReleases waits until every
// release is done (CloseBoard does).
void ReleaseAside(std::vector<int>& Fds);
void FinishReleases();
// Whether a file held open may still be replaced by a rename or lose its
// name (POSIX): the replaced messages.old is then let go after the rename,
// and a dropped version after its removal, their space freed while the run
// goes on, not inside the rename or the removal.
extern const bool OpenFilesMayBeReplaced;
// Whether write protection is an attribute the file's owner clears at
// will (Windows' read-only): a write-protected messages.old of a trusted
// owner is then our own backup, cleared and replaced. Where it is the mode
// bits (POSIX), such a backup is refused.
extern const bool ProtectionClears;
// Whether every write to a file shows in its look at once, in its change
// time (POSIX: the kernel sets it with each write, and tells it apart from
// a look taken before; Windows sets write times lazily). MESSAGES.RA's bytes
// are then compared while the disk writes the new file, and a look just
// before the rename shows whether anything wrote since.
extern const bool WritesShowInLook;
// The write protection of a file taken off; an error number.
int ClearProtectionIn(const Folder& D, const std::string& Name);
// A second name for a file (Cause::NoLinks where the file system has none).
int LinkIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
           const std::string& To);
// Renames, replacing what To holds.
int RenameIn(const Folder& FromDir, const std::string& From, const Folder& ToDir,
             const std::string& To);
// Two names change places in one step (Cause::NoSuchStep where the system
// has none).
int ExchangeIn(const Folder& D, const std::string& A, const std::string& B);
// A name removed (a link by its name, never its target; a read-only file
// too). A missing name is no error.
int RemoveIn(const Folder& D, const std::string& Name);
int FlushFolder(const Folder& D);
int MakeFolderIn(const Folder& D, const std::string& Name, uint32_t Perm);
// A folder inside D opened, never through a link.
int OpenFolderIn(const Folder& D, const std::string& Name, Folder& Out);
void CloseFolder(Folder& F);
// Every name in the folder but "." and "..".
int ListFolder(const Folder& D, std::vector<std::string>& Names);
// The look of the board file From carried onto the new file Fd: permission
// bits, owner and group where permitted (POSIX); attributes and explicit
// permissions (Windows). FromName names From in D for the systems that
// read it by name.
int CarryLook(int Fd, const FileLook& From, const Folder& D, const std::string& FromName);
// Whether another program holds Name in D open for writing (a write it
// makes may still land in the file): None, Some, or Unknown where the
// system cannot tell (a runner who may not ask, a file system that keeps
// no such account). Advice only, outside the fault countdown.
enum class Writers : uint8_t { None, Some, Unknown };
Writers WritersAt(const Folder& D, const std::string& Name);
// The run waits a moment (Ms milliseconds).
void PauseFor(unsigned Ms);
// A name nobody can guess: Stem, 16 random hex digits, ".tmp".
std::string UnguessableName(const char* Stem);

// ---- replace.cpp: shared by the steps ---------------------------------------

// A file of the board folder (or another) that a user the board trusts
// made: this user, the owner of MESSAGES.RA or of the folder. Where the
// system keeps no owners, every file.
bool OwnerTrusted(const FileLook& File, const BoardFiles& B);
// "user 65534" for texts.
std::string OwnerText(const FileLook& L);
// The one copy loop: all of From from offset 0 onto the end of To; an
// error number.
int CopyAll(int From, int To);
// A flushed copy of the regular file From as the new file To, with From's
// look; an error number.
int CopyFlushed(const Folder& FromDir, const std::string& From, const Folder& ToDir,
                const std::string& To);
// Whether the file a rename or an exchange replaced, now under Name, still
// holds the bytes the run read; a failing look counts as unchanged
// (nothing to say).
bool ReplacedUnchanged(const BoardFiles& B, const std::string& Name);
// The content digest of all of Fd, read from offset 0; Size, what its look
// says it holds, splits a large file between two threads.
int DigestOf(int Fd, uint64_t Size, ContentDigest& D);
// The digest of Fd's bytes from From (a MiB boundary) up to To or its end.
int DigestRange(int Fd, uint64_t From, uint64_t To, ContentDigest& D);

}  // namespace platform
