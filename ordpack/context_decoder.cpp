// The decoder: symbol search, renormalisation mirrored on the code register,
// and the checks of the stream's end.
#include "context_decoder.h"

#include <cassert>

#include "interval.h"

namespace ordpack {

namespace {

constexpr std::uint16_t HALF = 0x8000;
constexpr std::uint16_t QUARTER = 0x4000;

// Reads the stream one bit at a time, most significant bit of a byte first.
struct BitReader {
  std::FILE* in;
  int byte = 0;
  int bits_left = 0;  // unread bits of byte, 0 to 7 between calls

  // The next bit, or -1 when the input has no more bytes.
  int next() {
    if (bits_left == 0) {
      byte = getc_unlocked(in);
      if (byte == EOF) return -1;
      bits_left = 8;
    }
    --bits_left;
    return (byte >> bits_left) & 1;
  }
};

DecodeResult input_failure(std::FILE* in) {
  return std::ferror(in) ? DecodeResult::read_error : DecodeResult::corrupt;
}

}  // namespace

ContextDecoder::ContextDecoder() {
  init_counts(counts);
  cumulative[0] = 0;
  for (int k = 1; k < TABLE_SIZE; ++k) cumulative[k] = cumulative[k - 1] + counts[context][k];
}

int find_symbol(const CountRow& cumulative, std::int32_t target) {
  assert(target >= 0 && target < cumulative[TABLE_SIZE - 1]);
  // Invariant: cumulative[s] <= target. Each step tries to move s up by a
  // power of two; END_OF_STREAM (256) is the last symbol that can be reached.
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && cumulative[s + step] <= target) s += step;
  }
  return s;
}

DecodeResult decode_stream(ContextDecoder& d) {
  BitReader reader{d.in};
  for (int i = 0; i < 16; ++i) {
    const int bit = reader.next();
    if (bit < 0) return input_failure(d.in);
    d.code = static_cast<std::uint16_t>((d.code << 1) | bit);
  }

  for (;;) {
    assert(d.low <= d.code && d.code <= d.high);
    const std::int32_t range = std::int32_t{d.high} - std::int32_t{d.low} + 1;
    const std::int32_t total = d.cumulative[TABLE_SIZE - 1];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the product is below
    // 2^30, and the quotient is below total because code <= high.
    const std::int32_t target = ((std::int32_t{d.code} - d.low + 1) * total - 1) / range;
    const int s = find_symbol(d.cumulative, target);
    narrow_interval(d.low, d.high, d.cumulative, s);

    for (;;) {
      if ((d.high & HALF) == (d.low & HALF)) {
        const int bit = reader.next();
        if (bit < 0) return input_failure(d.in);
        d.high = static_cast<std::uint16_t>((d.high << 1) | 1);
        d.low = static_cast<std::uint16_t>(d.low << 1);
        d.code = static_cast<std::uint16_t>((d.code << 1) | bit);
      }
      if ((d.high & QUARTER) == 0 && (d.low & QUARTER) != 0) {
        const int bit = reader.next();
        if (bit < 0) return input_failure(d.in);
        d.high = static_cast<std::uint16_t>(((d.high << 1) | 1) ^ HALF);
        d.low = static_cast<std::uint16_t>((d.low << 1) ^ HALF);
        d.code = static_cast<std::uint16_t>(((d.code << 1) | bit) ^ HALF);
      } else if ((d.high & HALF) != (d.low & HALF)) {
        break;
      }
    }
    update_model(d.counts, d.cumulative, d.context, s);
    if (s == END_OF_STREAM) break;
    if (putc_unlocked(s, d.out) == EOF) return DecodeResult::write_error;
  }

  // The termination wrote low's 16 bits, with the owed bits in the same
  // places the code register's shifts expect them, so the two must agree.
  if (d.code != d.low) return DecodeResult::corrupt;
  if (reader.bits_left > 0) {
    if ((reader.byte & ((1 << reader.bits_left) - 1)) != 0) return DecodeResult::corrupt;
  } else {
    const int fill = getc_unlocked(d.in);
    if (fill == EOF) return input_failure(d.in);
    if (fill != 0) return DecodeResult::corrupt;
  }
  if (getc_unlocked(d.in) != EOF) return DecodeResult::corrupt;
  if (std::ferror(d.in)) return DecodeResult::read_error;
  return DecodeResult::ok;
}

}  // namespace ordpack
