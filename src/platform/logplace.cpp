// Where the audit log is, on every system: karvelox.log beside the board,
// or the user's own path (KARVELOX_LOG), which may never lie inside the
// history folder, where it would be taken for a version or damage one.
// Opening either is the system's (logfile.cpp, windows/logfile.cpp).
#include "platform/filecalls.h"
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

const char* const LogName = "karvelox.log";

namespace {

// True when Path's folder is the board's history folder.
bool InsideHistory(const BoardFiles& B, const std::string& Path) {
  FileLook Parent, History;
  return LookAtParent(Path, Parent) == ErrNone &&
         LookAt(BoardFolder(B), HistoryName, History) == ErrNone &&
         History.Kind == FileKind::Directory && SameFile(Parent, History);
}

}  // namespace

int OpenBoardLog(const BoardFiles& B, const std::string& Setting, int& Fd, std::string& Path,
                 std::string& Why) {
  Fd = -1;
  Why.clear();
  if (Setting.empty()) {
    Path = Join(B.Dir, LogName);
    const int E = OpenLogBeside(B, Fd, Why);
    if (E && Why.empty()) Why = LastStreamError();
    return E;
  }
  Path = Setting;
  if (InsideHistory(B, Setting)) {
    Why = "it is inside " + Join(B.Dir, HistoryName) + ", which keeps the board's versions";
    return ErrAccessDenied;
  }
  return OpenLogAt(B, Setting, Fd, Why);
}

}  // namespace platform
