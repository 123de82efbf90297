// The rebuild of the cumulative table in SSE2, AVX2 and AVX-512.
//
// The plain rebuild is a chain of 257 dependent additions. Here each vector
// of counts gets its own running sums (independent work that overlaps
// freely), and only adding the total of the vectors before it forms a
// chain: one addition per vector instead of one per count. Counts and totals stay
// below 2^15, so no lane can overflow.
#include <immintrin.h>

#include "variants_x86.h"

namespace ordpack {

namespace {

// Four lanes per step: the baseline of every x86-64 processor.
void sum_row_sse2(const CountRow& row, CountRow& cumulative) {
  // cumulative[1..256] in 64 vectors, then cumulative[257] alone.
  __m128i carry = _mm_setzero_si128();
  cumulative[0] = 0;
  for (int k = 1; k + 4 <= TABLE_SIZE - 1; k += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&row[k]));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    const __m128i total = _mm_shuffle_epi32(v, 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&cumulative[k]), _mm_add_epi32(v, carry));
    carry = _mm_add_epi32(carry, total);
  }
  cumulative[TABLE_SIZE - 1] = cumulative[TABLE_SIZE - 2] + row[TABLE_SIZE - 1];
}

// Eight lanes per step, for processors with AVX2: in-register running sums
// of each vector, five shuffles per eight counts. Kept as the measure the
// window variant below is compared with.
__attribute__((target("avx2"))) void sum_row_avx2_shuffles(const CountRow& row,
                                                           CountRow& cumulative) {
  __m256i carry = _mm256_setzero_si256();
  cumulative[0] = 0;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 4
#endif
  for (int k = 1; k + 8 <= TABLE_SIZE - 1; k += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[k]));
    // Prefix sums within each 128-bit half.
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    // Each half's total in all four of its lanes: [lo x4 | hi x4].
    const __m256i half_totals = _mm256_shuffle_epi32(v, 0xFF);
    // [0 x4 | lo x4] completes the high half; [hi x4 | lo x4] added to the
    // half totals gives the whole vector's total in every lane.
    const __m256i low_into_high = _mm256_permute2x128_si256(half_totals, half_totals, 0x08);
    const __m256i swapped = _mm256_permute2x128_si256(half_totals, half_totals, 0x01);
    v = _mm256_add_epi32(v, low_into_high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&cumulative[k]), _mm256_add_epi32(v, carry));
    carry = _mm256_add_epi32(carry, _mm256_add_epi32(half_totals, swapped));
  }
  cumulative[TABLE_SIZE - 1] = cumulative[TABLE_SIZE - 2] + row[TABLE_SIZE - 1];
}

// Eight lanes per step with one shuffle per eight counts. Lane i of output
// vector j is cumulative[8j + 1 + i], and
//   cumulative[p] = cumulative[p - 8] + (row[p - 7] + ... + row[p]),
// so each vector is the one before it plus a sliding sum of eight counts.
// Four loads, offset by one count each, give the sums of four (w4); the sum
// of eight adds w4 of four counts earlier, whose lanes are the upper half of
// the previous w4 and the lower half of this one: one lane-crossing permute.
// Only the addition of the previous output is on the chain. The first
// vector gets ordinary running sums, since the loads would start before the
// row; its w4 follows from them.
__attribute__((target("avx2"))) void sum_row_avx2_window(const CountRow& row,
                                                         CountRow& cumulative) {
  cumulative[0] = 0;
  __m256i out = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[1]));
  out = _mm256_add_epi32(out, _mm256_slli_si256(out, 4));
  out = _mm256_add_epi32(out, _mm256_slli_si256(out, 8));
  out =
      _mm256_add_epi32(out, _mm256_permute2x128_si256(_mm256_shuffle_epi32(out, 0xFF), out, 0x08));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(&cumulative[1]), out);
  // Upper half: cumulative[p] - cumulative[p - 4], the sums of four ending
  // at row[5..8]; the lower half is never read.
  __m256i w4_before = _mm256_sub_epi32(out, _mm256_permute2x128_si256(out, out, 0x08));
  // Unrolled completely: the loop-carried w4_before then needs no register
  // copies, and the loop's own counting goes.
#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 31
#endif
  for (int k = 9; k + 8 <= TABLE_SIZE - 1; k += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[k]));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[k - 1]));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[k - 2]));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&row[k - 3]));
    // Summed as one chain, which the empty asm statements keep the compiler
    // from regrouping: each of b, c and d then folds into its addition as a
    // memory operand, one instruction each instead of a load and an addition
    // for one of them. The processor holds about one rebuild in flight, so
    // fewer instructions let more of the next symbol's work overlap it.
    __m256i w4 = _mm256_add_epi32(a, b);
    __asm__("" : "+x"(w4));
    w4 = _mm256_add_epi32(w4, c);
    __asm__("" : "+x"(w4));
    w4 = _mm256_add_epi32(w4, d);
    const __m256i w8 = _mm256_add_epi32(w4, _mm256_permute2x128_si256(w4_before, w4, 0x21));
    out = _mm256_add_epi32(out, w8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&cumulative[k]), out);
    w4_before = w4;
  }
  // The total from the register, not reloaded from the store just made: the
  // halving test and the next narrowing wait on it.
  cumulative[TABLE_SIZE - 1] = _mm256_extract_epi32(out, 7) + row[TABLE_SIZE - 1];
}

// Sixteen lanes per step with one load per sixteen counts, for processors
// with AVX-512. As in the window variant, lane i of output vector j is
// cumulative[16j + 1 + i] and
//   cumulative[p] = cumulative[p - 16] + (row[p - 15] + ... + row[p]),
// but the sliding sums come from one load: a window of width 2w is the
// window of width w plus the same window w lanes earlier, whose lanes are
// the top w of the previous vector's windows and the bottom 16 - w of this
// one's, which valignd joins in one instruction. So the windows of width 2,
// 4, 8 and 16 take four joins and four additions, all off the chain; only
// the addition of the previous output is on it. Before the first vector
// stand zeros (the row's column 0 and what would come before it), so its
// windows are its ordinary running sums. The widths fit: every window is
// part of a total below 2^15.
__attribute__((target("avx512f"))) void sum_row_avx512_window(const CountRow& row,
                                                              CountRow& cumulative) {
  cumulative[0] = 0;
  __m512i out = _mm512_setzero_si512();
  __m512i before1 = _mm512_setzero_si512();
  __m512i before2 = _mm512_setzero_si512();
  __m512i before4 = _mm512_setzero_si512();
  __m512i before8 = _mm512_setzero_si512();
  // The joins (and the extraction below) in their masked forms with every
  // lane set, the same instructions: GCC 12's unmasked forms start from an
  // undefined vector, which its own -Wuninitialized reports.
  const __mmask16 all = 0xFFFF;
#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 16
#endif
  for (int k = 1; k + 16 <= TABLE_SIZE - 1; k += 16) {
    const __m512i w1 = _mm512_loadu_si512(&row[k]);
    const __m512i w2 = _mm512_add_epi32(w1, _mm512_mask_alignr_epi32(w1, all, w1, before1, 15));
    const __m512i w4 = _mm512_add_epi32(w2, _mm512_mask_alignr_epi32(w2, all, w2, before2, 14));
    const __m512i w8 = _mm512_add_epi32(w4, _mm512_mask_alignr_epi32(w4, all, w4, before4, 12));
    const __m512i w16 = _mm512_add_epi32(w8, _mm512_mask_alignr_epi32(w8, all, w8, before8, 8));
    out = _mm512_add_epi32(out, w16);
    _mm512_storeu_si512(&cumulative[k], out);
    before1 = w1;
    before2 = w2;
    before4 = w4;
    before8 = w8;
  }
  // The total from the register, as in the window variant.
  const __m128i top = _mm512_maskz_extracti32x4_epi32(0xF, out, 3);
  cumulative[TABLE_SIZE - 1] = _mm_extract_epi32(top, 3) + row[TABLE_SIZE - 1];
}

}  // namespace

// Halving is rare (at most once per 16384 - 257 symbols in a row), so the
// shared scalar rule is fast enough; the sums around it are vectorised.
// The AVX2 rebuilds are compiled for AVX2 themselves so that the sums are
// inlined into them rather than called; flatten insists, since the fully
// unrolled window sums are past the size GCC inlines on its own.
bool rebuild_sse2(CountRow& row, CountRow& cumulative) {
  return rebuild_with_halving(row, cumulative, sum_row_sse2);
}
__attribute__((target("avx2"), flatten)) bool rebuild_avx2_shuffles(CountRow& row,
                                                                    CountRow& cumulative) {
  return rebuild_with_halving(row, cumulative, sum_row_avx2_shuffles);
}
__attribute__((target("avx2"), flatten)) bool rebuild_avx2_window(CountRow& row,
                                                                  CountRow& cumulative) {
  return rebuild_with_halving(row, cumulative, sum_row_avx2_window);
}
// F alone would do for the sums; BW and VL are what the policy asks of the
// processor (dispatch.h), and they let the compiler use the 256-bit and
// 128-bit forms with the extra registers in the halving loop.
__attribute__((target("avx512f,avx512bw,avx512vl"), flatten)) bool rebuild_avx512_window(
    CountRow& row, CountRow& cumulative) {
  return rebuild_with_halving(row, cumulative, sum_row_avx512_window);
}

}  // namespace ordpack
