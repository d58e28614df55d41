// The help listing of the option "?".
#include "console/console.h"
#include "platform/platform.h"
#include "shell/shell.h"

void ShowHelp() {}
void WriteUsage() {}
