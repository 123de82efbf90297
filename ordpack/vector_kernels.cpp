// Vectorised rebuilds of the cumulative table and symbol searches, and the
// choice among them by what the processor offers.
//
// The plain rebuild is a chain of 257 dependent additions. Here each vector
// of counts gets its own prefix sum (independent work that overlaps freely),
// and only adding the running total of the vectors before it forms a chain:
// one addition per vector instead of one per count. Counts and totals stay
// below 2^15, so no lane can overflow.
#include "vector_kernels.h"

#include <cassert>

#include "context_decoder.h"

#if defined(__x86_64__) || defined(_M_X64)
#define ORDPACK_X86 1
#include <immintrin.h>
#endif

namespace ordpack {

namespace {

// Halving is rare (at most once per 16384 - 257 symbols in a row), so the
// shared scalar rule is fast enough; the rebuild after it is vectorised.
template <void (*PrefixSum)(const CountRow&, CountRow&)>
void rebuild_with(CountRow& row, CountRow& cumulative) {
  rebuild_with_halving(row, cumulative, PrefixSum);
}

#if ORDPACK_X86

// Four lanes per step: the baseline of every x86-64 processor.
void prefix_sum_sse2(const CountRow& row, CountRow& cumulative) {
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

// Eight lanes per step, for processors with AVX2. Shuffles are the scarce
// resource here, so the totals are spread with two in-lane-friendly 128-bit
// permutes rather than a full cross-lane permute.
__attribute__((target("avx2"))) void prefix_sum_avx2(const CountRow& row, CountRow& cumulative) {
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

// The symbol s with cumulative[s] <= target < cumulative[s + 1] is the
// number of k in 1..256 with cumulative[k] <= target, because the table
// rises strictly (every count is at least 1). Counting is flat work with no
// chain of dependent loads, unlike a binary search.
__attribute__((target("avx2"))) int find_symbol_avx2(const CountRow& cumulative,
                                                     std::int32_t target) {
  const __m256i t = _mm256_set1_epi32(target);
  // Four accumulators keep the additions from forming one long chain.
  __m256i above[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
  for (int k = 1; k < TABLE_SIZE - 1; k += 32) {
    for (int j = 0; j < 4; ++j) {
      const __m256i c =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&cumulative[k + 8 * j]));
      // Each lane above the target adds -1.
      above[j] = _mm256_add_epi32(above[j], _mm256_cmpgt_epi32(c, t));
    }
  }
  __m256i sum =
      _mm256_add_epi32(_mm256_add_epi32(above[0], above[1]), _mm256_add_epi32(above[2], above[3]));
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  return END_OF_STREAM + _mm_cvtsi128_si32(half);
}

#endif  // ORDPACK_X86

bool cpu_has_avx2() {
#if ORDPACK_X86
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

struct VariantTables {
  RebuildVariant rebuilds[3];
  int rebuild_count = 0;
  SearchVariant searches[2];
  int search_count = 0;
};

VariantTables make_tables() {
  VariantTables t;
  t.rebuilds[t.rebuild_count++] = {"reference", rebuild_cumulative_reference};
  t.searches[t.search_count++] = {"reference", find_symbol_reference};
#if ORDPACK_X86
  t.rebuilds[t.rebuild_count++] = {"sse2", rebuild_with<prefix_sum_sse2>};
  if (cpu_has_avx2()) {
    t.rebuilds[t.rebuild_count++] = {"avx2", rebuild_with<prefix_sum_avx2>};
    t.searches[t.search_count++] = {"avx2", find_symbol_avx2};
  }
#endif
  return t;
}

// Built once, on first use, so no static-initialisation order matters.
const VariantTables& tables() {
  static const VariantTables t = make_tables();
  return t;
}

RebuildFunction chosen_rebuild() {
  static const RebuildFunction chosen = tables().rebuilds[tables().rebuild_count - 1].function;
  return chosen;
}

SearchFunction chosen_search() {
  static const SearchFunction chosen = tables().searches[tables().search_count - 1].function;
  return chosen;
}

}  // namespace

const RebuildVariant* rebuild_variants(int* count) {
  *count = tables().rebuild_count;
  return tables().rebuilds;
}

const SearchVariant* search_variants(int* count) {
  *count = tables().search_count;
  return tables().searches;
}

void rebuild_cumulative(CountRow& row, CountRow& cumulative) {
  chosen_rebuild()(row, cumulative);
}

int find_symbol_reference(const CountRow& cumulative, std::int32_t target) {
  // Invariant: cumulative[s] <= target. Each step tries to move s up by a
  // power of two; END_OF_STREAM (256) is the last symbol that can be reached.
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && cumulative[s + step] <= target) s += step;
  }
  return s;
}

int find_symbol(const CountRow& cumulative, std::int32_t target) {
  assert(target >= 0 && target < cumulative[TABLE_SIZE - 1]);
  return chosen_search()(cumulative, target);
}

}  // namespace ordpack
