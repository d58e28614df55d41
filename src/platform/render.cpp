// The renderer: what the terminal shows, kept beside the screen model, and
// the bytes that bring it up to date: only the cells that differ, in the
// fewest changes of rendition (pen), each byte as the terminal can show it
// (glyph), then the cursor. It only builds bytes; the tty sends them.
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

namespace {

// PC colour number to ANSI: PC 1 is blue, ANSI 1 red.
constexpr int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Line-drawing letter of the VT100 set for code page 437 bytes 179 to 218;
// double and mixed lines are drawn single.
constexpr char FrameLetters[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(sizeof FrameLetters == 218 - 179 + 2);

enum class CursorLook { Unknown, Hidden, Block, Underline };

// A cell's rendition as the terminal sees it; -1 is the terminal's default.
struct Pen {
  int Fg, Bg;
  bool Bold, Blink, Rev;
};
constexpr Pen DefaultPen = {-1, -1, false, false, false};

// What the renderer knows of the terminal's state.
struct Terminal {
  int Rows, Cols;               // size at the last render
  Screen Shown;                 // what the terminal shows, at the model's size
  Pen Current;                  // rendition the terminal is in
  bool PenKnown, AcsOn;
  int CurCol, CurRow;           // terminal cursor, 0-based; -1 unknown
  CursorLook Look;
};
Terminal Tty;

// ---- pen --------------------------------------------------------------------

Pen PenOf(uint8_t Attr) {
  Pen P = DefaultPen;
  const int Fg = Attr & 15, Bg = (Attr >> 4) & 7;
  P.Blink = (Attr & 0x80) != 0;
  if (!UseColour) {
    P.Rev = Bg == 4;  // the highlight bars
    return P;
  }
  P.Fg = PcToAnsi[Fg & 7];
  P.Bg = PcToAnsi[Bg];
  if (Fg & 8) {
    if (TermCaps.Colours >= 16)
      P.Fg += 8;
    else
      P.Bold = true;
  }
  return P;
}

bool SamePen(const Pen& A, const Pen& B) {
  return A.Fg == B.Fg && A.Bg == B.Bg && A.Bold == B.Bold && A.Blink == B.Blink && A.Rev == B.Rev;
}

void SetAcs(std::string& Out, bool On) {
  if (On == Tty.AcsOn) return;
  AppendCap(Out, On ? CapSmacs : CapRmacs);
  Tty.AcsOn = On;
}

// Switches the terminal to a rendition, sending only what changes. An
// attribute can only be turned off by sgr0, which resets all of them.
void SetPen(std::string& Out, const Pen& P) {
  Pen& C = Tty.Current;
  if (Tty.PenKnown && SamePen(C, P)) return;
  if (!Tty.PenKnown || (C.Bold && !P.Bold) || (C.Blink && !P.Blink) || (C.Rev && !P.Rev) ||
      (C.Fg >= 0 && P.Fg < 0) || (C.Bg >= 0 && P.Bg < 0)) {
    SetAcs(Out, false);  // sgr0 may or may not leave the line-drawing set
    AppendCap(Out, CapSgr0);
    C = DefaultPen;
    Tty.PenKnown = true;
  }
  if (P.Bold && !C.Bold) AppendCap(Out, CapBold);
  if (P.Blink && !C.Blink) AppendCap(Out, CapBlink);
  if (P.Rev && !C.Rev) AppendCap(Out, CapRev);
  if (P.Fg >= 0 && P.Fg != C.Fg) AppendCapParam(Out, CapSetaf, P.Fg);
  if (P.Bg >= 0 && P.Bg != C.Bg) AppendCapParam(Out, CapSetab, P.Bg);
  C = P;
}

// ---- glyph ------------------------------------------------------------------

char AsciiForLetter(char Letter) {
  switch (Letter) {
    case 'x': return '|';
    case 'q': return '-';
    case 'a': return '#';
    default: return '+';
  }
}

// The glyph of a code page 437 byte: Unicode in a UTF-8 locale, else ASCII
// with the terminal's line drawing for frames and shades.
void AppendGlyph(std::string& Out, uint8_t Ch) {
  if (Utf8Locale) {
    Out += Cp437ToUtf8[Ch];
    return;
  }
  char Letter = 0;
  if (Ch >= 179 && Ch <= 218) Letter = FrameLetters[Ch - 179];
  if (Ch >= 176 && Ch <= 178) Letter = 'a';
  if (Letter && TermCaps.LineDrawing[uint8_t(Letter)]) {
    SetAcs(Out, true);
    Out += TermCaps.LineDrawing[uint8_t(Letter)];
    return;
  }
  SetAcs(Out, false);
  if (Letter)
    Out += AsciiForLetter(Letter);
  else if (Ch == 0)
    Out += ' ';
  else
    Out += (Ch >= 32 && Ch < 127) ? char(Ch) : '?';
}

// ---- difference -------------------------------------------------------------

// Also takes the model's size: a change of it later redraws in full.
void BlankShown() {
  for (auto& Row : Tty.Shown.Cells)
    for (Cell& C : Row) C = Cell{' ', 0x07};
  Tty.Shown.Rows = TheScreen.Rows;
  Tty.Shown.Cols = TheScreen.Cols;
  Tty.CurCol = Tty.CurRow = -1;
}

void MoveTo(std::string& Out, int Col, int Row) {
  if (Col == Tty.CurCol && Row == Tty.CurRow) return;
  AppendCapParam(Out, CapCup, Row, Col);
  Tty.CurCol = Col;
  Tty.CurRow = Row;
}

// A 24-row terminal shows rows 2 to 25 of a 25-row screen; any other
// screen starts top left, cut to the terminal.
int RowOffset() { return Tty.Rows == 24 && Tty.Shown.Rows == 25 ? 1 : 0; }

int ShownRows() {
  const int Rows = Tty.Shown.Rows - RowOffset();
  return Tty.Rows < Rows ? Tty.Rows : Rows;
}

int ShownCols() { return Tty.Cols < Tty.Shown.Cols ? Tty.Cols : Tty.Shown.Cols; }

void SendCell(std::string& Out, int Col, int Row) {
  const int TermCol = Col - 1, TermRow = Row - 1 - RowOffset();
  // Without xenl the last cell of the last row would scroll the terminal.
  if (TermCaps.AutoMargin && !TermCaps.EatNewline && TermCol == Tty.Cols - 1 &&
      TermRow == Tty.Rows - 1)
    return;
  const Cell& Want = CellAt(TheScreen, Col, Row);
  MoveTo(Out, TermCol, TermRow);
  SetPen(Out, PenOf(Want.Attr));
  AppendGlyph(Out, Want.Ch);
  CellAt(Tty.Shown, Col, Row) = Want;
  // at the right margin the terminal's cursor position is uncertain
  Tty.CurCol = TermCol + 1 < Tty.Cols ? TermCol + 1 : -1;
}

void SendCells(std::string& Out) {
  const int Rows = ShownRows(), Cols = ShownCols();
  for (int TermRow = 0; TermRow < Rows; ++TermRow) {
    const int Row = TermRow + 1 + RowOffset();
    for (int Col = 1; Col <= Cols; ++Col) {
      const Cell& Want = CellAt(TheScreen, Col, Row);
      const Cell& Have = CellAt(Tty.Shown, Col, Row);
      if (Want.Ch != Have.Ch || !SamePen(PenOf(Want.Attr), PenOf(Have.Attr)))
        SendCell(Out, Col, Row);
    }
  }
}

// ---- cursor -----------------------------------------------------------------

int Clamp(int V, int Lo, int Hi) { return V < Lo ? Lo : V > Hi ? Hi : V; }

// The screen cursor in terminal coordinates, 0-based.
void CursorOnTerminal(int& Col, int& Row) {
  const Screen& S = TheScreen;
  Col = Clamp(S.Left + S.Col - 2, 0, ShownCols() - 1);
  Row = Clamp(S.Top + S.Row - 2 - RowOffset(), 0, ShownRows() - 1);
}

// Hidden when the start line lies below the end line; a cursor reaching
// above the middle of the cell is a block, a lower one an underline.
CursorLook WantedLook() {
  if (TheScreen.CursorStart > TheScreen.CursorEnd) return CursorLook::Hidden;
  return TheScreen.CursorStart < 4 ? CursorLook::Block : CursorLook::Underline;
}

void PlaceCursor(std::string& Out) {
  int Col = 0, Row = 0;
  CursorOnTerminal(Col, Row);
  MoveTo(Out, Col, Row);
  const CursorLook Look = WantedLook();
  if (Look == Tty.Look) return;
  if (Look == CursorLook::Hidden) {
    AppendCap(Out, CapCivis);
  } else {
    AppendCap(Out, CapCnorm);  // also undoes a cvvis block
    if (HasCap(CapSs))
      AppendCapParam(Out, CapSs, Look == CursorLook::Block ? 2 : 4);
    else if (Look == CursorLook::Block)
      AppendCap(Out, CapCvvis);
  }
  Tty.Look = Look;
}

bool HoldsText(const Cell& C) { return C.Ch != ' ' && C.Ch != 0 && C.Ch != 255; }

// Where the cursor goes at the end: where the program left it, unless text
// stands on its row from it on or below it; then column 1 of the row after
// the last one holding text. Scroll is set when that row is past the
// terminal's last row.
void EndPosition(int& Col, int& Row, bool& Scroll) {
  CursorOnTerminal(Col, Row);
  Scroll = false;
  int LastText = -1;
  bool After = false;
  for (int TermRow = 0; TermRow < ShownRows(); ++TermRow)
    for (int C = 0; C < ShownCols(); ++C)
      if (HoldsText(CellAt(Tty.Shown, C + 1, TermRow + 1 + RowOffset()))) {
        LastText = TermRow;
        if (TermRow > Row || (TermRow == Row && C >= Col)) After = true;
      }
  if (!After) return;
  Col = 0;
  Row = LastText + 1;
  if (Row >= Tty.Rows) {
    Row = Tty.Rows - 1;
    Scroll = true;
  }
}

}  // namespace

void ResetRenderer(bool Cleared) {
  Tty.Look = CursorLook::Unknown;
  Tty.AcsOn = false;
  Tty.PenKnown = Cleared;
  Tty.Current = DefaultPen;
  BlankShown();
}

bool SetRenderSize(int Rows, int Cols) {
  const bool Changed = Rows != Tty.Rows || Cols != Tty.Cols;
  Tty.Rows = Rows;
  Tty.Cols = Cols;
  return Changed;
}

// Clears the terminal in its default colours; it then shows blank cells.
// enacs first: many terminals need it before smacs draws lines.
void AppendClear(std::string& Out) {
  AppendCap(Out, CapEnacs);
  if (Tty.AcsOn) AppendCap(Out, CapRmacs);
  AppendCap(Out, CapSgr0);
  AppendCap(Out, CapClear);
  Tty.Current = DefaultPen;
  Tty.PenKnown = true;
  Tty.AcsOn = false;
  BlankShown();
}

void AppendChanges(std::string& Out) {
  // A screen of another size than the one shown: drawn again in full, so
  // nothing of the old one stays outside the new.
  if (TheScreen.Rows != Tty.Shown.Rows || TheScreen.Cols != Tty.Shown.Cols) AppendClear(Out);
  SendCells(Out);
  PlaceCursor(Out);
}

std::string BuildExitText() {
  std::string Out;
  if (Tty.AcsOn) AppendCap(Out, CapRmacs);
  AppendCap(Out, CapSgr0);
  int Col = 0, Row = 0;
  bool Scroll = false;
  EndPosition(Col, Row, Scroll);
  AppendCapParam(Out, CapCup, Row, Col);
  if (Scroll) Out += "\r\n";
  AppendCap(Out, CapCnorm);
  AppendCap(Out, CapSe);
  return Out;
}

}  // namespace platform
