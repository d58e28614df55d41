// The process's surroundings on Windows: the arguments and the environment
// read as UTF-16 and given in UTF-8, the user's name, and the clocks (UTC for the audit log, the performance
// counter for waits and the pace of rendering).
#include <cstdio>

#include "platform/windows/windows.h"

namespace platform {

std::vector<std::wstring> SplitCommandLine(std::wstring_view Line) {
  std::vector<std::wstring> Args;
  const size_t End = Line.size();
  size_t At = 0;
  const auto Blank = [&](size_t I) { return Line[I] == L' ' || Line[I] == L'\t'; };
  // The program's name: no escapes, a quote groups up to the next one.
  std::wstring Name;
  if (At < End && Line[At] == L'"') {
    for (++At; At < End && Line[At] != L'"'; ++At) Name += Line[At];
    if (At < End) ++At;
  } else {
    for (; At < End && !Blank(At); ++At) Name += Line[At];
  }
  Args.push_back(Name);
  // The rest. Quotes counts the quotes of a group: 1 inside one; a second
  // quote closes it, a third (a doubled quote inside) is a literal quote
  // and leaves it closed.
  int Quotes = 0;
  size_t Slashes = 0;
  bool InArg = false;
  std::wstring Arg;
  for (; At < End; ++At) {
    const wchar_t C = Line[At];
    if (Blank(At) && Quotes == 0) {
      if (InArg) Args.push_back(Arg);
      Arg.clear();
      InArg = false;
      Slashes = 0;
      continue;
    }
    InArg = true;
    if (C == L'\\') {
      ++Slashes;
      Arg += C;
      continue;
    }
    if (C != L'"') {
      Slashes = 0;
      Arg += C;
      continue;
    }
    // A quote after Slashes backslashes: half of them stay; an odd one
    // left over makes the quote literal, else it groups.
    Arg.resize(Arg.size() - Slashes + Slashes / 2);
    if (Slashes % 2) {
      Arg += L'"';
    } else {
      ++Quotes;
    }
    Slashes = 0;
    for (; At + 1 < End && Line[At + 1] == L'"'; ++At) {
      if (++Quotes == 3) {
        Arg += L'"';
        Quotes = 0;
      }
    }
    if (Quotes == 2) Quotes = 0;
  }
  if (InArg) Args.push_back(Arg);
  return Args;
}

void TakeArguments(int& Argc, char**& Argv) {
  static std::vector<std::string> Args;
  static std::vector<char*> Pointers;
  const wchar_t* Line = GetCommandLineW();
  if (!Line || !*Line) return;  // nothing better than what the C runtime gave
  for (const std::wstring& W : SplitCommandLine(Line)) Args.push_back(Narrow(W));
  for (std::string& A : Args) Pointers.push_back(A.data());
  Pointers.push_back(nullptr);
  Argc = int(Args.size());
  Argv = Pointers.data();
}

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
