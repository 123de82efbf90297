// The reciprocal tables of the coder's exact divisions, computed at compile
// time (why they are exact is argued in interval.h).
#include "interval.h"

namespace ordpack {

namespace {

// table[i] = ceil(2^shift / (first + i)), or 0 where that divisor is 0.
template <typename T, std::size_t N>
constexpr std::array<T, N> ceiling_reciprocals(int shift, std::uint64_t first) {
  std::array<T, N> table{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint64_t d = first + i;
    table[i] = d == 0 ? 0 : static_cast<T>(((std::uint64_t{1} << shift) + d - 1) / d);
  }
  return table;
}

}  // namespace

constexpr std::array<std::uint64_t, HALVING_LIMIT> total_reciprocals =
    ceiling_reciprocals<std::uint64_t, HALVING_LIMIT>(TOTAL_SHIFT, 0);
constexpr std::array<std::uint32_t, 65536 - MIN_RANGE + 1> range_reciprocals =
    ceiling_reciprocals<std::uint32_t, 65536 - MIN_RANGE + 1>(RANGE_SHIFT, MIN_RANGE);

}  // namespace ordpack
