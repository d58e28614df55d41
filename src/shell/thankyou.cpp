// The closing screen after menu mode is left with ESC.
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

void QuitByEscape() {}
void ThankYouScreen(const Text&, bool, int16_t) {}
