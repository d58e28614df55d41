// The whole of a text file read in blocks, on every system: the opening
// and the reads are the system's (files.cpp, windows/files.cpp).
#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

int ReadWholeFile(const std::string& Path, std::string& Out, std::string& Why) {
  Out.clear();
  int Fd = -1;
  if (int E = OpenRegularFile(Path, Fd, Why)) return E;
  constexpr size_t Block = 64 * 1024;
  size_t Got = 0;
  do {
    const size_t At = Out.size();
    Out.resize(At + Block);
    const int E = ReadTextBlock(Fd, reinterpret_cast<uint8_t*>(Out.data() + At), Block, Got, Why);
    Out.resize(At + Got);
    if (E != ErrNone) {
      CloseReadFile(Fd);
      return E;
    }
  } while (Got == Block);
  CloseReadFile(Fd);
  return ErrNone;
}

}  // namespace platform
