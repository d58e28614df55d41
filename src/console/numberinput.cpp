// The console's integer read, as the range prompts use it.
#include "console/console.h"
#include "platform/places.h"
#include "platform/platform.h"

void ReadText(Text& T) {
  std::string Line;
  platform::ReadLine(Line);
  T = MakeText(Line);
}

int16_t ReadNumber(std::string_view Prompt) {
  // The stop of a bad answer, with which prompt and what was typed.
  const auto Stop = [Prompt](const std::string& Typed, const char* Problem) {
    platform::Reason(Typed + " at \"" + std::string(Prompt) + "\" " + Problem + "; nothing changed");
    platform::RunErrorStop(platform::ErrBadNumber, platform::PlaceReadNumber);
  };
  std::string Line;
  size_t Start = 0;
  for (;;) {
    // RETURN on an empty line moves to the next row and keeps waiting.
    if (!platform::ReadLine(Line)) Stop("the end of the input", "gave no answer");
    Start = Line.find_first_not_of(' ');
    if (Start != std::string::npos) break;
  }
  size_t End = Line.find(' ', Start);
  const std::string_view Typed =
      std::string_view(Line).substr(Start, End == std::string::npos ? std::string::npos : End - Start);
  int ErrorPos = 0;
  int32_t Value = TextToNumber(MakeText(Typed), ErrorPos);
  const std::string Shown = "\"" + platform::Cp437ToUtf8Text(Typed) + "\"";
  if (ErrorPos != 0) Stop(Shown, "is not a number");
  if (Value < -32768 || Value > 32767) Stop(Shown, "is not a number from -32768 to 32767");
  return int16_t(Value);
}
