// KARVELOX: changes one setting across a range of message areas of a
// Remote Access 2.0x board's MESSAGES.RA.
#include "platform/platform.h"
#include "shell/shell.h"

int main(int Argc, char** Argv) {
  platform::TakeArguments(Argc, Argv);
  platform::ExitProgram(RunProgram(Argc, Argv));
}
