// The key decoder on raw byte streams, as a terminal may send them: the
// first byte picks the locale and whether the browse keys are on, the rest
// is decoded key by key. Each key
// uses at least one byte and no more than there are, gives a character,
// an extended key with a known scan code, or a dropped sequence, and is
// never decoded as another key when fewer bytes follow it; only the tail
// of the stream may be partial, and never longer than the longest sequence.
#include "fuzz.h"
#include "platform/platform.h"

namespace {

bool KnownScan(int Scan, bool Browse) {
  if (Scan == 71 || Scan == 72 || Scan == 75 || Scan == 77 || Scan == 79 || Scan == 80) return true;
  return Browse && (Scan == 15 || Scan == 59 || Scan == 73 || Scan == 81 || Scan == 83);
}

constexpr size_t LongestPartial = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  platform::Utf8Locale = (Data[0] & 1) != 0;
  const bool Browse = (Data[0] & 2) != 0;
  platform::SetBrowseKeys(Browse);
  const uint8_t* Bytes = Data + 1;
  const size_t N = Size - 1;
  size_t Used = 0;
  int Ch = 0, Scan = 0;
  Check(platform::DecodeKey(Bytes, 0, Used, Ch, Scan) == platform::KeyParse::NotKey,
        "no bytes must be no key");
  for (size_t Off = 0; Off < N;) {
    const size_t Left = N - Off;
    const platform::KeyParse R = platform::DecodeKey(Bytes + Off, Left, Used, Ch, Scan);
    Check(R != platform::KeyParse::NotKey, "bytes that are no key");
    if (R == platform::KeyParse::Partial) {
      Check(Left <= LongestPartial, "a partial key longer than any sequence");
      Check(Bytes[Off] == 27 || Bytes[Off] >= 0x80, "a partial key that starts with neither ESC nor a UTF-8 lead");
      break;
    }
    Check(Used >= 1 && Used <= Left, "a key of no bytes or of more bytes than given");
    Check(Ch >= -1 && Ch <= 255, "a character outside a byte");
    Check(Ch != 10, "line feed must arrive as RETURN");
    if (Ch == 0) Check(KnownScan(Scan, Browse), "an extended key without a known scan code");
    // With fewer of the following bytes arrived, the same key, or the
    // answer that more must come first; never another key.
    for (size_t M = Used + 1; M < Left && M <= Used + LongestPartial; ++M) {
      size_t U2 = 0;
      int Ch2 = 0, Scan2 = 0;
      const platform::KeyParse R2 = platform::DecodeKey(Bytes + Off, M, U2, Ch2, Scan2);
      Check(R2 == platform::KeyParse::Partial ||
                (R2 == platform::KeyParse::Complete && U2 == Used && Ch2 == Ch &&
                 (Ch != 0 || Scan2 == Scan)),
            "a key decoded differently with other bytes after it");
    }
    Off += Used;
  }
  return 0;
}
