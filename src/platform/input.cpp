// Key and line input in both modes. The terminal delivers keys through the
// key reader; plain mode reads standard input a byte at a time, so nothing
// past the answer is taken from a script.
#include "platform/internal.h"
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

namespace {

constexpr size_t LineMax = 126;

bool ReadPlainLine(std::string& Out) {
  FlushOutput(true);
  std::string Bytes;
  uint8_t Byte = 0;
  bool Any = false;
  while (ReadPlainByte(Byte)) {
    Any = true;
    if (Byte == '\n') break;
    if (Byte >= 32 && Byte != 127) Bytes += char(Byte);  // CR and control bytes dropped
  }
  CheckBreak();
  Out = Utf8ToCp437(Bytes);
  if (Out.size() > LineMax) Out.resize(LineMax);
  WriteChars(Out);
  LineEnd();
  return Any;
}

// Takes the last typed character off the screen.
void EraseLastEcho() {
  Screen& S = TheScreen;
  if (S.Col > 1) {
    MoveCursor(S.Col - 1, S.Row);
  } else if (S.Row > 1) {
    MoveCursor(S.Right - S.Left + 1, S.Row - 1);
  }
  int Col = S.Col, Row = S.Row;
  WriteChar(' ');
  MoveCursor(Col, Row);
}

bool ReadTerminalLine(std::string& Out) {
  Out.clear();
  for (;;) {
    int Key = ReadKey();
    if (Key == KeyReturn) break;
    if (Key == KeyExtended) {
      ReadKey();  // the scan code of an extended key: ignored
    } else if (Key == KeyBackspace || Key == KeyDelete) {
      if (!Out.empty()) {
        Out.pop_back();
        EraseLastEcho();
      }
    } else if (Key == KeyEscape) {
      while (!Out.empty()) {
        Out.pop_back();
        EraseLastEcho();
      }
    } else if (Key >= 32 && Out.size() < LineMax) {
      Out += char(Key);
      WriteChar(uint8_t(Key));
    }
  }
  LineEnd();
  return true;
}

}  // namespace

int ReadKey() {
  if (Mode == ConsoleMode::Terminal) return ReadTerminalKey();
  FlushOutput(true);
  uint8_t Byte = 0;
  if (!ReadPlainByte(Byte)) return KeyReturn;  // end of input: a key wait goes on
  CheckBreak();
  return Byte;
}

bool ReadLine(std::string& Out) {
  if (Mode == ConsoleMode::Terminal) return ReadTerminalLine(Out);
  return ReadPlainLine(Out);
}

}  // namespace platform
