// The terminal: to be written (terminfo renderer).
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

bool UseColour = true;
bool Utf8Locale = true;
bool TerminalActive = false;

bool StartTerminal() { return false; }
void RenderScreen() {}
void RestoreTerminal() {}
void StopTerminal() {}
void TerminalSize(int& Rows, int& Cols) {
  winsize W{};
  Rows = Cols = 0;
  if (ioctl(1, TIOCGWINSZ, &W) == 0) {
    Rows = W.ws_row;
    Cols = W.ws_col;
  }
}

}  // namespace platform
