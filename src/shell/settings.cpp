// The environment read once at start-up into the run's settings: each
// variable's text checked here, the operations handed the values. A value
// that is refused is one warning, and the default stands.
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

char Lower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

bool SameWord(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (Lower(A[I]) != Lower(B[I])) return false;
  return true;
}

}  // namespace

bool ParseOnOff(std::string_view Text, bool& On) {
  if (SameWord(Text, "on")) On = true;
  else if (SameWord(Text, "off")) On = false;
  else return false;
  return true;
}

bool ParseByteCount(std::string_view Text, uint64_t& Bytes) {
  unsigned Shift = 0;
  if (!Text.empty()) {
    switch (Lower(Text.back())) {
      case 'k': Shift = 10; break;
      case 'm': Shift = 20; break;
      case 'g': Shift = 30; break;
      default: break;
    }
    if (Shift) Text.remove_suffix(1);
  }
  if (Text.empty()) return false;
  uint64_t N = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    const uint64_t Digit = uint64_t(C - '0');
    if (N > (UINT64_MAX - Digit) / 10) return false;
    N = N * 10 + Digit;
  }
  if (N > (UINT64_MAX >> Shift)) return false;
  Bytes = N << Shift;
  return true;
}

double LockWaitSeconds(std::string_view Text) {
  // Read by hand: digits with an optional fraction, whatever the locale's
  // decimal sign; anything else is the default.
  double W = 0, Scale = 0;
  for (char C : Text) {
    if (C == '.' && Scale == 0) {
      Scale = 1;
    } else if (C >= '0' && C <= '9' && W < 3600) {
      if (Scale > 0) W += (C - '0') * (Scale /= 10);
      else W = W * 10 + (C - '0');
    } else {
      return 10;
    }
  }
  return Text.empty() ? 10 : W;
}

void ReadEnvironment(EnvironmentSettings& Env) {
  Env = EnvironmentSettings{};
  Env.Ra = platform::GetEnv("RA");
  Env.Log = platform::GetEnv("KARVELOX_LOG");
  const std::string History = platform::GetEnv("KARVELOX_HISTORY");
  if (!History.empty() && !ParseOnOff(History, Env.History))
    platform::Warn("karvelox: warning: KARVELOX_HISTORY=\"" + History +
                   "\" is neither on nor off; the history stays on");
  const std::string MaxBytes = platform::GetEnv("KARVELOX_HISTORY_MAX_BYTES");
  if (!MaxBytes.empty() && !ParseByteCount(MaxBytes, Env.HistoryMaxBytes))
    platform::Warn("karvelox: warning: KARVELOX_HISTORY_MAX_BYTES=\"" + MaxBytes +
                   "\" is not a number of bytes with an optional K, M or G (such as 500M); "
                   "the limit stays 100 MiB");
  Env.LockWait = LockWaitSeconds(platform::GetEnv("KARVELOX_LOCK_WAIT"));
}
