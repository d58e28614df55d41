// Board paths on Windows: RA with backslashes or forward slashes, a drive
// letter or a UNC name, used as given; unset or empty, the root of the
// current drive.
#include "platform/windows/windows.h"

namespace platform {

namespace {

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

}  // namespace

std::string BoardDirectory(const std::string& RaDir) {
  // "/" alone is what an unset RA becomes: the same root, named in full.
  if (!RaDir.empty() && RaDir != "/" && RaDir != "\\") return RaDir;
  wchar_t Buf[MAX_PATH];
  const DWORD N = GetFullPathNameW(L"\\", MAX_PATH, Buf, nullptr);
  return N > 0 && N < MAX_PATH ? Narrow(std::wstring_view(Buf, N)) : std::string("\\");
}

std::string Join(const std::string& Dir, const std::string& Name) {
  if (Dir.empty()) return Name;
  const char Last = Dir.back();
  if (IsSeparator(Last) || (Dir.size() == 2 && Last == ':')) return Dir + Name;
  return Dir + "\\" + Name;
}

}  // namespace platform
