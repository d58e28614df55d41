// The names of the kept versions read and made, and how many of the oldest
// go under the limits.
#include "platform/internal.h"
#include "testutil.h"

namespace {

using platform::HistoryVersion;

TEST(VersionNames, ReadWhateverTheWidth) {
  // Sequence counts only when Taken is true; for a refused name the loop stops before the parsed
  // version is looked at.
  struct Case {
    std::string Name;
    bool Taken;
    uint64_t Sequence;
  };
  // The shared tail keeps the digits in front as the one thing that varies, so these cases test
  // the number alone; the later ones spell out a damaged tail in full.
  const std::string Stamp = "-20260102T030405Z.ra";
  const Case Cases[] = {
      {"1" + Stamp, true, 1},
      {"000001" + Stamp, true, 1},
      {"000123" + Stamp, true, 123},
      {"999999" + Stamp, true, 999999},
      {"1000000" + Stamp, true, 1000000},
      {"999999999" + Stamp, true, 999999999},
      {"1000000000" + Stamp, true, 1000000000},   // ten digits, once refused
      {"4294967296" + Stamp, true, 4294967296},   // past 32 bits
      {"0000000000000000001" + Stamp, true, 1},   // 19 digits
      {"9999999999999999999" + Stamp, true, 9999999999999999999ull},
      {"10000000000000000000" + Stamp, false, 0},  // 20 digits
      {Stamp, false, 0},
      {"12a" + Stamp, false, 0},
      {"-1" + Stamp, false, 0},
      {"000001-20260102T030405Z.RA", false, 0},
      {"000001-20260102T030405Z.ra.tmp", false, 0},
      {"000001-2026010T030405Z.ra", false, 0},
      {"000001-20260102X030405Z.ra", false, 0},
      {".karvelox-version.tmp", false, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    HistoryVersion V;
    EXPECT_EQ(platform::ParseVersionName(C.Name, V), C.Taken);
    // Nothing is asked of V after a refusal, so ParseVersionName may leave it in any state.
    if (!C.Taken) continue;
    EXPECT_EQ(V.Sequence, C.Sequence);
    // The stamp's 20260102T030405Z comes back with dashes, a blank and colons, the same form
    // NextVersion is given below.
    EXPECT_EQ(V.Time, "2026-01-02 03:04:05");
    EXPECT_EQ(V.Name, C.Name);
  }
}

TEST(VersionNames, TheNextOneSixDigitsAtLeastAndReadBack) {
  struct Case {
    // Last is the highest sequence already used; 0 stands for no version yet and gives 000001.
    uint64_t Last;
    const char* Name;
  };
  const Case Cases[] = {
      {0, "000001-20260102T030405Z.ra"},
      {41, "000042-20260102T030405Z.ra"},
      {999999, "1000000-20260102T030405Z.ra"},
      {999999999, "1000000000-20260102T030405Z.ra"},
      {4294967295, "4294967296-20260102T030405Z.ra"},
      {9999999999999999998ull, "9999999999999999999-20260102T030405Z.ra"},
      // the largest stays the largest: a longer name would be read as none
      {9999999999999999999ull, "9999999999999999999-20260102T030405Z.ra"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const HistoryVersion V = platform::NextVersion(C.Last, "2026-01-02 03:04:05");
    EXPECT_EQ(V.Name, C.Name);
    HistoryVersion Back;
    // An assertion, since Back means nothing if the name just made can't be read again.
    ASSERT_TRUE(platform::ParseVersionName(V.Name, Back));
    EXPECT_EQ(Back.Sequence, V.Sequence);
  }
}

// Versions of the sizes given, oldest first.
std::vector<HistoryVersion> Sized(const std::vector<uint64_t>& Sizes) {
  std::vector<HistoryVersion> Kept;
  for (uint64_t S : Sizes) {
    HistoryVersion V;
    // The size before the push gives 1, 2, 3 and so on; Name and Time stay empty, so OldestToDrop
    // is tested on numbers alone.
    V.Sequence = Kept.size() + 1;
    V.Size = S;
    Kept.push_back(V);
  }
  return Kept;
}

TEST(VersionLimits, OldestToDrop) {
  struct Case {
    const char* What;
    std::vector<uint64_t> Kept;
    // The room to keep for versions not yet written: {1, 10} is one version of 10 bytes, and {} is
    // none.
    platform::VersionsToCome Coming;
    uint32_t MaxVersions;
    uint64_t MaxBytes;
    // Counted from the oldest end. For {10, 10, 11} under 30 bytes the sum is 31, and dropping one
    // leaves 21, so Drop is 1.
    size_t Drop;
  };
  const Case Cases[] = {
      {"within both limits", {10, 10, 10}, {}, 20, 100, 0},
      {"one too many", {10, 10, 10}, {}, 2, 100, 1},
      {"one to come makes one too many", {10, 10, 10}, {1, 10}, 3, 100, 1},
      {"bytes exactly at the limit", {10, 10, 10}, {}, 20, 30, 0},
      {"a byte over", {10, 10, 11}, {}, 20, 30, 1},
      {"three boards of 33.6 MB under 100 MiB", {33600000, 33600000, 33600000}, {1, 33600000},
       20, 100ull << 20, 1},
      // a limit below one board keeps the newest version
      {"limit below the newest, none to come", {10, 10, 10}, {}, 20, 5, 2},
      {"limit below the one to come", {10, 10, 10}, {1, 10}, 20, 5, 3},
      {"a limit of nothing", {10}, {}, 20, 0, 0},
      {"no versions yet", {}, {}, 20, 0, 0},
      {"no versions yet, one to come", {}, {1, 10}, 20, 0, 0},
      {"a count limit of one", {10, 10}, {}, 1, 100, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // The three boards make 100.8 million bytes and the one to come brings that to 134.4 million;
    // 100 MiB is 104,857,600, so a single drop is enough. With nothing to come the newest stays
    // even over the limit.
    EXPECT_EQ(platform::OldestToDrop(Sized(C.Kept), C.Coming, C.MaxVersions, C.MaxBytes), C.Drop);
  }
}

}  // namespace
