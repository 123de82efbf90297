// The narrowing step of the 16-bit interval coder, shared by the encoder and
// the decoder so that both compute the same sub-interval to the bit.
#ifndef ORDPACK_INTERVAL_H
#define ORDPACK_INTERVAL_H

#include <cassert>
#include <cstdint>

#include "order1_model.h"

namespace ordpack {

// Narrows [low, high] (inclusive) to symbol s's share of it. range is at most
// 2^16 and every cumulative count at most 0x3FFF, so each product stays below
// 2^30 and the signed 32-bit arithmetic never overflows. Every count is at
// least 1 and the range is at least 16386 between calls, so the new interval
// is never empty.
inline void narrow_interval(std::uint16_t& low, std::uint16_t& high, const CountRow& cumulative,
                            int s) {
  assert(s >= 0 && s <= END_OF_STREAM);
  const std::int32_t range = std::int32_t{high} - std::int32_t{low} + 1;
  const std::int32_t total = cumulative[TABLE_SIZE - 1];
  assert(total > 0 && total < RESCALE_LIMIT);
  const std::int32_t old_low = low;
  high = static_cast<std::uint16_t>(old_low + (range * cumulative[s + 1]) / total - 1);
  low = static_cast<std::uint16_t>(old_low + (range * cumulative[s]) / total);
}

}  // namespace ordpack

#endif  // ORDPACK_INTERVAL_H
