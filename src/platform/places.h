// Places of the run-time error stop: one fixed number per failing call
// site, file number in the high word, site in the low word. They survive
// edits, so tests and bug reports can name them.
#pragma once

#include <cstdint>

namespace platform {

enum Place : uint32_t {
  // platform output and input
  PlaceWriteStdout = 0x00010001,
  PlaceReadStdin = 0x00010002,
  PlaceReadTerminal = 0x00010003,
  PlaceWriteTerminal = 0x00010004,
  // console input
  PlaceReadNumber = 0x00020001,
  // the update pass
  PlaceCreateTemp = 0x00030001,
  PlaceReadRecord = 0x00030002,
  PlaceWriteRecord = 0x00030003,
  PlaceShortRecord = 0x00030004,
  PlaceMakeLock = 0x00030005,     // the lock file could not be made
  PlaceReplaceBase = 0x00030010,  // + step of the replacement, 1 to 6
  // UNDO
  PlaceUndoRead = 0x00040001,
  PlaceUndoMakeLock = 0x00040002,
  PlaceUndoExchangeBase = 0x00040010,  // + step of the exchange
  PlaceUndoRestoreBase = 0x00040030,   // + step of the rename back
  PlaceUndoVersionTemp = 0x00040041,   // UNDO N: making messtemp.ra
  PlaceUndoVersionCopy = 0x00040042,   // UNDO N: the version copied into it
  PlaceUndoVersionBase = 0x00040050,   // UNDO N: + step of the replacement
  // LIST
  PlaceListRead = 0x00050001,
  PlaceListShortRecord = 0x00050002,
};

}  // namespace platform
