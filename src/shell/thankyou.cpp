// The closing screen after menu mode is left with ESC: the farewell line,
// then a box with the heading, the title, the request for contributions and
// the contact lines. Nothing is restored afterwards; the program ends.
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// Fills the window's first row exactly: 59 characters.
const char* const Heading =
    "        \xAF\xB0\xB1\xB2 Thank You for Using this Program \xB2\xB1\xB0\xAE         ";
// Only the heading may reach the window's last column: a longer title would
// wrap, push every line below it down and scroll the box.
constexpr int TitleMax = 58;

const char* const Request[3] = {
    "      If you found this program useful and wish",
    "    to contribute toward future versions of this and",
    "    other helpful utilities, Please send to:",
};

// Placeholder contact lines: no real person or address.
const char* const Contact[4] = {
    "          Quarn INC.",
    "          c/o The Sysop Desk",
    "          P.O. Box 0000",
    "          Anytown, ST 00000",
};

}  // namespace

void QuitByEscape() {
  WriteLine("<ESC> entered, program terminated.. That`s all folks!!");
  ThankYouScreen(MakeText("KARVELOX : The Global Message Area Modifier for RA 2.0"), true, 8);
}

void ThankYouScreen(const Text& Title, bool Wait, int16_t TopRow) {
  SetCursorShape('O');
  FramedBox(10, TopRow, 70, int16_t(TopRow + 15), 15, 1);
  platform::SetTextColour(14);
  platform::SetBackground(5);
  // Writing the last character moves the cursor to row 2; the line end to 3.
  WriteLine(Heading);
  platform::SetTextColour(10);
  platform::SetBackground(1);
  const int Len = Title.Len < TitleMax ? Title.Len : TitleMax;
  platform::MoveCursor(30 - Len / 2, 3);
  platform::WriteChars(View(Title).substr(0, size_t(Len)));
  platform::LineEnd();
  platform::LineEnd();
  platform::SetTextColour(11);
  for (const char* Line : Request) WriteLine(Line);
  platform::LineEnd();
  platform::SetTextColour(14);
  for (const char* Line : Contact) WriteLine(Line);
  platform::LineEnd();
  platform::SetTextColour(11);
  if (Wait) {
    // Not ended: a line end on the window's last row would scroll the box.
    platform::WriteChars("                           Hit any key to continue!");
    platform::ReadKey();
  }
  SetCursorShape('S');
}
