// The history folder karvelox.history beside the board, on every system:
// each replaced file kept as a version (a hard link to messages.old, or a
// flushed copy where links are refused), the oldest dropped beyond the
// limits, the versions listed and read back. The folder is opened relative
// to the board folder, never through a link and only when a user the
// board trusts owns it; a version another user put there is neither
// listed, counted, dropped nor put back.
#include <algorithm>

#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr const char* CopyStem = ".karvelox-version-";

int Failed(int E, std::string& Why, const std::string& What) {
  Why = What + ": " + LastCauseText();
  return E;
}

// A copy in the making: the name a run gives it, or the fixed one of
// earlier versions of the program.
bool IsCopyName(const std::string& Name) {
  return Name == HistoryCopyName || (Name.starts_with(CopyStem) && Name.ends_with(".tmp"));
}

// What the folder holds: the versions (regular files of trusted owners,
// oldest first), the highest sequence number among them, the version
// names that hold a link or another file that is no regular file or
// folder, and the copies in the making a stopped run left.
struct FolderContents {
  std::vector<HistoryVersion> Versions;
  decltype(HistoryVersion::Sequence) LastSequence = 0;
  std::vector<std::string> Stale, Copies;
};

int ReadVersions(const BoardFiles& B, const Folder& F, FolderContents& Out, std::string& Why) {
  Out = FolderContents{};
  std::vector<std::string> Names;
  if (int E = ListFolder(F, Names)) return Failed(E, Why, "cannot read the folder");
  for (const std::string& Name : Names) {
    HistoryVersion V;
    if (!ParseVersionName(Name, V)) {
      if (IsCopyName(Name)) Out.Copies.push_back(Name);
      continue;
    }
    FileLook L;
    if (int E = LookAt(F, Name, L)) return Failed(E, Why, "cannot look at " + Name);
    if (L.Kind == FileKind::Missing || L.Kind == FileKind::Directory) continue;  // dropped meanwhile; a folder is left as it is
    if (L.Kind != FileKind::Regular) {
      Out.Stale.push_back(Name);
      continue;
    }
    if (!OwnerTrusted(L, B)) continue;  // another user's: not ours to count or use
    Out.LastSequence = std::max(Out.LastSequence, V.Sequence);
    V.Size = L.Size;
    Out.Versions.push_back(V);
  }
  std::sort(Out.Versions.begin(), Out.Versions.end(),
            [](const HistoryVersion& X, const HistoryVersion& Y) {
              return X.Sequence != Y.Sequence ? X.Sequence < Y.Sequence : X.Name < Y.Name;
            });
  return ErrNone;
}

// The folder, opened, never through a link, and only when this user, the
// owner of MESSAGES.RA or that of the board directory owns it: in a shared
// directory another user could have put it there to be written into, or to
// hand UNDO N a board of theirs. Made first when missing and Make, with the
// board's permission classes (read and write as MESSAGES.RA has them,
// search where it reads) and its owner where permitted.
int OpenFolder(const BoardFiles& B, bool Make, Folder& F, std::string& Why, bool* Made = nullptr) {
  const Folder D = BoardFolder(B);
  int E = OpenFolderIn(D, HistoryName, F);
  if (E && LastCause() == Cause::Missing && Make) {
    uint32_t Mode = B.AreaMode & 0666;
    Mode |= (Mode & 0444) >> 2;
    if ((E = MakeFolderIn(D, HistoryName, Mode)) == ErrNone) {
      if ((E = OpenFolderIn(D, HistoryName, F))) return Failed(E, Why, "cannot open it");
      if (Made) *Made = true;
      FileLook Area;
      if (LookAt(D, B.AreaName, Area) == ErrNone && Area.Kind == FileKind::Regular) {
        Area.Mode = Mode;
        if ((E = CarryLook(F.Fd, Area, D, B.AreaName))) {
          Failed(E, Why, "cannot set its permissions");
          CloseFolder(F);
          return E;
        }
      }
      return ErrNone;
    }
    if (LastCause() != Cause::Exists) return Failed(E, Why, "cannot make it");
    E = OpenFolderIn(D, HistoryName, F);  // another's, made meanwhile
  }
  if (E) {
    if (LastCause() == Cause::Missing) return ErrFileNotFound;
    if (LastCause() != Cause::NotFolder) return Failed(E, Why, "cannot open it");
    Why = "it is a link or no folder; it is never followed";
    return ErrAccessDenied;
  }
  FileLook L;
  if ((E = LookAtFolder(F, L))) {
    Failed(E, Why, "cannot look at it");
    CloseFolder(F);
    return E;
  }
  if (!OwnerTrusted(L, B)) {
    Why = "it belongs to " + OwnerText(L) + ", neither to you nor to the owner of " + B.AreaPath +
          " or of " + B.Dir + "; it is never used";
    CloseFolder(F);
    return ErrAccessDenied;
  }
  return ErrNone;
}

// The oldest versions go while more than MaxVersions or MaxBytes are kept
// (with those still to come). Where an open file may lose its name, each
// is held open across its removal and let go aside: the file system frees
// it while the run goes on.
int Prune(const Folder& F, const std::vector<HistoryVersion>& All, const VersionsToCome& Coming,
          uint32_t MaxVersions, uint64_t MaxBytes, std::string& Why) {
  const size_t Drop = OldestToDrop(All, Coming, MaxVersions, MaxBytes);
  std::vector<int> Held;
  int E = ErrNone;
  for (size_t I = 0; I < Drop && !E; ++I) {
    int Fd = -1;
    if (OpenFilesMayBeReplaced && OpenIn(F, All[I].Name, Access::Read, Fd) == ErrNone)
      Held.push_back(Fd);
    if ((E = RemoveIn(F, All[I].Name))) Failed(E, Why, "cannot drop " + All[I].Name);
  }
  ReleaseAside(Held);
  return E;
}

// What stopped runs and other programs left: copies in the making, and
// links or other files under a version's name, whose names go (never
// followed); Note names the latter.
int ClearLeftovers(const Folder& F, const FolderContents& C, std::string& Note, std::string& Why) {
  for (const std::string& Name : C.Copies)
    if (int E = RemoveIn(F, Name)) return Failed(E, Why, "cannot clear " + Name);
  for (const std::string& Name : C.Stale) {
    if (int E = RemoveIn(F, Name))
      return Failed(E, Why, Name + " is a link or no regular file and cannot be removed");
    Note += (Note.empty() ? "" : ", ") + Name;
  }
  if (!Note.empty())
    Note += C.Stale.size() == 1
                ? " held a link or no regular file; the name was removed, never followed"
                : " held links or no regular files; the names were removed, never followed";
  return ErrNone;
}

// messages.old kept as the version V: a second hard link, or a flushed
// copy where the file system refuses one (made under a name nobody can
// guess, then renamed); its size into V.
int KeepAs(const BoardFiles& B, const Folder& F, HistoryVersion& V, std::string& Why) {
  const Folder D = BoardFolder(B);
  if (int E = LinkIn(D, B.BackupName, F, V.Name)) {
    if (LastCause() != Cause::NoLinks) return Failed(E, Why, "cannot link " + B.BackupPath);
    const std::string Copy = UnguessableName(CopyStem);
    if ((E = CopyFlushed(D, B.BackupName, F, Copy))) return Failed(E, Why, "cannot copy " + B.BackupPath);
    if ((E = RenameIn(F, Copy, F, V.Name))) {
      Failed(E, Why, "cannot name the copy");
      RemoveIn(F, Copy);
      return E;
    }
  }
  FileLook L;
  if (int E = LookAt(F, V.Name, L)) return Failed(E, Why, "cannot look at " + V.Name);
  V.Size = L.Size;
  return ErrNone;
}

}  // namespace

int KeepHistoryVersion(const BoardFiles& B, const std::string& Time, uint32_t MaxVersions,
                       uint64_t MaxBytes, std::string& Note, std::string& Why) {
  Folder F;
  bool Made = false;
  if (int E = OpenFolder(B, true, F, Why, &Made)) return E;
  FolderContents C;
  int E = ReadVersions(B, F, C, Why);
  if (!E) E = ClearLeftovers(F, C, Note, Why);
  HistoryVersion V = NextVersion(C.LastSequence, Time);
  if (!E) E = KeepAs(B, F, V, Why);
  if (!E) {
    C.Versions.push_back(V);
    E = Prune(F, C.Versions, VersionsToCome{}, MaxVersions, MaxBytes, Why);
  }
  if (!E && (E = FlushFolder(F))) Failed(E, Why, "cannot flush it");
  // a new folder's own name stands only once the board directory is flushed
  if (!E && Made && (E = FlushFolder(BoardFolder(B)))) Failed(E, Why, "cannot flush " + B.Dir);
  CloseFolder(F);
  return E;
}

int MakeRoomForVersion(const BoardFiles& B, uint32_t MaxVersions, uint64_t MaxBytes,
                       std::string& Why) {
  // The run will be refused: nothing goes. (The look only: the bytes are
  // compared just before the rename; an edit only they show costs at most
  // the oldest versions, which the next change would drop anyway.)
  if (AreaLookUnchanged(B) != ErrNone) return ErrNone;
  Folder F;
  std::string Unused;  // KeepHistoryVersion meets the same again and says it
  if (OpenFolder(B, false, F, Unused) != ErrNone) return ErrNone;
  FolderContents C;
  int E = ErrNone;
  if (ReadVersions(B, F, C, Unused) == ErrNone)
    E = Prune(F, C.Versions, VersionsToCome{1, B.AreaSize}, MaxVersions, MaxBytes, Why);
  CloseFolder(F);
  return E;
}

int ListHistory(const BoardFiles& B, std::vector<HistoryVersion>& Out, std::string& Why) {
  Out.clear();
  Folder F;
  int E = OpenFolder(B, false, F, Why);
  if (E == ErrFileNotFound) return ErrNone;
  if (E) return E;
  FolderContents C;
  E = ReadVersions(B, F, C, Why);
  CloseFolder(F);
  Out.assign(C.Versions.rbegin(), C.Versions.rend());
  return E;
}

int OpenHistoryFile(const BoardFiles& B, const std::string& Name, int& Fd) {
  Fd = -1;
  Folder F;
  std::string Why;
  if (int E = OpenFolder(B, false, F, Why)) return E;
  int E = OpenIn(F, Name, Access::Read, Fd);
  CloseFolder(F);
  FileLook L;
  if (!E) E = LookAtOpen(Fd, L);
  // only a whole board of a trusted owner: a name that now holds another
  // user's file or a cut one is refused
  if (!E && (!OwnerTrusted(L, B) || L.Size % RecordSize != 0 || L.Size > BoardSizeMax))
    E = ErrAccessDenied;
  if (E && Fd >= 0) CloseFile(Fd);
  return E;
}

int CopyFileToTemp(BoardFiles& B, int From) {
  if (B.TempFd < 0) return ErrFileNotOpen;
  return CopyAll(From, B.TempFd);
}

}  // namespace platform
