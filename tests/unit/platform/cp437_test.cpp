// Code page 437 against the code points of the standard, written here as
// Unicode numbers and not taken from the program's table, so a wrong glyph
// there fails by its byte.
#include <cstdio>
#include <vector>

#include "testutil.h"

namespace {

// Points[I] belongs to byte First + I, so leaving out or adding one code point shifts every later
// one in the run. The run at 0x80 has 38 points and therefore ends at 0xA5, right before the run
// at 0xA6.
struct CodeRun {
  const char* What;
  int First;                     // the byte of the first code point
  std::vector<char32_t> Points;  // one per byte from First on
};

// Together with printable ASCII, which the test adds by a loop, the runs cover bytes 1 to 255 once
// each. Byte 0 is in no run because it is shown as a blank and has its own check.
const CodeRun Runs[] = {
    {"symbols below 32", 0x01,
     {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
      0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
      0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
      0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC}},
    {"house", 0x7F, {0x2302}},
    {"accented letters and currency", 0x80,
     {0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1}},
    {"ordinals, inverted marks, fractions, guillemets", 0xA6,
     {0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1,
      0x00AB, 0x00BB}},
    {"shades", 0xB0, {0x2591, 0x2592, 0x2593}},
    {"box drawing", 0xB3,
     {0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
      0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
      0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
      0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565,
      0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C}},
    {"blocks", 0xDB, {0x2588, 0x2584, 0x258C, 0x2590, 0x2580}},
    {"Greek and mathematics", 0xE0,
     {0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0}},
    {"no-break space", 0xFF, {0x00A0}},
};

// The UTF-8 form of a code point below U+10000.
std::string Utf8Of(char32_t Cp) {
  std::string S;
  if (Cp < 0x80) {
    S += char(Cp);
  } else if (Cp < 0x800) {
    // The shift binds tighter than the bitwise or. U+00E9 gives 0xE9 >> 6 = 3, so 0xC3, and its
    // low six bits 0x29 give 0xA9.
    S += char(0xC0 | Cp >> 6);
    S += char(0x80 | (Cp & 0x3F));
  } else {
    // Four, six and six bits go into three bytes: U+2302 becomes 0xE2, 0x8C, 0x82.
    S += char(0xE0 | Cp >> 12);
    S += char(0x80 | (Cp >> 6 & 0x3F));
    S += char(0x80 | (Cp & 0x3F));
  }
  return S;
}

std::string ByteName(int B) {
  char Name[8];
  std::snprintf(Name, sizeof Name, "0x%02X", B);
  return Name;
}

// Checks one byte three ways: the table entry, the text conversion that should agree with it, and
// the way back from UTF-8. The trace puts the byte's number into each failure message.
void ExpectByteIs(int B, const std::string& Utf8) {
  SCOPED_TRACE(ByteName(B));
  const std::string Byte(1, char(B));
  EXPECT_EQ(platform::Cp437ToUtf8[B], Utf8);
  EXPECT_EQ(platform::Cp437ToUtf8Text(Byte), Utf8);
  EXPECT_EQ(platform::Utf8ToCp437(Utf8), Byte);
}

}  // namespace

TEST(CodePage437, EveryByteShowsItsStandardCodePoint) {
  // Marks the bytes already checked, so that overlapping runs and gaps between runs both show up.
  bool Listed[256] = {};
  for (const CodeRun& R : Runs) {
    SCOPED_TRACE(R.What);
    for (size_t I = 0; I < R.Points.size(); ++I) {
      const int B = R.First + int(I);
      // Must come before Listed is indexed: a run with too many points would otherwise write past
      // the array.
      ASSERT_LT(B, 256);
      ASSERT_FALSE(Listed[B]) << ByteName(B) << " twice in the list";
      Listed[B] = true;
      ExpectByteIs(B, Utf8Of(R.Points[I]));
    }
  }
  // Stops before 0x7F, whose glyph is the house from the runs and not an ASCII character.
  for (int B = 0x20; B < 0x7F; ++B) {  // printable ASCII is itself
    ASSERT_FALSE(Listed[B]);
    Listed[B] = true;
    ExpectByteIs(B, std::string(1, char(B)));
  }
  for (int B = 1; B < 256; ++B) EXPECT_TRUE(Listed[B]) << ByteName(B) << " not in the list";
  EXPECT_EQ(platform::Cp437ToUtf8Text(std::string(1, '\0')), " ");  // byte 0 shows blank
}

TEST(CodePage437, EveryByteRoundTrips) {
  // Byte 0 is left out because it cannot come back: it turns into a blank, and a blank reads as
  // 0x20.
  for (int I = 1; I < 256; ++I) {
    SCOPED_TRACE(I);
    std::string Byte(1, char(I));
    EXPECT_EQ(platform::Utf8ToCp437(platform::Cp437ToUtf8Text(Byte)), Byte);
  }
}

TEST(CodePage437, KnownGlyphsAndStrangers) {
  EXPECT_EQ(platform::Cp437ToUtf8Text("\xC4\xDA\xAF\xAE"), "\u2500\u250C\u00BB\u00AB");
  EXPECT_EQ(platform::Utf8ToCp437("\u00BB\u2591"), "\xAF\xB0");
  // A well-formed character without a counterpart gives one question mark for its three bytes,
  // whereas the malformed input below gives one for each byte.
  EXPECT_EQ(platform::Utf8ToCp437("a\u20ACb"), "a?b");    // no code page 437 form
  EXPECT_EQ(platform::Utf8ToCp437("\xC3"), "?");          // cut short
  EXPECT_EQ(platform::Utf8ToCp437("\xFF\xFEz"), "??z");   // malformed
  // Control characters pass through as their own byte here, so byte 0x01 results from U+0001 as
  // well as from U+263A. The exact conversion refuses such characters.
  EXPECT_EQ(platform::Utf8ToCp437("\x01\x7F"), "\x01\x7F");
}

TEST(CodePage437, ExactConversionRefusesWhatItLacksWithTheReason) {
  // every byte's glyph reads back as the byte, byte 0 (shown blank) as a blank
  for (int I = 1; I < 256; ++I) {
    SCOPED_TRACE(I);
    std::string Out, Why;
    ASSERT_TRUE(platform::Utf8ToCp437Exact(platform::Cp437ToUtf8[I], Out, Why)) << Why;
    EXPECT_EQ(Out, std::string(1, char(I)));
  }
  // Why is compared as a whole, so the wording is part of the contract. In the third entry the
  // literal is split before the b because a hex escape would otherwise take that letter in as
  // another digit.
  const struct {
    const char* Utf8;
    const char* Why;
  } Refused[] = {
      {"Caf\xE9", "the byte 0xE9 is not UTF-8"},
      {"\xC3", "the byte 0xC3 is not UTF-8"},
      {"a\xE6\x97\xA5" "b", "\"\xE6\x97\xA5\" (U+65E5) is not in code page 437"},
      {"en \xE2\x80\x93 dash", "\"\xE2\x80\x93\" (U+2013) is not in code page 437"},
      {"tab\there", "a control character (U+0009) is no text"},
      {"\x7F", "a control character (U+007F) is no text"},
  };
  for (const auto& R : Refused) {
    std::string Out, Why;
    EXPECT_FALSE(platform::Utf8ToCp437Exact(R.Utf8, Out, Why)) << R.Utf8;
    EXPECT_EQ(Why, R.Why);
  }
  EXPECT_TRUE(platform::PrintableAsciiText("plain ASCII text, longer than eight bytes"));
  // The refused byte is the ninth, straight after eight plain ones, so a check that stopped after
  // eight bytes would accept this text.
  EXPECT_FALSE(platform::PrintableAsciiText("eight by\x80"));
  EXPECT_FALSE(platform::PrintableAsciiText("tab\t"));
}
