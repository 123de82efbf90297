// Block coding with the count rows fetched ahead.
#include "encode_block.h"

namespace ordpack {

namespace {

// Each symbol's model update rebuilds the cumulative table from the row of
// the context it makes current: about 1 KiB read from a 261 KiB table, at a
// place that only the symbol decides. Out of order execution cannot look a
// whole symbol ahead, so without a hint every rebuild waits on the cache.
constexpr std::size_t PREFETCH_DISTANCE = 2;

inline void prefetch_row(const CountRow& row) {
#if defined(__GNUC__) || defined(__clang__)
  const char* p = reinterpret_cast<const char*>(&row[0]);
  for (std::size_t offset = 0; offset < sizeof(CountRow); offset += 64) {
    __builtin_prefetch(p + offset);
  }
  __builtin_prefetch(p + sizeof(CountRow) - 1);
#else
  (void)row;
#endif
}

}  // namespace

void encode_block(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + PREFETCH_DISTANCE < size; ++i) {
    prefetch_row(encoder.counts[data[i + PREFETCH_DISTANCE] + 1]);
    encoder.encode(data[i]);
  }
  for (; i < size; ++i) encoder.encode(data[i]);
}

}  // namespace ordpack
