#include <gtest/gtest.h>

#include "areas/areas.h"
#include "testutil.h"

namespace {

// A board described record by record: the first word of each; Unused(W)
// for a record without a name that holds W all the same.
struct BoardCase {
  const char* What;
  std::vector<int> Words;
  bool Numbered;
};
constexpr int Unused(int W) { return -W - 1; }

AreaRecord Record(int Word) {
  AreaRecord R{};
  const bool Used = Word >= 0;
  if (Used) {
    R.Bytes[OffName] = 1;
    R.Bytes[OffName + 1] = 'A';
  }
  PutU16(R, OffBoardNumber, uint16_t(Used ? Word : -Word - 1));
  return R;
}

bool Judge(const std::vector<AreaRecord>& Records) {
  BoardNumbering N;
  for (size_t I = 0; I < Records.size(); ++I) NoteBoardNumber(N, int(I + 1), Records[I]);
  return NumbersOwnAreas(N);
}

TEST(BoardNumbers, TheRuleOverATableOfBoards) {
  const BoardCase Cases[] = {
      {"an ordinary board: zeros", {0, 0, 0, 0}, false},
      {"an empty board", {}, false},
      {"numbers that are the places", {1, 2, 3, 4}, false},
      {"a deleted area left a gap", {1, 2, 4, 5}, true},
      {"numbered by the hundred", {100, 101, 200, 201, 300}, true},
      {"numbers out of file order", {3, 1, 2}, true},
      {"unused records hold anything", {Unused(9999), 2, 4, Unused(2), Unused(0)}, true},
      {"one used record without a number", {1, 2, 4, 0, 6}, false},
      {"a number twice: a record copied", {1, 2, 4, 4}, false},
      {"the same word in every record", {7, 7, 7}, false},
      {"a number past 32767", {1, 40000, 3}, false},
      {"a number 1000 past the last record", {1, 2, 1003}, true},
      {"a number more than 1000 past it", {1, 2, 1004}, false},
      {"a single used record not at its place", {Unused(0), Unused(0), 9}, true},
  };
  for (const BoardCase& C : Cases) {
    std::vector<AreaRecord> Records;
    for (int W : C.Words) Records.push_back(Record(W));
    EXPECT_EQ(Judge(Records), C.Numbered) << C.What;
  }
}

TEST(BoardNumbers, LeftOverBytesAreNoNumbering) {
  // Records whose every byte is left over (the pattern shows stray writes
  // in the other tests): never taken for a board's own numbers.
  for (int N : {1, 2, 5, 9, 40, 600}) {
    std::vector<AreaRecord> Records;
    for (int I = 1; I <= N; ++I) Records.push_back(PatternRecord(I));
    EXPECT_FALSE(Judge(Records)) << N << " records";
  }
}

TEST(BoardNumbers, ABlockAtATimeAsOneByOne) {
  RecordStream S;
  S.Block = {Record(1), Record(Unused(5)), Record(4)};
  S.Count = 3;
  S.FirstNumber = 1;
  BoardNumbering N;
  NoteBoardNumbers(N, S);
  EXPECT_TRUE(NumbersOwnAreas(N));
  EXPECT_EQ(N.Records, 3u);
  S.Block[0] = Record(4);  // the next block repeats a number
  S.FirstNumber = 4;
  NoteBoardNumbers(N, S);
  EXPECT_FALSE(NumbersOwnAreas(N));
}

}  // namespace
