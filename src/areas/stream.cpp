// The records of an area file, a block at a time: the one loop that reads
// MESSAGES.RA or its backup, counts the area numbers, picks the selected
// areas and knows what a file that ends inside a record means.
#include <cstring>

#include "areas/areas.h"
#include "platform/platform.h"

namespace {

constexpr size_t BlockRecords = 512;  // 112 KiB a read
static_assert(sizeof(AreaRecord) == platform::RecordSize);

}  // namespace

void OpenStream(RecordStream& S, platform::BoardFiles& B, TornRecord Torn) {
  S = RecordStream{};
  S.Board = &B;
  S.Torn = Torn;
  S.Block.resize(BlockRecords);
}

void OpenStream(RecordStream& S, int Fd, TornRecord Torn) {
  S = RecordStream{};
  S.Fd = Fd;
  S.Torn = Torn;
  S.Block.resize(BlockRecords);
}

bool NextBlock(RecordStream& S, int& E) {
  E = platform::ErrNone;
  S.FirstNumber += int(S.Count);
  S.Offset += S.Count * sizeof(AreaRecord);
  S.Count = 0;
  S.LastPartial = false;
  if (S.AtEnd) {
    // The whole records before a cut one were handed out; now the cut.
    if (S.TornBytes > 0 && S.Torn == TornRecord::Stop) E = platform::ErrShortRead;
    S.TornBytes = 0;
    return false;
  }
  if (S.Board == nullptr && S.Fd < 0) {  // a file that is not there reads as empty
    S.AtEnd = true;
    return false;
  }
  uint8_t* const Bytes = reinterpret_cast<uint8_t*>(S.Block.data());
  const size_t Max = S.Block.size() * sizeof(AreaRecord);
  size_t Got = 0;
  E = S.Board ? platform::ReadAreaBlock(*S.Board, Bytes, Max, Got)
              : platform::ReadFileAt(S.Fd, S.Offset, Bytes, Max, Got);
  if (E != platform::ErrNone) return false;
  S.AtEnd = Got < Max;
  S.Count = Got / sizeof(AreaRecord);
  S.TornBytes = Got % sizeof(AreaRecord);
  if (S.TornBytes > 0 && S.Torn == TornRecord::Pad) {
    // the rest of the cut record, not past it, reads as zeros
    std::memset(Bytes + Got, 0, sizeof(AreaRecord) - S.TornBytes);
    ++S.Count;
    S.LastPartial = true;
    S.TornBytes = 0;
  }
  if (S.Count > 0) return true;
  return NextBlock(S, E);
}

bool AreaSelected(int Number, const AreaRecord& R, int16_t FirstArea, int16_t LastArea,
                  int16_t GroupNumber, bool AltGroups) {
  // Area numbers are 16-bit: records past 32767 are copied, never selected.
  return Number <= 32767 && FirstArea <= Number && Number <= LastArea &&
         GroupMatches(R, GroupNumber, AltGroups);
}

bool StreamSelected(const RecordStream& S, size_t I, const Selection& Sel) {
  return AreaSelected(S.FirstNumber + int(I), S.Block[I], Sel.FirstArea, Sel.LastArea,
                      Sel.GroupNumber, Sel.AltGroups);
}

const AreaRecord* NextRecord(RecordStream& S, int& Number, bool& Partial, int& E) {
  E = platform::ErrNone;
  if (S.Next >= S.Count) {
    if (!NextBlock(S, E)) return nullptr;
    S.Next = 0;
  }
  Number = S.FirstNumber + int(S.Next);
  Partial = S.LastPartial && S.Next + 1 == S.Count;
  return &S.Block[S.Next++];
}

int RestartStream(RecordStream& S) {
  const TornRecord Torn = S.Torn;
  platform::BoardFiles* const B = S.Board;
  if (int E = platform::RewindAreaFile(*B)) return E;
  std::vector<AreaRecord> Block = std::move(S.Block);
  S = RecordStream{};
  S.Board = B;
  S.Torn = Torn;
  S.Block = std::move(Block);
  return platform::ErrNone;
}
