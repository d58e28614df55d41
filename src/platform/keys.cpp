// Terminal key decoding: to be written.
#include "platform/places.h"
#include "platform/platform.h"

namespace platform {

KeyParse DecodeKey(const uint8_t*, size_t, size_t& Used, int& Ch, int& Scan) {
  Used = 0;
  Ch = Scan = 0;
  return KeyParse::NotKey;
}
int ReadTerminalKey() { RunErrorStop(ErrGeneralFailure, PlaceReadTerminal); }
void PollTerminalInput() {}

}  // namespace platform
