// Stands in for libFuzzer where the compiler has none: feeds every file
// named on the command line, or every file in a directory named there, to
// the fuzz target once. Words starting with "-" (libFuzzer's options) are
// ignored, so both builds take the same command line.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz.h"

namespace {

std::vector<std::string> InputsOf(const std::string& Path) {
  struct stat S {};
  if (stat(Path.c_str(), &S) != 0) return {};
  if (!S_ISDIR(S.st_mode)) return {Path};
  std::vector<std::string> Files;
  if (DIR* D = opendir(Path.c_str())) {
    while (dirent* E = readdir(D))
      if (E->d_name[0] != '.') Files.push_back(Path + "/" + E->d_name);
    closedir(D);
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

int main(int Argc, char** Argv) {
  int Count = 0;
  for (int A = 1; A < Argc; ++A) {
    if (Argv[A][0] == '-') continue;
    const std::vector<std::string> Files = InputsOf(Argv[A]);
    if (Files.empty()) {
      std::fprintf(stderr, "replay: nothing to read in %s\n", Argv[A]);
      return 1;
    }
    for (const std::string& F : Files) {
      std::ifstream In(F, std::ios::binary);
      const std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                                       std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
      ++Count;
    }
  }
  std::printf("replayed %d inputs\n", Count);
  return Count > 0 ? 0 : 1;
}
