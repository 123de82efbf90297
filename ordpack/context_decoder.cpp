// The decoder: symbol search, renormalisation mirrored on the code register,
// and the checks of the stream's end.
#include "context_decoder.h"

#include <cassert>

#include "interval.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

  // The next n bits (0 to 16) as a number, first bit highest; false when
  // the input ends first.
  bool take(int n, unsigned& bits) {
    if (count < n) {
      refill();
      if (count < n) return false;
    }
    // Two shifts, since a shift by 64 (n = 0) is not defined.
    bits = static_cast<unsigned>((window >> 1) >> (63 - n));
    window <<= n;
    count -= n;
    return true;
  }
};

DecodeResult input_failure(std::FILE* in) {
  return std::ferror(in) ? DecodeResult::read_error : DecodeResult::corrupt;
}

// Copies a rebuilt row's running sums into its 16-bit lanes.
void store_sums(const CountRow& cumulative, RunningSums& sums) {
  for (int k = 0; k < TABLE_SIZE; ++k) sums[k] = static_cast<std::uint16_t>(cumulative[k]);
  for (int k = TABLE_SIZE; k < SUMS_WIDTH; ++k) sums[k] = PAD_SUM;
}

}  // namespace

ContextDecoder::ContextDecoder() {
  init_counts(counts);
  for (int r = 0; r < TABLE_SIZE; ++r) {
    init_cumulative(counts[r], cumulative);
    store_sums(cumulative, sums[r]);
  }
  init_cumulative(counts[context], cumulative);
}

#if defined(__SSE2__)

// Eight lanes per vector, 34 vectors per row. The lanes are compared as
// signed 16-bit numbers, which every sum (at most RESCALE_LIMIT) is.

int find_symbol(const RunningSums& sums, std::int32_t target) {
  assert(target >= 0 && target < sums[TABLE_SIZE - 1]);
  // Every lane above the target adds -1. Lane 0 (0) and lanes 1..s are not
  // above it; lanes s+1..257 and the padding are, so s = 271 - their number.
  // Four accumulators keep the additions off one long chain: the search is
  // on the path from one symbol to the next.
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
  __m128i above = _mm_add_epi16(_mm_add_epi16(a0, a1), _mm_add_epi16(a2, a3));
  // At most 34 per lane, so the sums across lanes fit as well.
  above = _mm_add_epi16(above, _mm_srli_si128(above, 8));
  above = _mm_add_epi16(above, _mm_srli_si128(above, 4));
  above = _mm_add_epi16(above, _mm_srli_si128(above, 2));
  const int count_above = -static_cast<short>(_mm_cvtsi128_si32(above));
  return SUMS_WIDTH - 1 - count_above;
}

void add_symbol(RunningSums& sums, int s) {
  assert(s >= 0 && s <= END_OF_STREAM);
  // Lane k is raised when its column index exceeds s; padding lanes carry
  // index -1 and never are.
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

#else

int find_symbol(const RunningSums& sums, std::int32_t target) {
  assert(target >= 0 && target < sums[TABLE_SIZE - 1]);
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && sums[s + step] <= target) s += step;
  }
  return s;
}

void add_symbol(RunningSums& sums, int s) {
  for (int k = s + 1; k < TABLE_SIZE; ++k) sums[k] += 1;
}

#endif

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
    const RunningSums& sums = d.sums[d.context];
    const std::int32_t range = std::int32_t{d.high} - std::int32_t{d.low} + 1;
    const std::int32_t total = sums[TABLE_SIZE - 1];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the product is below
    // 2^30, and the quotient is below total because code <= high.
    const std::int32_t target =
        divide_by_range((std::int32_t{d.code} - d.low + 1) * total - 1, range);
    const int s = find_symbol(sums, target);
    narrow_interval(d.low, d.high, sums, s);

    // The code register moves with low and high: shifted by the settled
    // bits, then expanded with them about the middle (interval.h). Both
    // runs may be empty; taking their bits at once keeps the number of
    // branches per symbol fixed, and a read fails exactly when either run
    // alone would have run out.
    const int settled = settled_bits(d.low, d.high);
    shift_settled(d.low, d.high, settled);
    const int straddles = straddle_run(d.low, d.high);
    expand_straddle(d.low, d.high, straddles);
    const int shifts = settled + straddles;
    if (!reader.take(shifts, bits)) return input_failure(d.in);
    const unsigned flip = straddles != 0 ? 0x8000u : 0u;
    d.code = static_cast<std::uint16_t>(((unsigned{d.code} << shifts) | bits) ^ flip);

    // The model update: the count, the new context, and the running sums of
    // the context s was coded in; the new context's row is rebuilt (and
    // halved) only when the halving rule asks for it.
    add_symbol(d.sums[count_symbol(d.counts, d.context, s)], s);
    if (needs_halving(d.sums[d.context][TABLE_SIZE - 1])) {
      rebuild_cumulative(d.counts[d.context], d.cumulative);
      store_sums(d.cumulative, d.sums[d.context]);
    }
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
