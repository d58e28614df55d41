// The content digest that knows a board file again: the 64-bit xxHash
// (seed 0), taken in pieces as the file is read, at several GB/s, so
// checking a 7 MiB board costs about a millisecond beside reading it.
#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr uint64_t P1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t P3 = 0x165667B19E3779F9ull;
constexpr uint64_t P4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t P5 = 0x27D4EB2F165667C5ull;

inline uint64_t Rotl(uint64_t X, int R) { return (X << R) | (X >> (64 - R)); }

// Eight bytes as a little-endian word, loaded at once.
inline uint64_t Word(const uint8_t* P) {
  uint64_t W;
  std::memcpy(&W, P, 8);
  if constexpr (std::endian::native == std::endian::big) W = __builtin_bswap64(W);
  return W;
}

inline uint64_t Round(uint64_t Acc, uint64_t Input) { return Rotl(Acc + Input * P2, 31) * P1; }

inline uint64_t Merge(uint64_t H, uint64_t V) { return (H ^ Round(0, V)) * P1 + P4; }

inline void Stripe(uint64_t (&Acc)[4], const uint8_t* P) {
  Acc[0] = Round(Acc[0], Word(P));
  Acc[1] = Round(Acc[1], Word(P + 8));
  Acc[2] = Round(Acc[2], Word(P + 16));
  Acc[3] = Round(Acc[3], Word(P + 24));
}

}  // namespace

void DigestAdd(ContentDigest& D, const uint8_t* Bytes, size_t N) {
  D.Total += N;
  if (D.TailLen > 0) {
    const size_t Take = N < 32 - D.TailLen ? N : 32 - D.TailLen;
    std::memcpy(D.Tail + D.TailLen, Bytes, Take);
    D.TailLen += uint32_t(Take);
    Bytes += Take;
    N -= Take;
    if (D.TailLen < 32) return;
    Stripe(D.Acc, D.Tail);
    D.TailLen = 0;
  }
  // The lanes in locals: the input cannot alias them, so they stay in
  // registers through the loop.
  uint64_t Acc[4] = {D.Acc[0], D.Acc[1], D.Acc[2], D.Acc[3]};
  for (; N >= 32; Bytes += 32, N -= 32) Stripe(Acc, Bytes);
  for (int I = 0; I < 4; ++I) D.Acc[I] = Acc[I];
  if (N > 0) std::memcpy(D.Tail, Bytes, N);
  D.TailLen = uint32_t(N);
}

uint64_t DigestValue(const ContentDigest& D) {
  uint64_t H;
  if (D.Total >= 32) {
    H = Rotl(D.Acc[0], 1) + Rotl(D.Acc[1], 7) + Rotl(D.Acc[2], 12) + Rotl(D.Acc[3], 18);
    for (uint64_t V : D.Acc) H = Merge(H, V);
  } else {
    H = P5;
  }
  H += D.Total;
  const uint8_t* P = D.Tail;
  uint32_t N = D.TailLen;
  for (; N >= 8; P += 8, N -= 8) H = Rotl(H ^ Round(0, Word(P)), 27) * P1 + P4;
  if (N >= 4) {
    const uint64_t W = uint64_t(P[0]) | uint64_t(P[1]) << 8 | uint64_t(P[2]) << 16 |
                       uint64_t(P[3]) << 24;
    H = Rotl(H ^ (W * P1), 23) * P2 + P3;
    P += 4;
    N -= 4;
  }
  for (; N > 0; ++P, --N) H = Rotl(H ^ (*P * P5), 11) * P1;
  H ^= H >> 33;
  H *= P2;
  H ^= H >> 29;
  H *= P3;
  H ^= H >> 32;
  return H;
}

bool SameContent(const ContentDigest& A, const ContentDigest& B) {
  return A.Total == B.Total && DigestValue(A) == DigestValue(B);
}

}  // namespace platform
