// The content digest that knows a board file again. The bytes go in
// stripes of 64: each of eight 64-bit lanes adds the product of the two
// halves of its word mixed with a key, and its neighbour adds the word
// itself; every 16 stripes (a block) the lanes are scrambled. That is a
// 32 x 32 bit multiply a word, which vector units do four at a time, so a
// 7 MiB board is taken in a fifth of a millisecond where the CPU has AVX2.
// Each MiB (a segment) is folded to one value on its own and the values
// are summed, each mixed with its segment's number, so that two threads
// can take the two halves of a file and their sums add up to the whole's.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/platform.h"
#include "platform/testhooks.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KVX_DIGEST_X86 1
#endif

namespace platform {

namespace {

constexpr uint64_t SegmentBytes = uint64_t(1) << 20;
constexpr uint32_t StripesPerBlock = 16;
constexpr uint64_t Prime32 = 0x9E3779B1u;
constexpr uint64_t Prime64A = 0x9E3779B185EBCA87ull;
constexpr uint64_t Prime64B = 0xC2B2AE3D27D4EB4Full;

// The keys: 8 + 15 for the stripes (stripe S of a block takes keys S to
// S + 7, so a stripe's place in its block counts), 8 for the scramble, 8
// for the fold; a fixed splitmix64 sequence.
constexpr int StripeKeys = 8 + StripesPerBlock - 1, ScrambleKeys = StripeKeys,
              FoldKeys = ScrambleKeys + 8, KeyCount = FoldKeys + 8;
struct KeyTable {
  uint64_t K[KeyCount];
};
constexpr KeyTable MakeKeys() {
  KeyTable T{};
  uint64_t X = 0x6A09E667F3BCC908ull;
  for (uint64_t& K : T.K) {
    X += 0x9E3779B97F4A7C15ull;
    uint64_t Z = X;
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    K = Z ^ (Z >> 31);
  }
  return T;
}
constexpr KeyTable Keys = MakeKeys();

// Eight bytes as a little-endian word, loaded at once.
inline uint64_t Word(const uint8_t* P) {
  uint64_t W;
  std::memcpy(&W, P, 8);
  if constexpr (std::endian::native == std::endian::big) W = __builtin_bswap64(W);
  return W;
}

inline uint64_t Avalanche(uint64_t H) {
  H ^= H >> 33;
  H *= Prime64B;
  H ^= H >> 29;
  H *= 0x165667B19E3779F9ull;
  H ^= H >> 32;
  return H;
}

__extension__ using Wide = unsigned __int128;

inline uint64_t FoldProduct(uint64_t A, uint64_t B) {
  const Wide P = Wide(A) * B;
  return uint64_t(P) ^ uint64_t(P >> 64);
}

// Stripes from P into the lanes, Stripe counting the stripes of the block
// already taken; every lane routine takes exactly the same steps.
using StripesRoutine = void (*)(uint64_t* Acc, const uint8_t* P, uint64_t Stripes,
                                uint32_t& Stripe);

void StripesWords(uint64_t* Acc, const uint8_t* P, uint64_t Stripes, uint32_t& Stripe) {
  // the lanes in locals: the bytes read cannot alias them, so they stay in
  // registers through the loop
  uint64_t A[8];
  std::memcpy(A, Acc, sizeof A);
  uint32_t S = Stripe;
  for (; Stripes > 0; --Stripes, P += 64) {
    for (int I = 0; I < 8; ++I) {
      const uint64_t D = Word(P + 8 * I), K = D ^ Keys.K[S + unsigned(I)];
      A[I ^ 1] += D;
      A[I] += (K & 0xFFFFFFFFu) * (K >> 32);
    }
    if (++S == StripesPerBlock) {
      S = 0;
      for (int I = 0; I < 8; ++I) {
        A[I] ^= A[I] >> 47;
        A[I] ^= Keys.K[ScrambleKeys + I];
        A[I] *= Prime32;
      }
    }
  }
  std::memcpy(Acc, A, sizeof A);
  Stripe = S;
}

#ifdef KVX_DIGEST_X86

// x86 words are little-endian already: loaded as they lie.
const __m128i* At128(const void* P) { return static_cast<const __m128i*>(P); }

void StripesSse2(uint64_t* Acc, const uint8_t* P, uint64_t Stripes, uint32_t& Stripe) {
  __m128i A[4];
  for (int J = 0; J < 4; ++J) A[J] = _mm_loadu_si128(At128(Acc + 2 * J));
  const __m128i Prime = _mm_set1_epi32(int(Prime32));
  uint32_t S = Stripe;
  for (; Stripes > 0; --Stripes, P += 64) {
    for (int J = 0; J < 4; ++J) {
      const __m128i D = _mm_loadu_si128(At128(P + 16 * J));
      const __m128i K = _mm_xor_si128(D, _mm_loadu_si128(At128(Keys.K + S + 2 * J)));
      A[J] = _mm_add_epi64(A[J], _mm_shuffle_epi32(D, _MM_SHUFFLE(1, 0, 3, 2)));
      A[J] = _mm_add_epi64(A[J], _mm_mul_epu32(K, _mm_srli_epi64(K, 32)));
    }
    if (++S == StripesPerBlock) {
      S = 0;
      for (int J = 0; J < 4; ++J) {
        __m128i X = _mm_xor_si128(A[J], _mm_srli_epi64(A[J], 47));
        X = _mm_xor_si128(X, _mm_loadu_si128(At128(Keys.K + ScrambleKeys + 2 * J)));
        const __m128i Low = _mm_mul_epu32(X, Prime);
        const __m128i High = _mm_mul_epu32(_mm_srli_epi64(X, 32), Prime);
        A[J] = _mm_add_epi64(Low, _mm_slli_epi64(High, 32));
      }
    }
  }
  for (int J = 0; J < 4; ++J) _mm_storeu_si128(reinterpret_cast<__m128i*>(Acc + 2 * J), A[J]);
  Stripe = S;
}

const __m256i* At256(const void* P) { return static_cast<const __m256i*>(P); }

__attribute__((target("avx2"))) void StripesAvx2(uint64_t* Acc, const uint8_t* P,
                                                 uint64_t Stripes, uint32_t& Stripe) {
  __m256i A[2] = {_mm256_loadu_si256(At256(Acc)), _mm256_loadu_si256(At256(Acc + 4))};
  const __m256i Prime = _mm256_set1_epi32(int(Prime32));
  uint32_t S = Stripe;
  for (; Stripes > 0; --Stripes, P += 64) {
    for (int J = 0; J < 2; ++J) {
      const __m256i D = _mm256_loadu_si256(At256(P + 32 * J));
      const __m256i K = _mm256_xor_si256(D, _mm256_loadu_si256(At256(Keys.K + S + 4 * J)));
      A[J] = _mm256_add_epi64(A[J], _mm256_shuffle_epi32(D, _MM_SHUFFLE(1, 0, 3, 2)));
      A[J] = _mm256_add_epi64(A[J], _mm256_mul_epu32(K, _mm256_srli_epi64(K, 32)));
    }
    if (++S == StripesPerBlock) {
      S = 0;
      for (int J = 0; J < 2; ++J) {
        __m256i X = _mm256_xor_si256(A[J], _mm256_srli_epi64(A[J], 47));
        X = _mm256_xor_si256(X, _mm256_loadu_si256(At256(Keys.K + ScrambleKeys + 4 * J)));
        const __m256i Low = _mm256_mul_epu32(X, Prime);
        const __m256i High = _mm256_mul_epu32(_mm256_srli_epi64(X, 32), Prime);
        A[J] = _mm256_add_epi64(Low, _mm256_slli_epi64(High, 32));
      }
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc), A[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(Acc + 4), A[1]);
  Stripe = S;
}

bool HasAvx2() {
  static const bool Has = __builtin_cpu_supports("avx2");
  return Has;
}

#endif

StripesRoutine Routine() {
#ifdef KVX_DIGEST_X86
  if (DigestLanes == 1) return StripesWords;
  if (DigestLanes == 2 || !HasAvx2()) return StripesSse2;
  return StripesAvx2;
#else
  return StripesWords;
#endif
}

void StartLanes(ContentDigest& D) {
  for (int I = 0; I < 8; ++I) D.Acc[I] = Keys.K[I];
  D.Stripe = 0;
}

// The segment taken so far (Len bytes, the tail among them) folded into the
// sum, mixed with its number.
void SealSegment(ContentDigest& D, uint64_t Len) {
  if (D.TailLen > 0) {
    std::memset(D.Tail + D.TailLen, 0, sizeof D.Tail - D.TailLen);
    Routine()(D.Acc, D.Tail, 1, D.Stripe);
    D.TailLen = 0;
  }
  uint64_t H = Len * Prime64A;
  for (int J = 0; J < 4; ++J)
    H += FoldProduct(D.Acc[2 * J] ^ Keys.K[FoldKeys + 2 * J],
                     D.Acc[2 * J + 1] ^ Keys.K[FoldKeys + 2 * J + 1]);
  const uint64_t Number = (D.Total - 1) / SegmentBytes;
  D.Sum += Avalanche(Avalanche(H) ^ (Number + 1) * Prime64B);
  StartLanes(D);
}

}  // namespace

int DigestLanes = 0;

ContentDigest::ContentDigest() { StartLanes(*this); }

void DigestAdd(ContentDigest& D, const uint8_t* Bytes, size_t N) {
  while (N > 0) {
    // what is left of the segment, and of the stripe the tail holds
    const uint64_t InSegment = SegmentBytes - D.Total % SegmentBytes;
    if (D.TailLen > 0 || N < 64) {
      const size_t Take = std::min<size_t>({N, size_t(64 - D.TailLen), size_t(InSegment)});
      std::memcpy(D.Tail + D.TailLen, Bytes, Take);
      D.TailLen += uint32_t(Take);
      D.Total += Take;
      Bytes += Take;
      N -= Take;
      if (D.TailLen == 64) {
        Routine()(D.Acc, D.Tail, 1, D.Stripe);
        D.TailLen = 0;
      }
    } else {
      const uint64_t Stripes = std::min<uint64_t>(N / 64, InSegment / 64);
      Routine()(D.Acc, Bytes, Stripes, D.Stripe);
      D.Total += Stripes * 64;
      Bytes += Stripes * 64;
      N -= size_t(Stripes * 64);
    }
    if (D.Total % SegmentBytes == 0 && D.TailLen == 0) SealSegment(D, SegmentBytes);
  }
}

ContentDigest DigestFrom(uint64_t Offset) {
  ContentDigest D;
  D.Start = D.Total = Offset - Offset % SegmentBytes;
  return D;
}

uint64_t DigestSplit(uint64_t Size) {
  const uint64_t Half = Size / 2;
  return Half - Half % SegmentBytes;
}

void DigestJoin(ContentDigest& Front, const ContentDigest& Back) {
  // the front ended where the back began, at a segment's start
  if (Front.Total != Back.Start || Front.TailLen != 0 || Front.Total % SegmentBytes != 0) {
    Front.Broken = true;
    return;
  }
  const uint64_t Sum = Front.Sum + Back.Sum;
  const bool Broken = Front.Broken || Back.Broken;
  const uint64_t Start = Front.Start;
  Front = Back;
  Front.Sum = Sum;
  Front.Start = Start;
  Front.Broken = Broken;
}

uint64_t DigestValue(const ContentDigest& D) {
  ContentDigest Last = D;
  const uint64_t InSegment = Last.Total % SegmentBytes;
  if (InSegment > 0) SealSegment(Last, InSegment);
  return Avalanche(Last.Sum ^ Last.Total * Prime64A);
}

bool SameContent(const ContentDigest& A, const ContentDigest& B) {
  return !A.Broken && !B.Broken && A.Start == 0 && B.Start == 0 && A.Total == B.Total &&
         DigestValue(A) == DigestValue(B);
}

}  // namespace platform
