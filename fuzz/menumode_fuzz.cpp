// Menu mode driven by random key streams against the screen model: the
// bytes arrive as keys through the plain-mode input, then a line end and
// ESC keys back out of whatever is open. Each pass of the menu must end
// with an option code menu mode can give, a value text that fits the code,
// a main-menu line from 1 to 10, and the window and cursor on the screen.
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "fuzz.h"
#include "platform/platform.h"
#include "platform/testhooks.h"
#include "shell/shell.h"

namespace {

constexpr size_t MaxKeys = 4096;  // the pipe takes it all at once
const char Tail[] = "\n\x1b\x1b\x1b\x1b\x1b\x1b";

void CheckScreen() {
  const platform::Screen& S = platform::TheScreen;
  Check(S.Left >= 1 && S.Left <= S.Right && S.Right <= 80, "window columns off the screen");
  Check(S.Top >= 1 && S.Top <= S.Bottom && S.Bottom <= 25, "window rows off the screen");
  Check(S.Col >= 1 && S.Col <= S.Right - S.Left + 1, "cursor column outside the window");
  Check(S.Row >= 1 && S.Row <= S.Bottom - S.Top + 1, "cursor row outside the window");
}

void CheckChoice() {
  const uint16_t C = Params.OptionCode;
  Check((C >= 2 && C <= 22) || C == 30 || C == 75, "an option code menu mode cannot give");
  Check(Params.MenuPosition >= 1 && Params.MenuPosition <= 10, "main-menu line outside 1 to 10");
  const std::string_view V = View(Params.ValueText);
  if (C == 14) Check(V == "1" || V == "2" || V == "3", "area type value");
  if (C == 15) Check(V.size() == 1 && V[0] >= '1' && V[0] <= '5', "status value");
  if (C >= 16 && C <= 19) Check(V == "yes" || V == "no", "toggle value");
  if (C == 30) Check(SameText(Params.OptionText, "NULL"), "ESC without NULL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > MaxKeys) return 0;
  int Fds[2];
  Check(pipe(Fds) == 0, "no pipe");
  const bool Written = write(Fds[1], Data, Size) == ssize_t(Size) &&
                       write(Fds[1], Tail, sizeof Tail - 1) == ssize_t(sizeof Tail - 1);
  close(Fds[1]);
  Check(Written, "the keys do not fit the pipe");

  std::string Transcript;
  platform::Mode = platform::ConsoleMode::Plain;
  platform::ResetScreen();
  platform::PlainCapture = &Transcript;
  platform::InputFd = Fds[0];
  ResetParameterBlock(Params);
  Params.FirstAreaText = MakeText("1");
  Params.LastAreaText = MakeText("40");
  Params.GroupText = MakeText("0");
  DrawBanner();
  // Passes as the dispatch loop makes them (without running the options):
  // the later ones meet the end of input, where every key is RETURN.
  for (int Pass = 0; Pass < 3; ++Pass) {
    Params.OptionCode = 0;
    Params.OptionText = MakeText("MENU\\");
    ParseOption(Params);
    CheckChoice();
    CheckScreen();
    if (Params.OptionCode == 30) break;
  }
  platform::PlainCapture = nullptr;
  platform::InputFd = 0;
  close(Fds[0]);
  return 0;
}
