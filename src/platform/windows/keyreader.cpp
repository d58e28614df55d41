// Keys from the Windows console: ReadConsoleInputW's key events turned into
// the key characters the menus take (arrows, Home and End as 0 plus their
// scan code, and PgUp, PgDn, Delete, F1 and Shift-Tab while the browse keys
// are on, RETURN, ESC, backspace, text as code page 437), size changes
// noted for a full redraw (and a key while the browse keys are on), Ctrl-C
// as the break; and plain mode's read of standard input a byte at a time (a
// console's text as UTF-8), cut short by a break.
#include <cstring>

#include "platform/places.h"
#include "platform/windows/windows.h"

namespace platform {

namespace {

constexpr size_t QueueMax = 64;
constexpr DWORD SizeLookMs = 250;  // how often an idle menu looks at the window's size
int Queue[QueueMax];  // key characters, an extended key as 0 and its scan code
size_t QueueLen = 0;

void Push(int Ch) {
  if (QueueLen < QueueMax) Queue[QueueLen++] = Ch;
}

int ScanCodeOf(WORD Vk, DWORD Shift) {
  switch (Vk) {
    case VK_UP: return KeyUp;
    case VK_DOWN: return KeyDown;
    case VK_LEFT: return KeyLeft;
    case VK_RIGHT: return KeyRight;
    case VK_HOME: return KeyHome;
    case VK_END: return KeyEnd;
    default: break;
  }
  if (!BrowseKeys) return 0;
  switch (Vk) {
    case VK_PRIOR: return KeyPageUp;
    case VK_NEXT: return KeyPageDown;
    case VK_DELETE: return KeyDeleteKey;
    case VK_F1: return KeyF1;
    case VK_TAB: return Shift ? KeyShiftTab : 0;  // Tab alone is its character
    default: return 0;
  }
}

}  // namespace

// One input record into the queue; a Ctrl-C is the break.
void TakeConsoleRecord(const INPUT_RECORD& R) {
  if (R.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    NoteWindowChange();
    return;
  }
  if (R.EventType != KEY_EVENT || !R.Event.KeyEvent.bKeyDown) return;
  const KEY_EVENT_RECORD& K = R.Event.KeyEvent;
  const int Count = K.wRepeatCount > 0 && K.wRepeatCount < 16 ? K.wRepeatCount : 1;
  for (int I = 0; I < Count; ++I) {
    if (const int Scan = ScanCodeOf(K.wVirtualKeyCode, K.dwControlKeyState & SHIFT_PRESSED)) {
      Push(KeyExtended);
      Push(Scan);
      continue;
    }
    // Some consoles (wine's) give these keys no character (Tab: while the
    // browse keys, which need it, are on).
    const WORD Vk = K.wVirtualKeyCode;
    const wchar_t W = Vk == VK_ESCAPE ? L'\x1b' : Vk == VK_RETURN ? L'\r'
                    : Vk == VK_BACK ? L'\b' : Vk == VK_TAB && BrowseKeys ? L'\t'
                    : K.uChar.UnicodeChar;
    if (W == 0 || (W >= 0xDC00 && W <= 0xDFFF)) return;  // a key without text, a pair's second half
    if (W == KeyBreak) {
      QueueLen = 0;
      BreakStop();
    }
    if (W == L'\n' || W == L'\r') {
      Push(KeyReturn);
    } else if (W < 128) {
      Push(int(W));
    } else {
      const std::string Cp = Utf8ToCp437(Narrow(std::wstring_view(&W, 1)));
      const int Ch = Cp.size() == 1 ? uint8_t(Cp[0]) : '?';
      Push(Ch < 32 || Ch == 127 ? '?' : Ch);  // a control byte's glyph must not act as a key
    }
  }
}

namespace {

// Reads the waiting records without blocking; false when reading fails.
bool ReadWaiting() {
  DWORD N = 0;
  if (!GetNumberOfConsoleInputEvents(ConsoleIn(), &N)) return false;
  while (N > 0 && QueueLen + 2 <= QueueMax) {
    INPUT_RECORD R[16];
    DWORD Got = 0;
    if (!ReadConsoleInputW(ConsoleIn(), R, N < 16 ? N : 16, &Got)) return false;
    for (DWORD I = 0; I < Got; ++I) TakeConsoleRecord(R[I]);
    N = N > Got ? N - Got : 0;
  }
  return true;
}

// Plain input is read by a thread of its own, so the main thread waits for
// the byte or the break, whichever comes first: a blocked read is not cut
// short by the break everywhere (not on wine).
//
// A console is read as UTF-16 (ReadConsoleW) and handed on as UTF-8,
// whatever its input code page: a typed answer arrives as the same bytes a
// pipe would bring. A line that begins with Ctrl-Z ends the input, as
// ReadFile has it.
struct ConsoleText {
  char Bytes[4 * 64];
  size_t Len = 0, At = 0;
  wchar_t High = 0;  // a pair's first half, waiting for its second
};
ConsoleText Typed;

bool ReadConsoleBytes(HANDLE From) {
  while (Typed.At == Typed.Len) {
    wchar_t W[65];
    size_t N = 0;
    if (Typed.High) W[N++] = Typed.High;
    Typed.High = 0;
    DWORD Got = 0;
    if (!ReadConsoleW(From, W + N, 64, &Got, nullptr)) return false;
    if (Got == 0 || W[N] == L'\x1a') return false;
    N += Got;
    if (W[N - 1] >= 0xD800 && W[N - 1] <= 0xDBFF) Typed.High = W[--N];
    const std::string Utf8 = Narrow(std::wstring_view(W, N));
    std::memcpy(Typed.Bytes, Utf8.data(), Utf8.size());
    Typed.Len = Utf8.size();
    Typed.At = 0;
  }
  return true;
}

bool IsConsoleInput(HANDLE From) {
  static HANDLE Seen = INVALID_HANDLE_VALUE;
  static bool Console = false;
  if (From != Seen) {
    DWORD Mode = 0;
    Console = GetConsoleMode(From, &Mode) != 0;
    Seen = From;
  }
  return Console;
}

bool ReadOneByte(HANDLE From, uint8_t& Byte) {
  DWORD N = 0;
  if (IsConsoleInput(From)) {
    if (!ReadConsoleBytes(From)) return false;
    Byte = uint8_t(Typed.Bytes[Typed.At++]);
    return true;
  }
  return ReadFile(From, &Byte, 1, &N, nullptr) && N == 1;
}

struct PlainReader {
  HANDLE Request = nullptr, Done = nullptr, Thread = nullptr;
  HANDLE From = INVALID_HANDLE_VALUE;  // set before each request
  uint8_t Byte = 0;
  bool Got = false;
};
PlainReader Reader;

DWORD WINAPI ReadOnRequest(void*) {
  for (;;) {
    WaitForSingleObject(Reader.Request, INFINITE);
    Reader.Got = ReadOneByte(Reader.From, Reader.Byte);
    SetEvent(Reader.Done);
  }
}

// False when no thread could be made: the byte is read directly.
bool StartReader() {
  if (Reader.Thread) return true;
  Reader.Request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Reader.Done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (Reader.Request && Reader.Done)
    Reader.Thread = CreateThread(nullptr, 64 * 1024, ReadOnRequest, nullptr, 0, nullptr);
  return Reader.Thread != nullptr;
}

// Whether the window's size differs from the one seen last time.
bool SizeChanged() {
  static int SeenRows = -1, SeenCols = -1;
  int Rows = 0, Cols = 0;
  TerminalSize(Rows, Cols);
  const bool Changed = SeenRows >= 0 && (Rows != SeenRows || Cols != SeenCols);
  SeenRows = Rows;
  SeenCols = Cols;
  return Changed;
}

int Pop() {
  const int Ch = Queue[0];
  std::memmove(Queue, Queue + 1, (QueueLen - 1) * sizeof Queue[0]);
  --QueueLen;
  return Ch;
}

}  // namespace

int ReadTerminalKey() {
  for (;;) {
    if (QueueLen > 0) return Pop();
    FlushOutput(true);  // the screen must be up to date before we wait
    if (QueueLen > 0) continue;  // the render's poll took keys: no wait for more
    if (ResizeToReport) {  // the keys typed before it are read: now the resize
      ResizeToReport = false;
      Push(KeyExtended);
      Push(KeyResize);
      continue;
    }
    // A window resized within a larger buffer sends no size event (the
    // event reports the buffer): the size is looked at now and then too,
    // and the renderer draws all again when it differs.
    HANDLE Wait[2] = {ConsoleIn(), BreakEvent()};
    const DWORD R = WaitForMultipleObjects(2, Wait, FALSE, SizeLookMs);
    CheckBreak();
    if (R == WAIT_TIMEOUT) {
      if (SizeChanged()) RenderScreen();
      continue;
    }
    if (R != WAIT_OBJECT_0 || !ReadWaiting()) RunErrorStop(ErrGeneralFailure, PlaceReadTerminal);
    if (WindowChanged) RenderScreen();  // drawn again at once, not at the next key
  }
}

void PollTerminalInput() {
  if (Stopping) return;
  CheckBreak();
  ReadWaiting();
}

void ResetTerminalInput() { QueueLen = 0; }

bool ReadPlainByte(uint8_t& Byte) {
  CheckBreak();
  if (!StartReader()) return ReadOneByte(ConsoleIn(), Byte);
  Reader.From = ConsoleIn();
  SetEvent(Reader.Request);
  HANDLE Wait[2] = {Reader.Done, BreakEvent()};
  if (WaitForMultipleObjects(2, Wait, FALSE, INFINITE) != WAIT_OBJECT_0) {
    CheckBreak();  // the break ends the run; the reader goes with it
    WaitForSingleObject(Reader.Done, INFINITE);  // held: it acts after the hold
  }
  Byte = Reader.Byte;
  return Reader.Got;
}

}  // namespace platform
