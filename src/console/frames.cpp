// The screen primitives of the system's own: the framed box, the cursor
// shapes and the closing move after every report.
#include "console/console.h"
#include "platform/platform.h"

namespace {

void WriteRule(int16_t Left, int16_t Right, uint8_t LeftCorner, uint8_t RightCorner) {
  platform::WriteChar(LeftCorner);
  for (int Col = Left + 1; Col <= Right - 1; ++Col) platform::WriteChar(196);
  platform::WriteChar(RightCorner);
  // The line end is part of the drawing: on the last rows it scrolls.
  platform::LineEnd();
}

}  // namespace

void FramedBox(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom, int16_t TextColour,
               int16_t Background) {
  platform::SetWindow(1, 1, 80, 25);
  platform::SetTranscriptOff(true);  // a frame is no part of a plain transcript
  platform::SetTextColour(TextColour);
  platform::SetBackground(Background);
  platform::MoveCursor(Left, Top);
  WriteRule(Left, Right, 218, 191);
  for (int Row = Top + 1; Row <= Bottom - 1; ++Row) {
    platform::MoveCursor(Left, Row);
    platform::WriteChar(179);
    platform::MoveCursor(Right, Row);
    platform::WriteChar(179);
  }
  platform::MoveCursor(Left, Bottom);
  WriteRule(Left, Right, 192, 217);
  platform::SetTranscriptOff(false);
  platform::SetWindow(Left + 1, Top + 1, Right - 1, Bottom - 1);
  platform::ClearWindow();
}

void SetCursorShape(char Shape) {
  switch (Shape) {
    case 'O': platform::SetCursorType(10, 0); break;
    case 'B': platform::SetCursorType(0, 7); break;
    case 'S': platform::SetCursorType(6, 7); break;
    default: break;
  }
}

void EndReport() {
  for (int I = 0; I < 4; ++I) platform::LineEnd();
  platform::MoveCursor(1, 17);
}

void WriteText(const Text& T) { platform::WriteChars(View(T)); }

void WriteLine(std::string_view S) {
  platform::WriteChars(S);
  platform::LineEnd();
}
