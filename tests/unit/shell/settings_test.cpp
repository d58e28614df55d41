// The environment read once at start-up: the texts each variable takes,
// the warning for one refused and the default that then stands.
#include <cstdlib>

#include "testutil.h"

namespace {

// A refused text must leave the caller's variable as it was, which is why the refused rows expect
// On to keep the true it starts with. The match covers the whole text: " off", "off " and "offf"
// are refused, so neither blanks nor extra letters are forgiven.
TEST(Settings, OnOrOffInAnyCase) {
  struct Case {
    const char* Text;
    bool Taken, On;
  };
  const Case Cases[] = {{"on", true, true},   {"ON", true, true},    {"On", true, true},
                        {"off", true, false}, {"OFF", true, false},  {"oFf", true, false},
                        {"no", false, true},  {"0", false, true},    {"false", false, true},
                        {"", false, true},    {" off", false, true}, {"off ", false, true},
                        {"offf", false, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    bool On = true;
    EXPECT_EQ(ParseOnOff(C.Text, On), C.Taken);
    EXPECT_EQ(On, C.On);
  }
}

TEST(Settings, ByteCountsWithBinarySuffixes) {
  struct Case {
    const char* Text;
    bool Taken;
    uint64_t Bytes;
  };
  // Loaded into Bytes before each parse and equal to no accepted result in the table, so a refused
  // text that still stored a partial number would show up.
  const uint64_t Unchanged = 12345;
  // The largest accepted G count is 17179869183, or 2^34 - 1: times 2^30 it gives 2^64 - 2^30,
  // which still fits in 64 bits. One more gives exactly 2^64, so the overflow check has to cover
  // the multiplication by the suffix as well as the digits.
  const Case Cases[] = {
      {"0", true, 0},
      {"1000", true, 1000},
      {"007", true, 7},
      {"1k", true, 1024},
      {"1K", true, 1024},
      {"200M", true, 200ull << 20},
      {"200m", true, 200ull << 20},
      {"3G", true, 3ull << 30},
      {"3g", true, 3ull << 30},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, Unchanged},  // past 64 bits
      {"17179869184G", false, Unchanged},          // 2^34 G is 2^64
      {"17179869183G", true, 17179869183ull << 30},
      {"", false, Unchanged},
      {"K", false, Unchanged},
      {"10KB", false, Unchanged},
      {"10 M", false, Unchanged},
      {" 10", false, Unchanged},
      {"-1", false, Unchanged},
      {"1.5M", false, Unchanged},
      {"10T", false, Unchanged},
      {"1e9", false, Unchanged},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    uint64_t Bytes = Unchanged;
    EXPECT_EQ(ParseByteCount(C.Text, Bytes), C.Taken);
    EXPECT_EQ(Bytes, C.Bytes);
  }
}

TEST(Settings, LockWaitSeconds) {
  struct Case {
    const char* Text;
    double Seconds;
  };
  // There is no separate sign of refusal here: empty and malformed texts both come back as 10
  // seconds, while "0" is a valid wait of its own. A bare leading or trailing point is accepted, a
  // comma is not.
  const Case Cases[] = {{"", 10},   {"0", 0},    {"0.2", 0.2}, {"30", 30}, {"1.", 1},
                        {".5", 0.5}, {"1,5", 10}, {"x", 10},    {"-1", 10}, {"1.2.3", 10}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_DOUBLE_EQ(LockWaitSeconds(C.Text), C.Seconds);
  }
}

class Environment : public PlainRun {
 protected:
  // setenv changes the whole process, so values left behind would reach later tests run in the
  // same process.
  void TearDown() override {
    for (const char* Name : Names) unsetenv(Name);
    PlainRun::TearDown();
  }
  // The order matters: Read pairs its values with these names by position, so a name inserted in
  // the middle shifts the arguments of every call after it.
  static constexpr const char* Names[] = {"RA", "KARVELOX_LOG", "KARVELOX_HISTORY",
                                          "KARVELOX_HISTORY_MAX_BYTES", "KARVELOX_LOCK_WAIT"};
  // The variables set as given (nullptr: unset), read; what standard error got.
  std::string Read(const std::vector<const char*>& Values, EnvironmentSettings& Env) {
    // Runs over all names, not just the given values, so a shorter list also clears what an
    // earlier Read in the same test had set. An empty string is set as empty, unlike nullptr,
    // which unsets.
    for (size_t I = 0; I < std::size(Names); ++I) {
      if (I < Values.size() && Values[I]) setenv(Names[I], Values[I], 1);
      else unsetenv(Names[I]);
    }
    return StandardErrorOf([&] { ReadEnvironment(Env); });
  }
};

TEST_F(Environment, UnsetIsTheDefaultsWithoutAWord) {
  EnvironmentSettings Env;
  // Starts as the opposite of the default, so the check for true below passes only if the read
  // assigns the field.
  Env.History = false;  // every field read anew
  EXPECT_EQ(Read({}, Env), "");
  EXPECT_EQ(Env.Ra, "");
  EXPECT_EQ(Env.Log, "");
  EXPECT_TRUE(Env.History);
  EXPECT_EQ(Env.HistoryMaxBytes, 100ull * 1024 * 1024);
  EXPECT_DOUBLE_EQ(Env.LockWait, 10);
  // set but empty is the same
  EXPECT_EQ(Read({"", "", "", "", ""}, Env), "");
  EXPECT_TRUE(Env.History);
  EXPECT_EQ(Env.HistoryMaxBytes, HistoryBytesDefault);
}

TEST_F(Environment, EachValueTaken) {
  EnvironmentSettings Env;
  EXPECT_EQ(Read({"/bbs/ra", "off", "OFF", "64k", "0.5"}, Env), "");
  EXPECT_EQ(Env.Ra, "/bbs/ra");
  EXPECT_EQ(Env.Log, "off");
  EXPECT_FALSE(Env.History);
  EXPECT_EQ(Env.HistoryMaxBytes, 65536u);
  EXPECT_DOUBLE_EQ(Env.LockWait, 0.5);
  // Reuses Env after History was read as off, so "On" has to turn it back.
  EXPECT_EQ(Read({nullptr, "/var/log/kvx.log", "On"}, Env), "");
  EXPECT_EQ(Env.Log, "/var/log/kvx.log");
  EXPECT_TRUE(Env.History);
}

TEST_F(Environment, ARefusedValueIsOneWarningAndTheDefault) {
  struct Case {
    const char* History;
    const char* MaxBytes;
    std::string Warning;
  };
  const std::string HistoryNo =
      "karvelox: warning: KARVELOX_HISTORY=\"no\" is neither on nor off; the history stays on\n";
  const std::string Bytes10MB =
      "karvelox: warning: KARVELOX_HISTORY_MAX_BYTES=\"10MB\" is not a number of bytes with an "
      "optional K, M or G (such as 500M); the limit stays 100 MiB\n";
  // With both values refused, the warnings are expected in this order, history first, since the
  // captured text is compared whole.
  const Case Cases[] = {
      {"no", nullptr, HistoryNo},
      {nullptr, "10MB", Bytes10MB},
      {"no", "10MB", HistoryNo + Bytes10MB},
      // a control byte in the value is shown escaped
      {"of\nf", nullptr,
       "karvelox: warning: KARVELOX_HISTORY=\"of\\x0af\" is neither on nor off; the history "
       "stays on\n"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Warning);
    EnvironmentSettings Env;
    EXPECT_EQ(Read({nullptr, nullptr, C.History, C.MaxBytes}, Env), C.Warning);
    EXPECT_TRUE(Env.History);
    EXPECT_EQ(Env.HistoryMaxBytes, HistoryBytesDefault);
  }
}

}  // namespace
