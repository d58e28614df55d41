// Shared by the fuzz targets: the entry point libFuzzer calls and the
// check that turns a broken promise into a crash report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

// A violated property aborts, so libFuzzer (or the replay driver) reports
// the input that broke it.
inline void Check(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", What);
  std::abort();
}
