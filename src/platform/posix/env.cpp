// The process's surroundings: the environment, the user's name, and the
// clocks (UTC for the audit log, monotonic for the lock wait and the pace
// of rendering).
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/internal.h"
#include "platform/posix/posix.h"
#include "platform/platform.h"

namespace platform {

void TakeArguments(int&, char**&) {}  // the bytes the program was given

std::string GetEnv(const char* Name) {
  const char* V = std::getenv(Name);
  return V ? std::string(V) : std::string();
}

std::string UserName() {
  if (const passwd* P = getpwuid(geteuid()); P && P->pw_name && *P->pw_name)
    return P->pw_name;
  for (const char* Name : {"USER", "LOGNAME"}) {
    std::string V = GetEnv(Name);
    if (!V.empty()) return V;
  }
  return std::to_string(unsigned(geteuid()));
}

std::string UtcTimestamp() {
  std::time_t Now = std::time(nullptr);
  std::tm T{};
  gmtime_r(&Now, &T);
  char Buf[32];
  std::strftime(Buf, sizeof Buf, "%Y-%m-%d %H:%M:%S", &T);
  return Buf;
}

long long MonotonicNs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return (long long)T.tv_sec * 1000000000LL + T.tv_nsec;
}

}  // namespace platform
