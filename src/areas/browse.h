// BROWSE: the full-screen area browser. Its model (browsemodel.cpp) is data:
// the board as read, the areas shown, the tags, the pending edits and their
// counts. The screen and its keys are browsescreen.cpp and browsekeys.cpp;
// every write goes through SET's plan and update pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "areas/areas.h"

// ---- browsemodel.cpp ----------------------------------------------------------

// The sets of columns the list shows beside the area number and name, one
// at a time (Tab, Shift-Tab); the board number's only on a board that
// numbers its own areas.
struct BrowseColumnSet {
  const char* Title;
  std::vector<int> Columns;  // ListColumn numbers
};
const std::vector<BrowseColumnSet>& BrowseColumnSets(bool BoardNumbers);
// A column's short heading in the list and the width its texts take.
const char* BrowseHeading(int Column);
int BrowseWidth(int Column);

// One pending edit: the SET word it stands for (UTF-8, "read_security=20",
// "toggles=+D", "--from 12") and its assignment, narrowed to the areas it
// was made over.
struct BrowseEdit {
  std::string Word;
  SetAssignment Assignment;
};

struct BrowseModel {
  std::vector<AreaRecord> Board;      // as read: area N at N - 1
  platform::ContentDigest Digest;     // of the bytes read
  bool BoardNumbers = false;          // the board numbers its own areas
  std::vector<int> Shown;             // area numbers in the list, ascending
  std::vector<uint8_t> Tagged;        // by area number - 1
  size_t TagCount = 0;
  bool ShowUnused = false;
  AreaFilter Filter;                  // f: the selection typed (none: every area)
  std::string FilterText;             // as typed, UTF-8; empty for none
  std::vector<BrowseEdit> Edits;      // in the order made
  // Settled after every edit (CountPending): the areas the edits touch and
  // of them those whose record they change.
  uint32_t Touched = 0, WouldChange = 0;
  size_t Bar = 0, Top = 0;            // indexes into Shown
  size_t Set = 0, Cursor = 0;         // column set, column within it
  bool OnName = false;                // the cursor is on the name instead
};

// A board read anew: tags kept for areas that still exist, the edits kept
// (they are laid over the new values), the bar kept on its area when shown.
void LoadBrowseBoard(BrowseModel& M, std::vector<AreaRecord> Board,
                     const platform::ContentDigest& Digest);
// Shown again after the filter, ShowUnused or the board changed.
void RefreshShown(BrowseModel& M);
bool AreaUsed(const AreaRecord& R);
// The area under the bar, 0 when none is shown.
int BarArea(const BrowseModel& M);
// Moves the bar to the shown area nearest at or after Number; false when
// none is shown.
bool MoveBarTo(BrowseModel& M, int Number);
// The bar moved by Delta lines, kept within the list; Top follows so the
// bar stays among the Height lines shown.
void MoveBar(BrowseModel& M, long Delta, size_t Height);
void KeepBarShown(BrowseModel& M, size_t Height);
// The next shown area after the bar (wrapping) whose name matches the glob
// (any case; a pattern without * or ? matches anywhere in the name).
bool FindName(BrowseModel& M, std::string_view Cp437Pattern);
// f: the selection flags of the command line as the shell read them from
// the typed line (Text, UTF-8); none clears the filter. False with the
// reason, the old filter kept.
bool SetBrowseFilter(BrowseModel& M, const std::vector<SelectionWord>& Words, bool AltGroups,
                     const std::string& Text, std::string& Why);
// Splits a typed line into words, single and double quotes grouping;
// false when a quote is left open.
bool SplitTypedWords(std::string_view Line, std::vector<std::string>& Words);

// Tags: the area under the bar toggled; every shown area tagged; none;
// the shown areas inverted.
void ToggleTag(BrowseModel& M);
void TagAllShown(BrowseModel& M);
void UntagAll(BrowseModel& M);
void InvertTags(BrowseModel& M);
// The areas an edit goes to: the tagged ones, else the one under the bar.
std::vector<int> EditTargets(const BrowseModel& M);

// The record of area Number with the pending edits laid over it.
AreaRecord PendingRecord(const BrowseModel& M, int Number);
// The values the targets hold in a column, "10 (12 areas), 20 (3 areas)"
// (the commonest first, at most Max of them, "..." after), or the value
// alone for one area; UTF-8.
std::string ValuesHeld(const BrowseModel& M, const std::vector<int>& Targets, int Column,
                       size_t Max = 4);
// A value typed in the editor of a column (code page 437) as the SET word
// it stands for: "20" in read_security gives "read_security=20", "+=5" gives
// "read_security+=5", "+D" in toggles gives "toggles=+D".
std::string EditWord(int Column, std::string_view Typed);
// Adds an edit over Targets: Word read as SET reads it (UTF-8). A relative
// change that would take an area out of its range is refused. False with
// the reason, nothing added.
bool AddEdit(BrowseModel& M, const std::string& Word, const std::vector<int>& Targets,
             std::string& Why);
// c: every setting of area From copied to Targets, as SET --from does;
// an unused area is refused.
bool AddCopyEdit(BrowseModel& M, int From, const std::vector<int>& Targets, std::string& Why);
void DiscardEdits(BrowseModel& M);
void CountPending(BrowseModel& M);
// "3 edits pending: 37 areas would change, 3 already hold the values"
std::string PendingLine(const BrowseModel& M);
// Each pending change of area Number as "read_security 10 -> 20", UTF-8.
std::vector<std::string> PendingChanges(const BrowseModel& M, int Number);
// The plan of the pending edits, as SET builds it: one narrowed
// assignment each, the filter the areas they touch (--areas), the log's
// words those of the equivalent SET command when every edit has the same
// areas. The plan points into Filter, which the caller keeps.
void MakeBrowsePlan(const BrowseModel& M, SetPlan& Plan, AreaFilter& Filter);
// "3,5,7-9": area numbers, ascending, as --areas takes them.
std::string AreaSpansText(const std::vector<AreaSpan>& Spans);
std::vector<AreaSpan> SpansOf(const std::vector<int>& Ascending);

// ---- browsehelp.cpp -----------------------------------------------------------

// F1 in a column's editor: what RA does with the field, its range or
// choices, and the SET form of the command line; lines of UTF-8.
std::vector<std::string> ColumnHelp(int Column);
// F1 in the list: every key.
const std::vector<std::string>& BrowseKeysHelp();

// ---- browsescreen.cpp ---------------------------------------------------------

// The rows of the screen: the header, the headings, the list, two rows of
// the pending changes of the area under the bar, the status row (the
// pending count, an editor or a question), the message row and the keys.
struct BrowseLayout {
  int Rows = 25, Cols = 80;
  int ListTop = 3, ListRows = 18;
  int PaneRow = 21, StatusRow = 23, MessageRow = 24, KeysRow = 25;
};
BrowseLayout LayoutFor(int Rows, int Cols);
// The columns of the current set that fit beside the number and the name
// (from First on, so the cursor's column is among them) and the name's width.
struct FittedColumns {
  std::vector<int> Columns;
  size_t First = 0;
  int NameWidth = 12;
};
FittedColumns FitColumns(const BrowseModel& M, int Cols);
// What the screen shows besides the model.
struct BrowseLook {
  std::string Dir;            // UTF-8
  bool Writable = true;
  std::string ReadOnlyWhy;    // UTF-8
  std::string Status;         // code page 437; empty: the pending count
  int StatusCursor = 0;       // the cursor's column on the status row; 0 hides it
  std::string Message;        // UTF-8
  std::vector<std::string> Overlay;  // UTF-8 lines over the list (help, history)
  size_t OverlayBar = size_t(-1);    // the overlay's line under a bar
  std::string OverlayTitle;
};
void DrawBrowse(const BrowseModel& M, const BrowseLayout& L, const BrowseLook& Look);

// ---- browsekeys.cpp -----------------------------------------------------------

// The board of Run read into the model (edits and tags kept), with whether
// it can be written and why not; false with the reason when it cannot be
// read at all.
bool ReadBrowseBoard(const RunSettings& Run, BrowseModel& M, BrowseLook& Look, std::string& Why);
// The shell's reading of a typed selection: the words (SplitTypedWords) to
// selection flags, as on the command line; false with the reason.
using SelectionReader = bool (*)(const std::vector<std::string>& Words,
                                 std::vector<SelectionWord>& Out, bool& AltGroups,
                                 std::string& Why);
// BROWSE: the browser over the board of Run, the selection flags of Run
// as its first filter. Needs a terminal (the caller has checked).
void BrowseAreas(RunSettings& Run, SelectionReader ReadSelection);
