// BROWSE's figures for the benchmark, measured in this process over the
// board in a folder: opening to the first full screen (wall time), the CPU
// time of PgDn, a column switch, tagging every area and a filter (each
// drawn and rendered), and the bytes a PgDn sends against one screen.
#pragma once

#include <string>

struct BrowseFigures {
  bool Ok = false;
  double OpenNs = 0, PageNs = 0, ColumnNs = 0, TagAllNs = 0, FilterNs = 0;
  long PageBytes = 0, ScreenCells = 0;
};

BrowseFigures MeasureBrowse(const std::string& BoardDir, int Runs);
