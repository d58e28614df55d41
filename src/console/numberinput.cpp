// The console's integer read, as the range prompts use it.
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

void ReadText(Text& T) {
  std::string Line;
  platform::ReadLine(Line);
  T = MakeText(Line);
}

int16_t ReadNumber() {
  std::string Line;
  size_t Start = 0;
  for (;;) {
    // RETURN on an empty line moves to the next row and keeps waiting.
    if (!platform::ReadLine(Line)) platform::RunErrorStop(platform::ErrBadNumber, platform::PlaceReadNumber);
    Start = Line.find_first_not_of(' ');
    if (Start != std::string::npos) break;
  }
  size_t End = Line.find(' ', Start);
  Text Word = MakeText(std::string_view(Line).substr(Start, End == std::string::npos ? std::string::npos : End - Start));
  int ErrorPos = 0;
  int32_t Value = TextToNumber(Word, ErrorPos);
  if (ErrorPos != 0 || Value < -32768 || Value > 32767)
    platform::RunErrorStop(platform::ErrBadNumber, platform::PlaceReadNumber);
  return int16_t(Value);
}
