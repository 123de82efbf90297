// The decoder's running sums in SSE2 and AVX2, for the x86-64 variants of
// the symbol loop. Each search counts the lanes above the target: lane 0
// (0) and lanes 1..s are not above it, lanes s+1..257 and the padding are,
// so s follows from their number. Each update raises the lanes whose column
// index exceeds s; padding lanes carry index -1 and are never raised.
#ifndef ORDPACK_X86_RUNNING_SUMS_X86_H
#define ORDPACK_X86_RUNNING_SUMS_X86_H

#include <immintrin.h>

#include "running_sums.h"

namespace ordpack {

// Eight lanes per vector, 34 vectors per row: the baseline of x86-64.
struct Sse2Sums {
  // The symbol from the lanes above the target, counted as -1 each in the
  // eight 16-bit lanes of above (at most 34 per lane, so their sum fits).
  static int symbol_below(__m128i above) {
    above = _mm_add_epi16(above, _mm_srli_si128(above, 8));
    above = _mm_add_epi16(above, _mm_srli_si128(above, 4));
    above = _mm_add_epi16(above, _mm_srli_si128(above, 2));
    return SUMS_WIDTH - 1 + static_cast<short>(_mm_cvtsi128_si32(above));
  }
  static int find(const RunningSums& sums, std::int32_t target) {
    // Four accumulators keep the additions off one long chain: the search
    // is on the path from one symbol to the next.
    const __m128i t = _mm_set1_epi16(static_cast<short>(target));
    const auto* v = reinterpret_cast<const __m128i*>(&sums[0]);
    __m128i a0 = _mm_cmpgt_epi16(_mm_load_si128(v + 32), t);
    __m128i a1 = _mm_cmpgt_epi16(_mm_load_si128(v + 33), t);
    __m128i a2 = _mm_setzero_si128();
    __m128i a3 = _mm_setzero_si128();
    for (int i = 0; i < 32; i += 4) {
      a0 = _mm_add_epi16(a0, _mm_cmpgt_epi16(_mm_load_si128(v + i), t));
      a1 = _mm_add_epi16(a1, _mm_cmpgt_epi16(_mm_load_si128(v + i + 1), t));
      a2 = _mm_add_epi16(a2, _mm_cmpgt_epi16(_mm_load_si128(v + i + 2), t));
      a3 = _mm_add_epi16(a3, _mm_cmpgt_epi16(_mm_load_si128(v + i + 3), t));
    }
    return symbol_below(_mm_add_epi16(_mm_add_epi16(a0, a1), _mm_add_epi16(a2, a3)));
  }
  static void add(RunningSums& sums, int s) {
    const __m128i symbol = _mm_set1_epi16(static_cast<short>(s));
    __m128i index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i eight = _mm_set1_epi16(8);
    for (int k = 0; k < SUMS_WIDTH - 16; k += 8) {
      __m128i* p = reinterpret_cast<__m128i*>(&sums[k]);
      _mm_store_si128(p, _mm_sub_epi16(_mm_load_si128(p), _mm_cmpgt_epi16(index, symbol)));
      index = _mm_add_epi16(index, eight);
    }
    // Columns 256 and 257, then padding.
    __m128i* p = reinterpret_cast<__m128i*>(&sums[SUMS_WIDTH - 16]);
    index = _mm_setr_epi16(256, 257, -1, -1, -1, -1, -1, -1);
    _mm_store_si128(p, _mm_sub_epi16(_mm_load_si128(p), _mm_cmpgt_epi16(index, symbol)));
  }
};

// Sixteen lanes per vector, 17 vectors per row: half the loads, compares
// and stores of the SSE2 variant.
struct Avx2Sums {
  // The lanes above the target, counted from one byte mask per pair of
  // vectors: a compare sets both bytes of a lane above the target, so
  // taking the low bytes from one vector's compare and the high bytes from
  // the other's gives one mask bit per lane of the pair, and the mask's
  // population is the pair's count. A byte blend rather than a pack, so
  // that no step needs the shuffle unit, of which some Intel cores have a
  // single one. Every step is short and the eight pairs are independent,
  // which keeps the search, on the path from one symbol to the next,
  // shorter than adding the compare results lane-wise and then across the
  // vector. Columns 257 (the total) and the padding are always above the
  // target, so the last vector is only column 256.
  __attribute__((target("avx2,popcnt"))) static int find(const RunningSums& sums,
                                                         std::int32_t target) {
    const __m256i t = _mm256_set1_epi16(static_cast<short>(target));
    const __m256i high_bytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const auto* v = reinterpret_cast<const __m256i*>(&sums[0]);
    int pairs[8];
    for (int i = 0; i < 8; ++i) {
      const __m256i above =
          _mm256_blendv_epi8(_mm256_cmpgt_epi16(_mm256_load_si256(v + 2 * i), t),
                             _mm256_cmpgt_epi16(_mm256_load_si256(v + 2 * i + 1), t), high_bytes);
      pairs[i] = __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(above)));
    }
    const int above = ((pairs[0] + pairs[1]) + (pairs[2] + pairs[3])) +
                      ((pairs[4] + pairs[5]) + (pairs[6] + pairs[7])) +
                      (sums[END_OF_STREAM] > target ? 1 : 0);
    // Lanes 0..255 not above the target are columns 0..s, or all 256 of
    // them when s is END_OF_STREAM; column 256 is above unless s is.
    return END_OF_STREAM - above;
  }
  __attribute__((target("avx2"))) static void add(RunningSums& sums, int s) {
    const __m256i symbol = _mm256_set1_epi16(static_cast<short>(s));
    __m256i index = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i sixteen = _mm256_set1_epi16(16);
    for (int k = 0; k < SUMS_WIDTH - 16; k += 16) {
      __m256i* p = reinterpret_cast<__m256i*>(&sums[k]);
      _mm256_store_si256(p,
                         _mm256_sub_epi16(_mm256_load_si256(p), _mm256_cmpgt_epi16(index, symbol)));
      index = _mm256_add_epi16(index, sixteen);
    }
    __m256i* p = reinterpret_cast<__m256i*>(&sums[SUMS_WIDTH - 16]);
    index = _mm256_setr_epi16(256, 257, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    _mm256_store_si256(p,
                       _mm256_sub_epi16(_mm256_load_si256(p), _mm256_cmpgt_epi16(index, symbol)));
  }
};

}  // namespace ordpack

#endif  // ORDPACK_X86_RUNNING_SUMS_X86_H
