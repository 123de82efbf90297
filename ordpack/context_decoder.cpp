// The decoder: symbol search, renormalisation mirrored on the code register,
// and the checks of the stream's end.
#include "context_decoder.h"

#include <cassert>

#include "interval.h"

namespace ordpack {

namespace {

// Reads the stream most significant bit of a byte first. Whole bytes are
// taken into a 64-bit window ahead of need; the window's bit count says
// exactly where in the stream the decoder stands, which the end checks need.
struct BitReader {
  std::FILE* in;
  std::uint64_t window = 0;  // unread bits, next one at bit 63
  int count = 0;             // how many bits of window are unread

  // Tops the window up to at least 57 bits, or as far as the input goes.
  void refill() {
    while (count <= 56) {
      const int c = getc_unlocked(in);
      if (c == EOF) return;
      window |= static_cast<std::uint64_t>(c) << (56 - count);
      count += 8;
    }
  }

  // The next n bits (1 to 16) as a number, first bit highest; false when
  // the input ends first.
  bool take(int n, unsigned& bits) {
    if (count < n) {
      refill();
      if (count < n) return false;
    }
    bits = static_cast<unsigned>(window >> (64 - n));
    window <<= n;
    count -= n;
    return true;
  }
};

DecodeResult input_failure(std::FILE* in) {
  return std::ferror(in) ? DecodeResult::read_error : DecodeResult::corrupt;
}

}  // namespace

ContextDecoder::ContextDecoder() {
  init_counts(counts);
  init_cumulative(counts[context], cumulative);
}

int find_symbol(const CountRow& cumulative, std::int32_t target) {
  assert(target >= 0 && target < cumulative[TABLE_SIZE - 1]);
  // Invariant: cumulative[s] <= target. Each step tries to move s up by a
  // power of two; END_OF_STREAM (256) is the last symbol that can be reached.
  // The compiler turns this into branches, which predict well on skewed
  // statistics; a masked, branch-free form measured 15% slower overall.
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && cumulative[s + step] <= target) s += step;
  }
  return s;
}

DecodeResult decode_stream(ContextDecoder& d) {
  BitReader reader{d.in};
  unsigned bits = 0;
  if (!reader.take(16, bits)) return input_failure(d.in);
  d.code = static_cast<std::uint16_t>(bits);

  for (;;) {
    assert(d.low <= d.code && d.code <= d.high);
    const std::int32_t range = std::int32_t{d.high} - std::int32_t{d.low} + 1;
    const std::int32_t total = d.cumulative[TABLE_SIZE - 1];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the product is below
    // 2^30, and the quotient is below total because code <= high.
    const std::int32_t target =
        divide_by_range((std::int32_t{d.code} - d.low + 1) * total - 1, range);
    const int s = find_symbol(d.cumulative, target);
    narrow_interval(d.low, d.high, d.cumulative, s);

    // The code register moves with low and high: shifted by the settled
    // bits, then expanded with them about the middle (interval.h).
    const int settled = settled_bits(d.low, d.high);
    if (settled > 0) {
      if (!reader.take(settled, bits)) return input_failure(d.in);
      shift_settled(d.low, d.high, settled);
      d.code = static_cast<std::uint16_t>((unsigned{d.code} << settled) | bits);
    }
    const int straddles = straddle_run(d.low, d.high);
    if (straddles > 0) {
      if (!reader.take(straddles, bits)) return input_failure(d.in);
      expand_straddle(d.low, d.high, straddles);
      d.code = static_cast<std::uint16_t>(((unsigned{d.code} << straddles) | bits) ^ 0x8000u);
    }

    update_model(d.counts, d.cumulative, d.context, s);
    if (s == END_OF_STREAM) break;
    if (putc_unlocked(s, d.out) == EOF) return DecodeResult::write_error;
  }

  // The termination wrote low's 16 bits, with the owed bits where the code
  // register's expansions expect them, so the two must agree.
  if (d.code != d.low) return DecodeResult::corrupt;
  // Then only the fill: the rest of the current byte, or on a byte boundary
  // one whole byte, all zero bits; then the end of the input.
  const int fill = reader.count % 8 != 0 ? reader.count % 8 : 8;
  if (!reader.take(fill, bits)) return input_failure(d.in);
  if (bits != 0) return DecodeResult::corrupt;
  reader.refill();
  if (reader.count != 0) return DecodeResult::corrupt;
  if (std::ferror(d.in)) return DecodeResult::read_error;
  return DecodeResult::ok;
}

}  // namespace ordpack
