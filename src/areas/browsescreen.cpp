// The browser's screen, drawn from the model into the screen model's cells:
// every row is put whole (cut or padded), so the renderer sends only the
// cells that differ from what the terminal shows.
#include <algorithm>

#include "areas/browse.h"
#include "console/console.h"

namespace {

// Colours as menu mode's: titles yellow on blue, the bar white on red
// (reverse video without colour), the rest on black.
const uint8_t TitleColours = Colours(14, 1);
const uint8_t HeadingColours = Colours(15, 1);
const uint8_t RowColours = Colours(7, 0);
const uint8_t TaggedColours = Colours(14, 0);
const uint8_t BarColours = Colours(15, 4);
// Only the foreground half of this is used; changed cells keep the background of their row, so the
// bar stays unbroken.
const uint8_t ChangedColours = Colours(10, 0);
const uint8_t PaneColours = Colours(11, 0);
const uint8_t StatusColours = Colours(15, 0);
const uint8_t MessageColours = Colours(14, 0);
const uint8_t KeysColours = Colours(0, 3);

constexpr int MarkWidth = 2;    // tag and pending marks
constexpr int NumberWidth = 5;
// Space held back for the name when FitColumns decides how many columns fit.
constexpr int NameMin = 12;

std::string Cp437(std::string_view Utf8) { return platform::Utf8ToCp437(Utf8); }

// Text right-aligned in Width.
std::string PadLeft(std::string Text, size_t Width) {
  // Longer text is returned whole; cutting it is left to PutField.
  if (Text.size() < Width) Text.insert(0, Width - Text.size(), ' ');
  return Text;
}

// Each column costs one blank more than its width: the security set takes 4 + 6 + 6 + 6 = 22
// cells.
int ColumnsWidth(const std::vector<int>& Columns, size_t First, size_t Count) {
  int W = 0;
  for (size_t I = First; I < First + Count && I < Columns.size(); ++I)
    W += BrowseWidth(Columns[I]) + 1;
  return W;
}

// The folder, the counts, the filter and whether the board can be
// written; the column set's name at the right end.
void DrawHeader(const BrowseModel& M, const BrowseLayout& L, const BrowseLook& Look) {
  const auto& Sets = BrowseColumnSets(M.BoardNumbers);
  const std::string Tab = " [" + std::string(Sets[M.Set].Title) + " " +
                          std::to_string(M.Set + 1) + "/" + std::to_string(Sets.size()) + "] ";
  std::string Line = " " + std::to_string(M.Shown.size()) + " of " +
                     std::to_string(M.Board.size()) + " areas shown, " +
                     std::to_string(M.TagCount) + " tagged  " +
                     (Look.Writable ? "writable" : "read only: " + Look.ReadOnlyWhy) + "  " +
                     Look.Dir;
  if (!M.FilterText.empty()) Line += "  filter: " + M.FilterText;
  // The set's name gets its room first, so a long folder or filter is cut before it instead of
  // pushing it off the row.
  const int Left = L.Cols - int(Tab.size());
  PutField(1, 1, Cp437(Line), Left, TitleColours);
  PutField(Left + 1, 1, Tab, int(Tab.size()), TitleColours);
}

// Numbers stand to the right of their column, texts to the left.
bool RightAligned(int Column) {
  // Tested before the range check, because the board number is no entry of AreaFields.
  if (Column == ColumnBoardNumber) return true;
  if (Column < 1 || Column > FieldCount) return false;
  const FieldForm Form = AreaFields[Column - 1].Form;
  return Form == FormByte || Form == FormWord;
}

std::string Aligned(std::string Text, int Column) {
  return RightAligned(Column) ? PadLeft(std::move(Text), size_t(BrowseWidth(Column))) : Text;
}

void DrawHeadings(const BrowseLayout& L, const FittedColumns& F) {
  // The two marks, the number and a blank make 8 cells here and in DrawArea's Lead; the two must
  // change together or the headings no longer stand over their columns.
  std::string Line(size_t(MarkWidth), ' ');
  Line += " Area ";  // NumberWidth and a blank
  std::string Name = "Name";
  Name.resize(size_t(F.NameWidth), ' ');
  Line += Name + " ";
  for (int C : F.Columns) {
    std::string H = Aligned(BrowseHeading(C), C);
    // Cuts or fills the heading to the column's exact width, which keeps the ones after it in
    // place.
    H.resize(size_t(BrowseWidth(C)), ' ');
    Line += H + " ";
  }
  PutField(1, 2, Line, L.Cols, HeadingColours);
}

void DrawArea(const BrowseModel& M, const BrowseLayout& L, const FittedColumns& F, int Row,
              size_t Index) {
  const int Number = M.Shown[Index];
  const AreaRecord& Old = M.Board[size_t(Number - 1)];
  // The row shows the values as they would be after the edits; the old record serves only to find
  // what changed.
  const AreaRecord New = PendingRecord(M, Number);
  const bool Bar = Index == M.Bar, Tagged = M.Tagged[size_t(Number - 1)] != 0;
  const bool Pending = !std::equal(std::begin(Old.Bytes), std::end(Old.Bytes), New.Bytes);
  // The bar's colour wins over the tag's, but the star in Lead still shows that the area is
  // tagged.
  const uint8_t Base = Bar ? BarColours : Tagged ? TaggedColours : RowColours;
  std::string Lead;
  Lead += Tagged ? '*' : ' ';
  Lead += Pending ? '!' : ' ';
  Lead += PadLeft(std::to_string(Number), NumberWidth) + " ";
  PutField(1, Row, Lead, int(Lead.size()), Base);
  int Col = int(Lead.size()) + 1;
  const std::string Name(ShownAreaName(New));
  const bool NameChanged = AreaNameView(New) != AreaNameView(Old);
  // Joins the row's background with the changed foreground: on the bar that is foreground 10 over
  // background 4.
  uint8_t NameAttr = NameChanged ? uint8_t((Base & 0xF0) | (ChangedColours & 0x0F)) : Base;
  if (Bar && M.OnName) NameAttr = Colours(0, 7);
  PutField(Col, Row, Name.substr(0, size_t(F.NameWidth)), F.NameWidth, NameAttr);
  // The blank between cells is put in the row's colour, so a highlight ends with its cell.
  PutField(Col + F.NameWidth, Row, " ", 1, Base);
  Col += F.NameWidth + 1;
  const auto& Set = BrowseColumnSets(M.BoardNumbers)[M.Set].Columns;
  for (size_t I = 0; I < F.Columns.size(); ++I) {
    const int C = F.Columns[I];
    const std::string Now = ListColumnText(Number, New, C);
    const bool Changed = Now != ListColumnText(Number, Old, C);
    uint8_t Attr = Changed ? uint8_t((Base & 0xF0) | (ChangedColours & 0x0F)) : Base;
    // F.Columns holds only the part of the set that fits, while the cursor counts through the
    // whole set, hence F.First. In a set scrolled by one, the cursor at 2 is the second column
    // drawn.
    if (Bar && !M.OnName && F.First + I == M.Cursor && M.Cursor < Set.size()) Attr = Colours(0, 7);
    PutField(Col, Row, Aligned(Now, C), BrowseWidth(C), Attr);
    PutField(Col + BrowseWidth(C), Row, " ", 1, Base);
    Col += BrowseWidth(C) + 1;
  }
  // Fills the rest of the row to wipe what stood there, unless the columns already reach the right
  // edge.
  if (Col <= L.Cols) PutField(Col, Row, "", L.Cols - Col + 1, Base);
}

void DrawList(const BrowseModel& M, const BrowseLayout& L, const FittedColumns& F) {
  // Rows past the last area are put too, as blanks, or the areas of a longer list would remain on
  // the screen.
  for (int I = 0; I < L.ListRows; ++I) {
    const size_t Index = M.Top + size_t(I);
    if (Index < M.Shown.size())
      DrawArea(M, L, F, L.ListTop + I, Index);
    else
      PutField(1, L.ListTop + I, I == 0 && M.Shown.empty() ? "  no area is shown" : "", L.Cols,
               RowColours);
  }
}

void DrawOverlay(const BrowseLayout& L, const BrowseLook& Look) {
  PutField(1, L.ListTop, Cp437(" " + Look.OverlayTitle), L.Cols, HeadingColours);
  // The title takes the first of the list's rows.
  const size_t Rows = size_t(L.ListRows - 1);
  const size_t Bar = Look.OverlayBar;
  // Scrolls only when the bar is below the last row: with 10 rows and the bar at 12, Top is 3 and
  // the bar is on the bottom row. An OverlayBar of size_t(-1) means no bar, and no line then
  // matches it.
  const size_t Top = Bar != size_t(-1) && Bar >= Rows ? Bar - Rows + 1 : 0;
  for (size_t I = 0; I < Rows; ++I) {
    const size_t K = Top + I;
    const std::string Line = K < Look.Overlay.size() ? Cp437(" " + Look.Overlay[K]) : "";
    PutField(1, L.ListTop + 1 + int(I), Line, L.Cols, K == Bar ? BarColours : RowColours);
  }
}

// The pending changes of the area under the bar, over two rows.
void DrawPane(const BrowseModel& M, const BrowseLayout& L) {
  const int Number = BarArea(M);
  std::string Text;
  if (Number > 0) {
    const std::vector<std::string> Changes = PendingChanges(M, Number);
    // Names the area as read; a pending new name appears among the changes.
    Text = "Area " + std::to_string(Number) + " " + platform::Cp437ToUtf8Text(AreaNameView(M.Board[size_t(Number - 1)]));
    if (Changes.empty()) Text += ": no pending change";
    for (size_t I = 0; I < Changes.size(); ++I) Text += (I ? ", " : ": ") + Changes[I];
  }
  // Converted before it is split, since CP437 has one byte for each cell, whereas a cut through
  // UTF-8 could fall inside a character.
  const std::string Line = Cp437(Text);
  const size_t W = size_t(L.Cols);
  PutField(1, L.PaneRow, Line.substr(0, std::min(Line.size(), W)), L.Cols, PaneColours);
  // Put even when empty, to clear the second row of a longer text; what exceeds two rows is cut.
  PutField(1, L.PaneRow + 1, Line.size() > W ? Line.substr(W) : std::string(), L.Cols,
           PaneColours);
}

}  // namespace

// Rows are counted from the bottom up and the list gets the remainder. With 24 rows the keys are
// on 24, the message on 23, the status on 22, the pane on 20 and 21, and the list has 17 rows from
// row 3.
BrowseLayout LayoutFor(int Rows, int Cols) {
  BrowseLayout L;
  // A smaller terminal is laid out as 24 by 80, which keeps the row and width sums below positive.
  L.Rows = std::max(Rows, 24);
  L.Cols = std::max(Cols, 80);
  L.ListTop = 3;
  L.KeysRow = L.Rows;
  L.MessageRow = L.Rows - 1;
  L.StatusRow = L.Rows - 2;
  L.PaneRow = L.Rows - 4;
  L.ListRows = L.PaneRow - L.ListTop;
  return L;
}

FittedColumns FitColumns(const BrowseModel& M, int Cols) {
  FittedColumns F;
  const std::vector<int>& Set = BrowseColumnSets(M.BoardNumbers)[M.Set].Columns;
  // What is left for columns beside the narrowest name: 80 - 2 - 5 - 1 - 12 - 1 = 59. One flags
  // column with its blank takes 36, so only one fits at that width. The cursor's column is taken
  // even if it does not fit.
  const int Room = Cols - MarkWidth - NumberWidth - 1 - NameMin - 1;
  // From the cursor's column back, as many as fit; then forward again.
  size_t First = std::min(M.Cursor, Set.size() - 1), Count = 1;
  while (First > 0 && ColumnsWidth(Set, First - 1, Count + 1) <= Room) --First, ++Count;
  while (First + Count < Set.size() && ColumnsWidth(Set, First, Count + 1) <= Room) ++Count;
  F.First = First;
  F.Columns.assign(Set.begin() + std::ptrdiff_t(First), Set.begin() + std::ptrdiff_t(First + Count));
  // The name gets the cells the columns leave over: with one flags column on 80 cells that is 80 -
  // 9 - 36 = 35, held between NameMin and NameMax.
  F.NameWidth = std::clamp(Cols - MarkWidth - NumberWidth - 1 - 1 - ColumnsWidth(Set, First, Count),
                           NameMin, NameMax);
  return F;
}

void DrawBrowse(const BrowseModel& M, const BrowseLayout& L, const BrowseLook& Look) {
  // Fitted once for each drawing and shared by headings and rows, so that they line up.
  const FittedColumns F = FitColumns(M, L.Cols);
  DrawHeader(M, L, Look);
  DrawHeadings(L, F);
  if (Look.Overlay.empty() && Look.OverlayTitle.empty())
    DrawList(M, L, F);
  else
    DrawOverlay(L, Look);
  DrawPane(M, L);
  // A status from the caller goes before the summary of edits and is put as it stands, without the
  // conversion the message gets.
  const std::string Status = Look.Status.empty() && !M.Edits.empty() ? Cp437(PendingLine(M))
                                                                      : Look.Status;
  PutField(1, L.StatusRow, Status, L.Cols, StatusColours);
  PutField(1, L.MessageRow, Cp437(Look.Message), L.Cols, MessageColours);
  PutField(1, L.KeysRow,
           " F1 keys  Tab cols  Space tag  Enter edit  f filter  w write  u undo  Esc quit",
           L.Cols, KeysColours);
  // The cursor: in an editor on the status row, else hidden.
  platform::SetWindow(1, 1, L.Cols, L.Rows);
  if (Look.StatusCursor > 0) {
    // Kept within the row when the text being edited is longer than the screen is wide.
    platform::MoveCursor(std::min(Look.StatusCursor, L.Cols), L.StatusRow);
    platform::SetCursorType(6, 7);
  } else {
    platform::MoveCursor(1, L.StatusRow);
    platform::SetCursorType(32, 0);
  }
}
