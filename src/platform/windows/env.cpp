// The process's surroundings on Windows: the environment in UTF-8, the
// user's name, and the clocks (UTC for the audit log, the performance
// counter for waits and the pace of rendering).
#include <cstdio>

#include "platform/windows/windows.h"

namespace platform {

std::string GetEnv(const char* Name) {
  const std::wstring W = Widen(Name);
  wchar_t Small[512];
  DWORD N = GetEnvironmentVariableW(W.c_str(), Small, 512);
  if (N == 0) return std::string();
  if (N < 512) return Narrow(std::wstring_view(Small, N));
  std::wstring Big(N, L'\0');
  N = GetEnvironmentVariableW(W.c_str(), Big.data(), N);
  return Narrow(std::wstring_view(Big.data(), N));
}

std::string UserName() {
  wchar_t Buf[256];
  DWORD N = 256;
  if (GetUserNameW(Buf, &N) && N > 1) return Narrow(std::wstring_view(Buf, N - 1));
  const std::string V = GetEnv("USERNAME");
  return V.empty() ? std::string("unknown") : V;
}

std::string UtcTimestamp() {
  SYSTEMTIME T;
  GetSystemTime(&T);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(T.wYear),
                unsigned(T.wMonth), unsigned(T.wDay), unsigned(T.wHour), unsigned(T.wMinute),
                unsigned(T.wSecond));
  return Buf;
}

long long MonotonicNs() {
  static LARGE_INTEGER Frequency{};
  if (Frequency.QuadPart == 0) QueryPerformanceFrequency(&Frequency);
  LARGE_INTEGER Now;
  QueryPerformanceCounter(&Now);
  const long long F = Frequency.QuadPart;
  return Now.QuadPart / F * 1000000000LL + Now.QuadPart % F * 1000000000LL / F;
}

}  // namespace platform
