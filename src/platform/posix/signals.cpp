// Process start-up and signals: descriptors 0-2, SIGPIPE and SIGXFSZ, the
// break flag, SIGTERM and SIGHUP, the one place the signal mask changes
// (held while the area file is replaced, briefly while bytes go to the
// terminal), and the terminal given back on a crash.
#include <signal.h>
#include <unistd.h>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

volatile int BreakPending = 0;

namespace {

void OnBreak(int) { BreakPending = 1; }

void OnTerminate(int Sig) {
  RestoreTerminal();
  DropHeldLock();
  _exit(128 + Sig);
}

// A crash, or SIGQUIT, must not leave the terminal in raw mode: the handler
// restores it, puts back the action that was there before (the default, or
// a sanitizer's report) and lets that act: a sent signal is sent again, a
// faulting instruction faults again when the handler returns.
const int CrashSignals[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS};
constexpr int CrashCount = sizeof CrashSignals / sizeof CrashSignals[0];
struct sigaction CrashOld[CrashCount];

void OnCrash(int Sig, siginfo_t* Info, void*) {
  RestoreTerminal();
  for (int I = 0; I < CrashCount; ++I)
    if (CrashSignals[I] == Sig) sigaction(Sig, &CrashOld[I], nullptr);
  if (!Info || Info->si_code <= 0) raise(Sig);  // sent by kill, raise or abort
}

void HandleCrashes() {
  struct sigaction A {};
  A.sa_sigaction = OnCrash;
  sigemptyset(&A.sa_mask);
  A.sa_flags = SA_SIGINFO | SA_NODEFER;  // NODEFER: the raise inside acts at once
  for (int I = 0; I < CrashCount; ++I) sigaction(CrashSignals[I], &A, &CrashOld[I]);
}

sigset_t HeldSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, SIGINT);
  sigaddset(&Set, SIGTERM);
  sigaddset(&Set, SIGHUP);
  return Set;
}

}  // namespace

void HandleSignal(int Sig, void (*Handler)(int)) {
  struct sigaction A {};
  A.sa_handler = Handler;
  sigemptyset(&A.sa_mask);
  A.sa_flags = 0;  // no SA_RESTART: a blocked read returns and sees the break
  sigaction(Sig, &A, nullptr);
}

void StartProcess() {
  FillStandardDescriptors();
  signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit fails with EFBIG (disk full, or one
  // warning for the audit log) instead of killing the run mid-report.
  signal(SIGXFSZ, SIG_IGN);
  HandleSignal(SIGINT, OnBreak);
  HandleSignal(SIGTERM, OnTerminate);
  HandleSignal(SIGHUP, OnTerminate);
  HandleCrashes();
}

void EndProcess(int Code) { _exit(Code); }

void CheckBreak() {
  if (BreakPending) BreakStop();
}

namespace {
// Holds nest: the replacement holds them inside the caller's longer hold
// (the replacement and the audit log of its edit).
int HoldDepth = 0;
}  // namespace

void HoldSignals() {
  if (HoldDepth++ > 0) return;
  sigset_t Set = HeldSignals();
  sigprocmask(SIG_BLOCK, &Set, nullptr);
}

void ReleaseSignals() {
  if (HoldDepth > 0 && --HoldDepth > 0) return;
  sigset_t Set = HeldSignals();
  sigprocmask(SIG_UNBLOCK, &Set, nullptr);
  CheckBreak();
}

void HoldSignalsBriefly(sigset_t& Before) {
  sigset_t Set = HeldSignals();
  sigprocmask(SIG_BLOCK, &Set, &Before);
}

void EndBriefHold(const sigset_t& Before) { sigprocmask(SIG_SETMASK, &Before, nullptr); }

}  // namespace platform
