// The decoder: symbol search, renormalisation mirrored on the code register,
// and the checks of the stream's end.
#include "context_decoder.h"

#include <cassert>

#include "cpu_features.h"
#include "interval.h"

#if defined(__x86_64__) || defined(_M_X64)
#define ORDPACK_DECODER_X86 1
#include <immintrin.h>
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

// Copies the rebuilt running sums of row r (in d.cumulative) into its
// 16-bit lanes and its total.
void store_row(ContextDecoder& d, int r) {
  for (int k = 0; k < TABLE_SIZE; ++k) d.sums[r][k] = static_cast<std::uint16_t>(d.cumulative[k]);
  for (int k = TABLE_SIZE; k < SUMS_WIDTH; ++k) d.sums[r][k] = PAD_SUM;
  d.totals[r] = static_cast<std::uint16_t>(d.cumulative[TABLE_SIZE - 1]);
}

}  // namespace

ContextDecoder::ContextDecoder() {
  init_counts(counts);
  for (int r = 0; r < TABLE_SIZE; ++r) {
    init_cumulative(counts[r], cumulative);
    store_row(*this, r);
  }
}

namespace {

// The search and the update on a context's 16-bit running sums, in the
// forms this build has. The lanes are compared as signed 16-bit numbers,
// which every sum (at most RESCALE_LIMIT) and PAD_SUM are. Each search
// counts the lanes above the target: lane 0 (0) and lanes 1..s are not
// above it, lanes s+1..257 and the padding are, so s = 271 - their number.
// Each update raises the lanes whose column index exceeds s; padding lanes
// carry index -1 and are never raised.

// The symbol s with sums[s] <= target < sums[s + 1] by binary search, on
// any table of running sums indexed like a CountRow. Invariant: sums[s] <=
// target. Each step tries to move s up by a power of two; END_OF_STREAM
// (256) is the last symbol that can be reached. The compiler turns this
// into branches, which predict well on skewed statistics; a masked,
// branch-free form measured 15% slower overall.
template <typename RunningTable>
int binary_search_symbol(const RunningTable& sums, std::int32_t target) {
  int s = 0;
  for (int step = 256; step > 0; step >>= 1) {
    if (s + step <= END_OF_STREAM && sums[s + step] <= target) s += step;
  }
  return s;
}

// The portable form: a binary search and a plain loop.
struct PlainSums {
  static int find(const RunningSums& sums, std::int32_t target) {
    return binary_search_symbol(sums, target);
  }
  static void add(RunningSums& sums, int s) {
    for (int k = s + 1; k < TABLE_SIZE; ++k) sums[k] += 1;
  }
};

#if ORDPACK_DECODER_X86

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
// and stores of the SSE2 form.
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

using DefaultSums = Sse2Sums;

#else

using DefaultSums = PlainSums;

#endif  // ORDPACK_DECODER_X86

template <typename Sums>
int find_with(const RunningSums& sums, std::int32_t target) {
  assert(target >= 0 && target < sums[TABLE_SIZE - 1]);
  return Sums::find(sums, target);
}

template <typename Sums>
void add_with(RunningSums& sums, int s) {
  assert(s >= 0 && s <= END_OF_STREAM);
  Sums::add(sums, s);
}

#if ORDPACK_DECODER_X86
// Separate instances compiled for AVX2, so that its intrinsics can be used.
__attribute__((target("avx2,popcnt"))) int find_avx2(const RunningSums& sums, std::int32_t target) {
  return find_with<Avx2Sums>(sums, target);
}
__attribute__((target("avx2,popcnt"))) void add_avx2(RunningSums& sums, int s) {
  add_with<Avx2Sums>(sums, s);
}

// The widest form the processor runs, chosen once. On AMD Zen 3 the whole
// decoder took 0.41 s with AVX2 against 0.56 s with SSE2 (interleaved runs,
// medians). AVX2 is chosen on every processor that has it: its gain is in
// half the loads, compares and stores, not in a unit one family lacks, and
// it needs no shuffles at all. The AVX2 form also counts the settled and
// straddling bits with LZCNT rather than BSR, two steps on the path from one
// symbol to the next: 0.532 s against 0.566 s on Zen 3 (interleaved runs,
// medians of 11), where BSR takes 4 cycles and LZCNT 1.
bool use_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && cpu_has_lzcnt();
}
#endif

struct SumsVariantTable {
  RunningSumsVariant variants[3];
  int count = 0;
};

SumsVariantTable make_sums_variants() {
  SumsVariantTable table;
  table.variants[table.count++] = {"plain", find_with<PlainSums>, add_with<PlainSums>};
#if ORDPACK_DECODER_X86
  table.variants[table.count++] = {"sse2", find_with<Sse2Sums>, add_with<Sse2Sums>};
  if (use_avx2()) {
    table.variants[table.count++] = {"avx2", find_avx2, add_avx2};
  }
#endif
  return table;
}

const SumsVariantTable& sums_variant_table() {
  static const SumsVariantTable table = make_sums_variants();
  return table;
}

}  // namespace

const RunningSumsVariant* running_sums_variants(int* count) {
  const SumsVariantTable& table = sums_variant_table();
  *count = table.count;
  return table.variants;
}

int find_symbol(const CountRow& cumulative, std::int32_t target) {
  assert(target >= 0 && target < cumulative[TABLE_SIZE - 1]);
  return binary_search_symbol(cumulative, target);
}

namespace {

// The two ways to the symbol target's quotient. n < 2^30 and the range is
// MIN_RANGE..65536, so an unsigned 32-bit division is exact as it stands.
struct TableQuotient {
  static std::int32_t divide(std::int32_t n, std::int32_t range) {
    return divide_by_range(n, range);
  }
};
struct DividerQuotient {
  static std::int32_t divide(std::int32_t n, std::int32_t range) {
    assert(n >= 0 && range >= MIN_RANGE && range <= 65536);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) /
                                     static_cast<std::uint32_t>(range));
  }
};

// The symbols up to and including END_OF_STREAM, written to out as they are
// decoded. Instantiated in one function per instruction set and flattened
// there, so that the search and the update, compiled for that set, are
// inlined into the loop (a function compiled for AVX2 can take them in;
// the template alone, compiled for the baseline, could not).
template <typename Sums, typename Quotient>
inline DecodeResult decode_symbols(ContextDecoder& d, BitReader& reader) {
  for (;;) {
    assert(d.low <= d.code && d.code <= d.high);
    const RunningSums& sums = d.sums[d.context];
    const std::int32_t range = std::int32_t{d.high} - std::int32_t{d.low} + 1;
    const std::int32_t total = d.totals[d.context];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the product is below
    // 2^30, and the quotient is below total because code <= high.
    const std::int32_t target =
        Quotient::divide((std::int32_t{d.code} - d.low + 1) * total - 1, range);
    assert(target >= 0 && target < total);
    // The reciprocal by the separate total, which is in the first-level
    // cache, not by the row's last lane: the row often comes from the
    // second-level cache, and the reciprocal would wait for it (0.358 s
    // against 0.372 s on Zen 3, interleaved runs, medians of 11).
    const std::uint64_t m = total_reciprocals[total];
    const int s = Sums::find(sums, target);
    narrow_by_reciprocal(d.low, d.high, m, sums[s], sums[s + 1]);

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
    unsigned bits = 0;
    if (!reader.take(shifts, bits)) return input_failure(d.in);
    const unsigned flip = straddles != 0 ? 0x8000u : 0u;
    d.code = static_cast<std::uint16_t>(((unsigned{d.code} << shifts) | bits) ^ flip);

    // The model update: the count, the new context, and the running sums of
    // the context s was coded in; the new context's row is rebuilt (and
    // halved) only when the halving rule asks for it.
    const std::int32_t coded_in = count_symbol(d.counts, d.context, s);
    Sums::add(d.sums[coded_in], s);
    d.totals[coded_in] += 1;
    if (needs_halving(d.totals[d.context])) {
      rebuild_cumulative(d.counts[d.context], d.cumulative);
      store_row(d, d.context);
    }
    if (s == END_OF_STREAM) return DecodeResult::ok;
    if (putc_unlocked(s, d.out) == EOF) return DecodeResult::write_error;
  }
}

using DecodeSymbols = DecodeResult (*)(ContextDecoder&, BitReader&);

template <typename Quotient>
DecodeResult decode_symbols_default(ContextDecoder& d, BitReader& reader) {
  return decode_symbols<DefaultSums, Quotient>(d, reader);
}

#if ORDPACK_DECODER_X86
template <typename Quotient>
__attribute__((target("avx2,popcnt,lzcnt"), flatten)) DecodeResult decode_symbols_avx2(
    ContextDecoder& d, BitReader& reader) {
  return decode_symbols<Avx2Sums, Quotient>(d, reader);
}
#endif

template <typename Quotient>
DecodeSymbols decoder_for() {
#if ORDPACK_DECODER_X86
  if (use_avx2()) return decode_symbols_avx2<Quotient>;
#endif
  return decode_symbols_default<Quotient>;
}

// The divider on AMD's Zen cores (family 17h and later), the table
// elsewhere. The quotient is the first step on the path from one symbol to
// the next. On Zen 3 the whole decoder took 0.385 s with the divider against
// 0.405 s with the table (interleaved runs, best of 11), whose 196 KB come
// from the second-level cache there; on Intel's Skylake-SP a 32-bit division
// takes about 26 cycles, more than that load. Other processors keep the
// table: nothing measured says the divider is quicker there.
bool divider_is_quick() {
  return cpu_is_amd_zen();
}

DecodeSymbols decoder_with(TargetDivision division) {
  static const DecodeSymbols with_table = decoder_for<TableQuotient>();
  static const DecodeSymbols with_divider = decoder_for<DividerQuotient>();
  return division == TargetDivision::divider ? with_divider : with_table;
}

}  // namespace

TargetDivision chosen_target_division() {
  static const TargetDivision chosen =
      divider_is_quick() ? TargetDivision::divider : TargetDivision::table;
  return chosen;
}

const char* target_division_name(TargetDivision division) {
  return division == TargetDivision::divider ? "divider" : "table";
}

DecodeResult decode_stream(ContextDecoder& d) {
  return decode_stream(d, chosen_target_division());
}

DecodeResult decode_stream(ContextDecoder& d, TargetDivision division) {
  BitReader reader{d.in};
  unsigned bits = 0;
  if (!reader.take(16, bits)) return input_failure(d.in);
  d.code = static_cast<std::uint16_t>(bits);

  const DecodeResult symbols = decoder_with(division)(d, reader);
  if (symbols != DecodeResult::ok) return symbols;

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
