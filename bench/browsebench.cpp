// BROWSE measured in process: the model, the screen drawn into the screen
// model, and the renderer's bytes for an 80 x 25 terminal, as the program
// does them between two keys.
#include "browsebench.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "areas/browse.h"
#include "platform/testhooks.h"

namespace {

long long Now(clockid_t Clock) {
  timespec T{};
  clock_gettime(Clock, &T);
  return (long long)T.tv_sec * 1000000000LL + T.tv_nsec;
}

double Median(std::vector<long long> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : double(V[V.size() / 2]);
}

// One step and the screen after it, its CPU time; the rendered bytes in Out.
template <typename Step>
long long Timed(BrowseModel& M, const BrowseLayout& L, const BrowseLook& Look, Step Do,
                std::string& Out) {
  const long long Start = Now(CLOCK_PROCESS_CPUTIME_ID);
  Do();
  KeepBarShown(M, size_t(L.ListRows));
  DrawBrowse(M, L, Look);
  Out.clear();
  platform::RenderToText(Out);
  return Now(CLOCK_PROCESS_CPUTIME_ID) - Start;
}

}  // namespace

BrowseFigures MeasureBrowse(const std::string& BoardDir, int Runs) {
  BrowseFigures F;
  if (!platform::LoadTerminalType("xterm-256color", 25, 80)) return F;
  platform::Utf8Locale = true;
  RunSettings Run;
  Run.RaPath = BoardDir;
  std::vector<long long> Open, Page, Column, Tag, Filter;
  std::string Out;
  for (int R = 0; R < std::max(1, Runs); ++R) {
    BrowseModel M;
    BrowseLook Look;
    std::string Why;
    const BrowseLayout L = LayoutFor(25, 80);
    platform::LoadTerminalType("xterm-256color", 25, 80);  // a cleared terminal
    const long long Start = Now(CLOCK_MONOTONIC);
    if (!ReadBrowseBoard(Run, M, Look, Why)) return F;
    platform::SizeScreen(L.Rows, L.Cols);
    DrawBrowse(M, L, Look);
    Out.clear();
    platform::RenderToText(Out);
    Open.push_back(Now(CLOCK_MONOTONIC) - Start);
    Page.push_back(Timed(M, L, Look, [&] { MoveBar(M, L.ListRows - 1, size_t(L.ListRows)); }, Out));
    F.PageBytes = long(Out.size());
    Column.push_back(Timed(M, L, Look, [&] { M.Set = (M.Set + 1) % 5, M.Cursor = 0; }, Out));
    Tag.push_back(Timed(M, L, Look, [&] { TagAllShown(M); }, Out));
    Filter.push_back(Timed(M, L, Look, [&] {
      SetBrowseFilter(M, {{"--where", "read_security<20"}}, false, "--where read_security<20", Why);
    }, Out));
  }
  F.Ok = true;
  F.OpenNs = Median(Open);
  F.PageNs = Median(Page);
  F.ColumnNs = Median(Column);
  F.TagAllNs = Median(Tag);
  F.FilterNs = Median(Filter);
  F.ScreenCells = 25 * 80;
  return F;
}
