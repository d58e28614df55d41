// The terminal: terminfo capabilities read once, raw mode, and the renderer
// that keeps what the terminal shows beside the screen model and sends only
// the cells that differ. The bytes that put the terminal back are prepared
// ahead of time, so a signal handler needs only write and tcsetattr.
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include <term.h>  // last: its macros (lines, columns, ...) must not reach other headers

#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

bool UseColour = true;
bool Utf8Locale = true;
bool TerminalActive = false;
bool TerminalBroken = false;

namespace {

// The capabilities used, read once at start; the names are terminfo's.
enum Capability {
  CapCup, CapClear, CapSgr0, CapSetaf, CapSetab, CapRev, CapBold, CapBlink,
  CapCivis, CapCnorm, CapCvvis, CapSs, CapSe, CapSmacs, CapRmacs, CapAcsc,
  CapEnacs, CapKhome, CapKend, CapCount
};
const char* const CapNames[CapCount] = {
    "cup",   "clear", "sgr0",  "setaf", "setab", "rev",   "bold", "blink",
    "civis", "cnorm", "cvvis", "Ss",    "Se",    "smacs", "rmacs", "acsc",
    "enacs", "khome", "kend"};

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

struct Terminal {
  std::string Caps[CapCount];   // raw capability strings, empty when absent
  int Colours;
  bool AutoMargin, EatNewline;  // am, xenl
  char LineDrawing[128];        // VT100 letter -> this terminal's, 0 when absent
  int Rows, Cols;               // size at the last render
  Screen Shown;                 // what the terminal shows
  Pen Current;                  // rendition the terminal is in
  bool PenKnown, AcsOn;
  int CurCol, CurRow;           // terminal cursor, 0-based; -1 unknown
  CursorLook Look;
  termios Saved;
  bool SavedValid;
};
Terminal Tty;

// The exit bytes, double-buffered so a signal handler always finds a whole
// copy: the index flips only after the new copy is complete.
constexpr size_t ExitMax = 512;
char ExitBytes[2][ExitMax];
volatile sig_atomic_t ExitLen[2] = {0, 0};
volatile sig_atomic_t ExitIndex = 0;

// Appends a capability string without its padding ("$<5>"): a terminal
// emulator needs none and would show it.
void AppendText(std::string& Out, const char* S) {
  if (!S) return;
  while (*S) {
    if (S[0] == '$' && S[1] == '<') {
      const char* End = std::strchr(S, '>');
      if (End) {
        S = End + 1;
        continue;
      }
    }
    Out += *S++;
  }
}

void Append(std::string& Out, Capability C) { AppendText(Out, Tty.Caps[C].c_str()); }

void AppendParam(std::string& Out, Capability C, int P1, int P2 = 0) {
  if (Tty.Caps[C].empty()) return;
  AppendText(Out, tiparm(Tty.Caps[C].c_str(), P1, P2));
}

bool Has(Capability C) { return !Tty.Caps[C].empty(); }

void BlankShown() {
  for (auto& Row : Tty.Shown.Cells)
    for (Cell& C : Row) C = Cell{' ', 0x07};
  Tty.CurCol = Tty.CurRow = -1;
}

// Clears the terminal in its default colours; it then shows blank cells.
// enacs first: many terminals need it before smacs draws lines.
void AppendClear(std::string& Out) {
  Append(Out, CapEnacs);
  if (Tty.AcsOn) Append(Out, CapRmacs);
  Append(Out, CapSgr0);
  Append(Out, CapClear);
  Tty.Current = DefaultPen;
  Tty.PenKnown = true;
  Tty.AcsOn = false;
  BlankShown();
}

bool ReadCapabilities(const char* Term) {
  int Err = 0;
  if (cur_term) del_curterm(cur_term);
  if (setupterm(Term, 1, &Err) != 0) return false;  // 0 is OK
  for (int I = 0; I < CapCount; ++I) {
    char* S = tigetstr(CapNames[I]);
    Tty.Caps[I] = (S && S != (char*)-1) ? S : "";
  }
  if (!Has(CapCup) || !Has(CapClear)) return false;  // cannot draw a screen
  Tty.Colours = tigetnum("colors");
  Tty.AutoMargin = tigetflag("am") > 0;
  Tty.EatNewline = tigetflag("xenl") > 0;
  std::memset(Tty.LineDrawing, 0, sizeof Tty.LineDrawing);
  const std::string& Acsc = Tty.Caps[CapAcsc];
  if (Has(CapSmacs))
    for (size_t I = 0; I + 1 < Acsc.size(); I += 2)
      if (uint8_t(Acsc[I]) < 128) Tty.LineDrawing[uint8_t(Acsc[I])] = Acsc[I + 1];
  std::string NoColour = GetEnv("NO_COLOR");
  UseColour = NoColour.empty() && Tty.Colours >= 8;
  SetTerminalKeys(Tty.Caps[CapKhome].c_str(), Tty.Caps[CapKend].c_str());
  Tty.Look = CursorLook::Unknown;
  Tty.AcsOn = false;
  Tty.PenKnown = false;
  Tty.Current = DefaultPen;
  BlankShown();
  return true;
}

bool LocaleIsUtf8() {
  const char* Old = std::setlocale(LC_CTYPE, "");
  bool Utf8 = Old && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");  // the rest of the program works in bytes
  return Utf8;
}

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
    if (Tty.Colours >= 16)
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
  Append(Out, On ? CapSmacs : CapRmacs);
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
    Append(Out, CapSgr0);
    C = DefaultPen;
    Tty.PenKnown = true;
  }
  if (P.Bold && !C.Bold) Append(Out, CapBold);
  if (P.Blink && !C.Blink) Append(Out, CapBlink);
  if (P.Rev && !C.Rev) Append(Out, CapRev);
  if (P.Fg >= 0 && P.Fg != C.Fg) AppendParam(Out, CapSetaf, P.Fg);
  if (P.Bg >= 0 && P.Bg != C.Bg) AppendParam(Out, CapSetab, P.Bg);
  C = P;
}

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
  if (Letter && Tty.LineDrawing[uint8_t(Letter)]) {
    SetAcs(Out, true);
    Out += Tty.LineDrawing[uint8_t(Letter)];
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

void MoveTo(std::string& Out, int Col, int Row) {
  if (Col == Tty.CurCol && Row == Tty.CurRow) return;
  AppendParam(Out, CapCup, Row, Col);
  Tty.CurCol = Col;
  Tty.CurRow = Row;
}

// A 24-row terminal shows screen rows 2 to 25; the screen starts top left.
int RowOffset() { return Tty.Rows == 24 ? 1 : 0; }
int ShownRows() { return Tty.Rows < 25 - RowOffset() ? Tty.Rows : 25 - RowOffset(); }
int ShownCols() { return Tty.Cols < 80 ? Tty.Cols : 80; }

void SendCell(std::string& Out, int Col, int Row) {
  const int TermCol = Col - 1, TermRow = Row - 1 - RowOffset();
  // Without xenl the last cell of the last row would scroll the terminal.
  if (Tty.AutoMargin && !Tty.EatNewline && TermCol == Tty.Cols - 1 && TermRow == Tty.Rows - 1)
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
    Append(Out, CapCivis);
  } else {
    Append(Out, CapCnorm);  // also undoes a cvvis block
    if (Has(CapSs))
      AppendParam(Out, CapSs, Look == CursorLook::Block ? 2 : 4);
    else if (Look == CursorLook::Block)
      Append(Out, CapCvvis);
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

std::string BuildExitText() {
  std::string Out;
  if (Tty.AcsOn) Append(Out, CapRmacs);
  Append(Out, CapSgr0);
  int Col = 0, Row = 0;
  bool Scroll = false;
  EndPosition(Col, Row, Scroll);
  AppendParam(Out, CapCup, Row, Col);
  if (Scroll) Out += "\r\n";
  Append(Out, CapCnorm);
  Append(Out, CapSe);
  return Out;
}

void PrepareExitBytes() {
  const std::string Text = BuildExitText();
  const int Next = 1 - ExitIndex;
  const size_t Len = Text.size() < ExitMax ? Text.size() : ExitMax;
  std::memcpy(ExitBytes[Next], Text.data(), Len);
  ExitLen[Next] = sig_atomic_t(Len);
  ExitIndex = Next;
}

// Sends bytes to the terminal, whole: SIGTERM and SIGHUP wait, so their
// handler never cuts an escape sequence in two. An error number.
int WriteTerminal(const char* Bytes, size_t Len) {
  sigset_t Hold, Old;
  sigemptyset(&Hold);
  sigaddset(&Hold, SIGTERM);
  sigaddset(&Hold, SIGHUP);
  sigprocmask(SIG_BLOCK, &Hold, &Old);
  const int E = WriteAll(1, reinterpret_cast<const uint8_t*>(Bytes), Len, Sink::Terminal);
  sigprocmask(SIG_SETMASK, &Old, nullptr);
  return E;
}

void SendOrStop(const std::string& Out) {
  if (Out.empty()) return;
  if (int E = WriteTerminal(Out.data(), Out.size())) {
    TerminalBroken = true;  // nothing more is sent; the stop still restores the modes
    RunErrorStop(E, PlaceWriteTerminal);
  }
}

void SetRawMode() {
  Tty.SavedValid = tcgetattr(0, &Tty.Saved) == 0;
  if (!Tty.SavedValid) return;
  termios Raw = Tty.Saved;
  Raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  Raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  Raw.c_cc[VMIN] = 1;
  Raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &Raw);
}

void TakeTerminalSize() {
  TerminalSize(Tty.Rows, Tty.Cols);
  if (Tty.Rows <= 0) Tty.Rows = 25;
  if (Tty.Cols <= 0) Tty.Cols = 80;
}

void OnWindowChange(int) { WindowChanged = 1; }

// No SA_RESTART: a key read that waits returns, so the menu is drawn again
// at once, not at the next key.
void WatchWindowSize() {
  struct sigaction A {};
  A.sa_handler = OnWindowChange;
  sigemptyset(&A.sa_mask);
  sigaction(SIGWINCH, &A, nullptr);
}

}  // namespace

volatile sig_atomic_t WindowChanged = 0;

bool StartTerminal() {
  std::string Term = GetEnv("TERM");
  if (Term.empty() || !ReadCapabilities(Term.c_str())) return false;
  Utf8Locale = LocaleIsUtf8();
  WatchWindowSize();
  TakeTerminalSize();
  TerminalBroken = false;
  SetRawMode();
  TerminalActive = true;
  std::string Out;
  AppendClear(Out);
  PrepareExitBytes();
  SendOrStop(Out);
  return true;
}

bool LoadTerminalType(const char* Term, int Rows) {
  if (!ReadCapabilities(Term)) return false;
  Tty.Rows = Rows;
  Tty.Cols = 80;
  Tty.PenKnown = true;  // as after the clear at start
  return true;
}

void RenderToText(std::string& Out) {
  SendCells(Out);
  PlaceCursor(Out);
  PrepareExitBytes();
}

std::string TerminalExitText() {
  return std::string(ExitBytes[ExitIndex], size_t(ExitLen[ExitIndex]));
}

void RenderScreen() {
  if (!TerminalActive || TerminalBroken) return;
  PollTerminalInput();  // a waiting Ctrl-C stops a long pass
  std::string Out;
  const int OldRows = Tty.Rows, OldCols = Tty.Cols;
  const bool Resized = WindowChanged != 0;
  WindowChanged = 0;
  TakeTerminalSize();
  if (Resized || Tty.Rows != OldRows || Tty.Cols != OldCols) AppendClear(Out);  // redraw in full
  RenderToText(Out);
  SendOrStop(Out);
}

void RestoreTerminal() {
  if (!TerminalActive) return;
  TerminalActive = false;
  const int I = ExitIndex;
  if (!TerminalBroken) WriteTerminal(ExitBytes[I], size_t(ExitLen[I]));
  if (Tty.SavedValid) tcsetattr(0, TCSANOW, &Tty.Saved);
}

void StopTerminal() {
  if (!TerminalActive) return;
  RenderScreen();
  sigset_t Hold, Old;
  sigemptyset(&Hold);
  sigaddset(&Hold, SIGTERM);
  sigaddset(&Hold, SIGHUP);
  sigprocmask(SIG_BLOCK, &Hold, &Old);  // a handler must not restore halfway with us
  RestoreTerminal();
  sigprocmask(SIG_SETMASK, &Old, nullptr);
}

void TerminalSize(int& Rows, int& Cols) {
  winsize W{};
  Rows = Cols = 0;
  if (ioctl(1, TIOCGWINSZ, &W) == 0) {
    Rows = W.ws_row;
    Cols = W.ws_col;
  }
}

}  // namespace platform
