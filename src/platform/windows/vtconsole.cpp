// The renderer's VT sequences on a console that does not obey them (before
// Windows 10, or wine's console in a terminal): each is carried out through
// the console functions, so the one renderer draws on every console. Only
// what the renderer sends is known: cup, clear, SGR colours and reverse,
// cursor visibility and shape; anything else is dropped.
#include "platform/windows/windows.h"

namespace platform {

namespace {

// PC colour number from ANSI and back: the same exchange of 1 and 4, 3 and 6.
constexpr int AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rendition {
  int Fg = -1, Bg = -1;  // PC colours with intensity; -1 the console's own
  bool Bright = false, Rev = false;
};

WORD StartAttr = 0x07;  // the console's colours at start
DWORD StartCursorSize = 25;  // and its cursor's size
Rendition Pen;

WORD AttributeOf(const Rendition& R) {
  int Fg = R.Fg >= 0 ? R.Fg : StartAttr & 15;
  int Bg = R.Bg >= 0 ? R.Bg : (StartAttr >> 4) & 15;
  if (R.Bright) Fg |= 8;
  if (R.Rev) {
    const int T = Fg;
    Fg = Bg;
    Bg = T;
  }
  return WORD(Fg | Bg << 4);
}

void SelectGraphics(const int* P, int N) {
  if (N == 0) Pen = Rendition{};
  for (int I = 0; I < N; ++I) {
    const int V = P[I];
    if (V == 0) Pen = Rendition{};
    else if (V == 1) Pen.Bright = true;
    else if (V == 7) Pen.Rev = true;
    else if (V >= 30 && V <= 37) Pen.Fg = AnsiToPc[V - 30];
    else if (V >= 40 && V <= 47) Pen.Bg = AnsiToPc[V - 40];
    else if (V >= 90 && V <= 97) Pen.Fg = AnsiToPc[V - 90] | 8;
    else if (V >= 100 && V <= 107) Pen.Bg = AnsiToPc[V - 100] | 8;
  }
}

COORD WindowOrigin(HANDLE Out, SHORT& Width, SHORT& Height) {
  CONSOLE_SCREEN_BUFFER_INFO I{};
  GetConsoleScreenBufferInfo(Out, &I);
  Width = SHORT(I.srWindow.Right - I.srWindow.Left + 1);
  Height = SHORT(I.srWindow.Bottom - I.srWindow.Top + 1);
  return COORD{I.srWindow.Left, I.srWindow.Top};
}

void ClearWindow(HANDLE Out) {
  SHORT W = 0, H = 0;
  const COORD O = WindowOrigin(Out, W, H);
  for (SHORT R = 0; R < H; ++R) {
    DWORD Done = 0;
    const COORD At{O.X, SHORT(O.Y + R)};
    FillConsoleOutputCharacterW(Out, L' ', DWORD(W), At, &Done);
    FillConsoleOutputAttribute(Out, AttributeOf(Pen), DWORD(W), At, &Done);
  }
}

void MoveCursor(HANDLE Out, int Row, int Col) {
  SHORT W = 0, H = 0;
  const COORD O = WindowOrigin(Out, W, H);
  SetConsoleCursorPosition(Out, COORD{SHORT(O.X + Col - 1), SHORT(O.Y + Row - 1)});
}

void CursorLook(HANDLE Out, int Visible, int Size) {
  CONSOLE_CURSOR_INFO C{};
  GetConsoleCursorInfo(Out, &C);
  if (Visible >= 0) C.bVisible = Visible;
  if (Size > 0) C.dwSize = DWORD(Size);
  SetConsoleCursorInfo(Out, &C);
}

// One control sequence: its parameters, a private "?" and its final byte.
void Perform(HANDLE Out, bool Private, char Intermediate, char Final, const int* P, int N) {
  const int P1 = N > 0 ? P[0] : 0;
  if (Final == 'H') MoveCursor(Out, P1 > 0 ? P1 : 1, N > 1 && P[1] > 0 ? P[1] : 1);
  else if (Final == 'J' && P1 == 2) ClearWindow(Out);
  else if (Final == 'm') SelectGraphics(P, N);
  else if (Private && P1 == 25 && (Final == 'h' || Final == 'l')) CursorLook(Out, Final == 'h', 0);
  else if (Intermediate == ' ' && Final == 'q')  // 0 the user's own, 1-2 a block
    CursorLook(Out, -1, P1 == 0 ? int(StartCursorSize) : P1 <= 2 ? 100 : 25);
}

}  // namespace

void StartClassicConsole(HANDLE Out) {
  CONSOLE_SCREEN_BUFFER_INFO I{};
  if (GetConsoleScreenBufferInfo(Out, &I)) StartAttr = I.wAttributes;
  CONSOLE_CURSOR_INFO C{};
  if (GetConsoleCursorInfo(Out, &C)) StartCursorSize = C.dwSize;
  Pen = Rendition{};
}

int WriteClassicConsole(HANDLE Out, std::string_view S) {
  size_t I = 0;
  while (I < S.size()) {
    size_t End = S.find('\x1b', I);
    if (End == std::string_view::npos) End = S.size();
    if (End > I) {
      SetConsoleTextAttribute(Out, AttributeOf(Pen));
      if (int E = WriteConsoleText(Out, S.substr(I, End - I))) return E;
      I = End;
      continue;
    }
    // ESC [ ? params intermediate final
    I += 1;
    if (I >= S.size() || S[I] != '[') continue;
    ++I;
    const bool Private = I < S.size() && S[I] == '?';
    if (Private) ++I;
    int P[8] = {0}, N = 0;
    bool Digits = false;
    char Intermediate = 0;
    for (; I < S.size(); ++I) {
      const char C = S[I];
      if (C >= '0' && C <= '9') {
        if (N < 8) P[N] = P[N] * 10 + (C - '0');
        Digits = true;
      } else if (C == ';') {
        if (N < 8) ++N;
        Digits = false;
      } else if (C >= 0x20 && C <= 0x2F) {
        Intermediate = C;
      } else {
        break;
      }
    }
    if (Digits || N > 0) N = N < 8 ? N + 1 : 8;
    if (I < S.size()) Perform(Out, Private, Intermediate, S[I++], P, N);
  }
  return ErrNone;
}

}  // namespace platform
