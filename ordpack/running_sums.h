// The decoder's table of one context's running sums in 16-bit lanes, and
// its plain search and update, beside which the vector variants in x86/
// stand.
//
// Instead of rebuilding the current context's running sums after every
// symbol, the decoder keeps every context's and raises those above a coded
// symbol by one: the same table a rebuild would give. Lanes are compared as
// signed 16-bit numbers, which every sum (at most HALVING_LIMIT) and PAD_SUM
// are.
#ifndef ORDPACK_RUNNING_SUMS_H
#define ORDPACK_RUNNING_SUMS_H

#include <cassert>
#include <cstdint>

#include "order1_model.h"

namespace ordpack {

// Lanes of one context's running sums: columns 0..257, then padding to a
// whole number of 32-byte vectors. A padding lane holds PAD_SUM, above every
// target, and is never raised.
inline constexpr int SUMS_WIDTH = 272;
inline constexpr std::uint16_t PAD_SUM = 0x7FFF;
using RunningSums = std::uint16_t[SUMS_WIDTH];

// The symbol s with sums[s] <= target < sums[s + 1] by binary search, on
// any table of running sums indexed like a CountRow. Invariant: sums[s] <=
// target. Each step tries to move s up by a power of two; END_OF_STREAM
// (256) is the last symbol that can be reached. The compiler turns this
// into branches, which predict well on skewed statistics.
template <typename RunningTable>
inline int binary_search_symbol(const RunningTable& sums, std::int32_t target) {
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && sums[s + step] <= target) s += step;
  }
  return s;
}

// The portable variant: a binary search and a plain loop. Each update
// raises the lanes whose column index exceeds s.
struct PlainSums {
  static int find(const RunningSums& sums, std::int32_t target) {
    assert(target >= 0 && target < sums[TABLE_SIZE - 1]);
    return binary_search_symbol(sums, target);
  }
  static void add(RunningSums& sums, int s) {
    assert(s >= 0 && s <= END_OF_STREAM);
    for (int k = s + 1; k < TABLE_SIZE; ++k) sums[k] += 1;
  }
};

}  // namespace ordpack

#endif  // ORDPACK_RUNNING_SUMS_H
