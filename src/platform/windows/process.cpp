// Process start-up and the console's control events on Windows: missing
// standard handles filled with the null device, Ctrl-C and Ctrl-Break
// through a control handler (the break, as SIGINT is elsewhere), closing
// the console or shutting the system down as SIGHUP and SIGTERM are, each
// held while the area file is replaced; a logoff left to the system; and
// the console given back on a crash.
#include "platform/windows/windows.h"

namespace platform {

volatile int BreakPending = 0;

namespace {

HANDLE BreakSignal = nullptr;  // set by the handler: the readers wake
volatile LONG HoldDepth = 0;

// A closed standard handle gets the null device, so no board file is
// taken for it; standard output's is opened read-only, so writing fails
// and the run reports it.
void FillStandardHandles() {
  const DWORD Which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const DWORD Access[3] = {GENERIC_READ, GENERIC_READ, GENERIC_WRITE};
  for (int I = 0; I < 3; ++I) {
    const HANDLE H = GetStdHandle(Which[I]);
    if (H && H != INVALID_HANDLE_VALUE) continue;
    const HANDLE Null = CreateFileW(L"NUL", Access[I], FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (Null != INVALID_HANDLE_VALUE) SetStdHandle(Which[I], Null);
  }
}

// The end of a session or a closed console: as SIGHUP (129) and SIGTERM
// (143), after the replacement when it is under way (Windows allows the
// handler a few seconds).
[[noreturn]] void Terminate(int Code) {
  for (int Waited = 0; HoldDepth > 0 && Waited < 4000; Waited += 10) Sleep(10);
  RestoreTerminal();
  DropHeldLock();
  EndProcess(Code);
}

BOOL WINAPI OnControl(DWORD Event) {
  switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      BreakPending = 1;
      SetEvent(BreakSignal);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      Terminate(128 + 1);
    case CTRL_LOGOFF_EVENT:
      // Only a process of a service gets this (an interactive one has been
      // ended by then), when any user logs off: the default handler that
      // Windows gives a service's console process lets it run on, so a run
      // that a service started is not ended by someone else's logoff.
      return FALSE;
    default:  // CTRL_SHUTDOWN_EVENT: the system is going down
      Terminate(128 + 15);
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreTerminal();
  return EXCEPTION_CONTINUE_SEARCH;  // the system's report follows
}

}  // namespace

HANDLE BreakEvent() { return BreakSignal; }

void StartProcess() {
  FillStandardHandles();
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);  // no dialog for a drive
  BreakSignal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
}

// TerminateProcess, not ExitProcess: no DLL is told, so no thread that a
// control event or a blocked read left behind can hold the end up.
void EndProcess(int Code) {
  TerminateProcess(GetCurrentProcess(), UINT(Code));
  ExitProcess(UINT(Code));
}

void CheckBreak() {
  if (BreakPending && HoldDepth == 0) BreakStop();
}

void HoldSignals() { InterlockedIncrement(&HoldDepth); }

void ReleaseSignals() {
  if (HoldDepth > 0) InterlockedDecrement(&HoldDepth);
  CheckBreak();
}

}  // namespace platform
