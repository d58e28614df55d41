#include "testutil.h"

TEST(CodePage437, EveryByteRoundTrips) {
  for (int I = 1; I < 256; ++I) {
    SCOPED_TRACE(I);
    std::string Byte(1, char(I));
    EXPECT_EQ(platform::Utf8ToCp437(platform::Cp437ToUtf8Text(Byte)), Byte);
  }
  EXPECT_EQ(platform::Cp437ToUtf8Text(std::string(1, '\0')), " ");
}

TEST(CodePage437, KnownGlyphsAndStrangers) {
  EXPECT_EQ(platform::Cp437ToUtf8Text("\xC4\xDA\xAF\xAE"), "\u2500\u250C\u00BB\u00AB");
  EXPECT_EQ(platform::Utf8ToCp437("\u00BB\u2591"), "\xAF\xB0");
  EXPECT_EQ(platform::Utf8ToCp437("a\u20ACb"), "a?b");    // no code page 437 form
  EXPECT_EQ(platform::Utf8ToCp437("\xC3"), "?");          // cut short
  EXPECT_EQ(platform::Utf8ToCp437("\xFF\xFEz"), "??z");   // malformed
  EXPECT_EQ(platform::Utf8ToCp437("\x01\x7F"), "\x01\x7F");
}
