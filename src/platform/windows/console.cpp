// The Windows console: virtual-terminal output (ENABLE_VIRTUAL_TERMINAL_
// PROCESSING, the UTF-8 output code page) of the renderer's bytes, written
// as UTF-16; the window's size; and the way back: the console's modes and
// code pages, saved at start, given back at exit and on every way out. The
// bytes that put the screen back are prepared ahead, so the control
// handler's thread needs only to write them.
#include "platform/windows/windows.h"

namespace platform {

namespace {

bool VtConsole = false;  // the console obeys VT sequences itself

struct SavedConsole {
  bool Valid = false;
  DWORD InMode = 0, OutMode = 0;
  UINT InCodePage = 0, OutCodePage = 0;
};
SavedConsole Saved;

CRITICAL_SECTION WriteLock;
INIT_ONCE WriteLockOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitWriteLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&WriteLock);
  return TRUE;
}

// Whether the console carries out a sequence or shows it as text: a
// cursor-forward moves the cursor one column, or three as text would. (A
// console may take the mode and still not obey it: wine's in a terminal.)
bool ObeysSequences(HANDLE Out) {
  CONSOLE_SCREEN_BUFFER_INFO Before{}, After{};
  if (!GetConsoleScreenBufferInfo(Out, &Before)) return false;
  DWORD Done = 0;
  WriteConsoleW(Out, L"\x1b[C", 3, &Done, nullptr);
  if (!GetConsoleScreenBufferInfo(Out, &After)) return false;
  SetConsoleCursorPosition(Out, Before.dwCursorPosition);
  const int Moved = After.dwCursorPosition.X - Before.dwCursorPosition.X;
  return After.dwCursorPosition.Y == Before.dwCursorPosition.Y && (Moved == 1 || Moved == 0);
}

// Raw input: keys one by one without echo, Ctrl-C as a key (the break),
// size changes as events; output in VT sequences, carried out by the
// console or, where it cannot, by vtconsole.cpp. False when standard input
// or output is no console.
bool SetConsoleModes() {
  const HANDLE In = ConsoleIn(), Out = ConsoleOut();
  Saved.Valid = GetConsoleMode(In, &Saved.InMode) && GetConsoleMode(Out, &Saved.OutMode);
  if (!Saved.Valid) return false;
  Saved.InCodePage = GetConsoleCP();
  Saved.OutCodePage = GetConsoleOutputCP();
  // No wrap at the last column: the renderer places the cursor itself, and
  // the last cell of the last row must not scroll the window.
  const DWORD Vt = (Saved.OutMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &
                   ~DWORD(ENABLE_WRAP_AT_EOL_OUTPUT);
  VtConsole = SetConsoleMode(Out, Vt) && ObeysSequences(Out);
  if (!VtConsole) {
    SetConsoleMode(Out, ENABLE_PROCESSED_OUTPUT);
    StartClassicConsole(Out);
  }
  const DWORD Keep = Saved.InMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE);
  SetConsoleMode(In, Keep | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  return true;
}

void RestoreConsoleModes() {
  if (!Saved.Valid) return;
  SetConsoleMode(ConsoleIn(), Saved.InMode);
  SetConsoleMode(ConsoleOut(), Saved.OutMode);
  if (Saved.InCodePage) SetConsoleCP(Saved.InCodePage);
  if (Saved.OutCodePage) SetConsoleOutputCP(Saved.OutCodePage);
}

bool IsConsole(HANDLE H) {
  DWORD M = 0;
  return H != INVALID_HANDLE_VALUE && H && GetConsoleMode(H, &M);
}

}  // namespace

// One writer at a time: the main thread and the control handler's.
int WriteTerminal(const char* Bytes, size_t Len) {
  InitOnceExecuteOnce(&WriteLockOnce, InitWriteLock, nullptr, nullptr);
  EnterCriticalSection(&WriteLock);
  const int E = WriteAll(1, reinterpret_cast<const uint8_t*>(Bytes), Len, Sink::Terminal);
  LeaveCriticalSection(&WriteLock);
  return E;
}

int WriteTerminalBytes(std::string_view Bytes) {
  const HANDLE Out = ConsoleOut();
  return VtConsole ? WriteConsoleText(Out, Bytes) : WriteClassicConsole(Out, Bytes);
}

HANDLE ConsoleIn() { return InputFd > 0 ? HandleOf(InputFd) : GetStdHandle(STD_INPUT_HANDLE); }
HANDLE ConsoleOut() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool InputIsTerminal() { return IsConsole(ConsoleIn()); }
bool OutputIsTerminal() { return IsConsole(ConsoleOut()); }

void TerminalSize(int& Rows, int& Cols) {
  CONSOLE_SCREEN_BUFFER_INFO I;
  Rows = Cols = 0;
  if (GetConsoleScreenBufferInfo(ConsoleOut(), &I)) {
    Rows = I.srWindow.Bottom - I.srWindow.Top + 1;
    Cols = I.srWindow.Right - I.srWindow.Left + 1;
  }
}

void NoteWindowChange() { WindowChanged = 1; }

bool StartTerminal() {
  if (!ReadCapabilities("vt") || !SetConsoleModes()) return false;
  ResetRenderer(false);
  Utf8Locale = LocaleIsUtf8();
  TakeTerminalSize();
  ShowTerminal();
  return true;
}

void RestoreTerminal() {
  if (!TerminalActive) return;
  TerminalActive = false;
  SendExitBytes();
  RestoreConsoleModes();
}

void StopTerminal() {
  if (!TerminalActive) return;
  RenderScreen();
  RestoreTerminal();
}

}  // namespace platform
