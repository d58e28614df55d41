// Fields of a full-screen keyword: text put straight into the cells of the
// screen model, cut or padded to a width, so a line never wraps or scrolls
// and the cursor stays where it is.
#include "console/console.h"
#include "platform/platform.h"

void PutField(int Col, int Row, std::string_view Cp437, int Width, uint8_t Attr) {
  platform::Screen& S = platform::TheScreen;
  if (Row < 1 || Row > S.Rows || Col < 1) return;
  const int Last = std::min(Col + Width - 1, S.Cols);
  for (int C = Col, I = 0; C <= Last; ++C, ++I) {
    const uint8_t Ch = size_t(I) < Cp437.size() ? uint8_t(Cp437[size_t(I)]) : uint8_t(' ');
    platform::CellAt(S, C, Row) = platform::Cell{Ch, Attr};
  }
}

uint8_t Colours(int Text, int Background) { return uint8_t((Background & 7) << 4 | (Text & 15)); }
