// Boards of the later 2.5x line keep the area's own number in the first
// word of each record; the program counts areas by their place in the file.
// The rule that tells such a board from an ordinary one, whose first word
// is zero or whatever an earlier program left there:
//   - only used records count (a name of one character or more);
//   - every used record holds a number from 1 to 32767;
//   - no two used records hold the same number;
//   - no number lies more than 1000 past the board's last record (a
//     board's own numbers stay near its size: gaps left by deleted areas,
//     areas numbered by the hundred; left-over bytes spread over 0-65535);
//   - at least one used record holds a number other than its place.
// A zero, a number out of range or a repeat rules the board out at once,
// so an ordinary board is settled by its first used record or two; a
// board whose numbers all match their places has nothing to show.
#include "areas/areas.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t OwnNumberSlack = 1000;

}  // namespace

void NoteBoardNumber(BoardNumbering& N, int Position, const AreaRecord& R) {
  if (uint32_t(Position) > N.Records) N.Records = uint32_t(Position);
  if (N.RuledOut || R.Bytes[OffName] == 0) return;
  const uint16_t Own = BoardNumberOf(R);
  if (Own == 0 || Own > 32767) {
    N.RuledOut = true;
    return;
  }
  uint64_t& Word = N.Seen[Own >> 6];
  const uint64_t Bit = uint64_t(1) << (Own & 63);
  if (Word & Bit) {
    N.RuledOut = true;
    return;
  }
  Word |= Bit;
  if (Own > N.Highest) N.Highest = Own;
  if (Own != Position) N.Differs = true;
}

void NoteBoardNumbers(BoardNumbering& N, const RecordStream& S) {
  for (size_t I = 0; I < S.Count && !N.RuledOut; ++I)
    NoteBoardNumber(N, S.FirstNumber + int(I), S.Block[I]);
}

bool NumbersOwnAreas(const BoardNumbering& N) {
  return !N.RuledOut && N.Differs && N.Highest <= N.Records + OwnNumberSlack;
}

void WarnRecordPositions(RunSettings& Run, const BoardNumbering& N) {
  if (!NumbersOwnAreas(N) || Run.WarnedPositions) return;
  Run.WarnedPositions = true;
  platform::Warn("karvelox: warning: this board numbers its own areas (LIST shows them as "
                 "board_number); the area numbers used here are record positions, from 1");
}
