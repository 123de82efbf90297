// The variants held against the plain code on many inputs: every
// variant of every family that the processor runs (dispatch.h), the
// reciprocal divisions and the target's estimate, the renormalisation at
// once (the encoder's and the decoder's), and the decoder's windowed bit
// input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "context_decoder.h"
#include "context_encoder.h"
#include "dispatch.h"
#include "interval.h"
#include "plain_coder.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

// The entries of a variant list that this processor can run, or with
// every_policy those it could run if the policies chose them.
template <typename Function>
std::vector<ordpack::Variant<Function>> runnable(const ordpack::VariantList<Function>& list,
                                                 bool every_policy = false) {
  const ordpack::CpuFeatures cpu =
      every_policy ? ordpack::with_every_policy(ordpack::cpu_features()) : ordpack::cpu_features();
  std::vector<ordpack::Variant<Function>> result;
  for (const auto& v : list) {
    if (v.runs_on(cpu)) result.push_back(v);
  }
  return result;
}

TEST(Variants, EveryListEndsWithAVariantThatRunsEverywhereAndTheChosenOneFirstFits) {
  const ordpack::CpuFeatures nothing;
  EXPECT_STREQ(ordpack::rebuild_variants().first_fitting(nothing).name, "plain");
  EXPECT_STREQ(ordpack::block_encoder_variants().first_fitting(nothing).name, "plain");
  EXPECT_STREQ(ordpack::running_sums_variants().first_fitting(nothing).name, "plain");
  EXPECT_STREQ(ordpack::target_division_variants().first_fitting(nothing).name, "table");
  EXPECT_STREQ(ordpack::chosen_rebuild().name, runnable(ordpack::rebuild_variants())[0].name);
  EXPECT_STREQ(ordpack::chosen_block_encoder().name,
               runnable(ordpack::block_encoder_variants())[0].name);
  EXPECT_STREQ(ordpack::chosen_running_sums().name,
               runnable(ordpack::running_sums_variants())[0].name);
  EXPECT_STREQ(ordpack::chosen_target_division().name,
               runnable(ordpack::target_division_variants())[0].name);
}

// Inputs of many shapes: lengths from 0 up, alphabets from one symbol to
// all 256, skewed and flat, and long runs that reach the halving.
std::vector<Bytes> varied_inputs() {
  std::vector<Bytes> inputs = {
      {}, {0x00}, {0xFF}, bytes_of("abc"), repeat(0, 20000), repeat(0x7F, 40000)};
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 12000)(rng);
    const int alphabet = 1 << (i % 9);
    std::geometric_distribution<int> skew(0.2);
    Bytes input(length);
    for (auto& b : input) {
      b = static_cast<std::uint8_t>((i % 2 == 0 ? skew(rng) : static_cast<int>(rng())) % alphabet);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Rows that put their weight where the variants change from one step to the
// next: the first vector, the boundaries between vectors, the last column
// before END_OF_STREAM's, and totals either side of the halving limit.
std::vector<std::vector<std::int32_t>> edge_rows() {
  std::vector<std::vector<std::int32_t>> rows;
  const auto ones = [] {
    std::vector<std::int32_t> row(ordpack::TABLE_SIZE, 1);
    row[0] = 0;
    return row;
  };
  rows.push_back(ones());  // a fresh row, total 257
  for (int column : {1, 2, 4, 5, 8, 9, 16, 17, 32, 33, 128, 129, 240, 241, 249, 255, 256}) {
    for (std::int32_t total : {16383, 16384}) {
      std::vector<std::int32_t> row = ones();
      row[column] += total - 257;
      rows.push_back(row);
    }
  }
  std::vector<std::int32_t> rising = ones();  // every column different
  for (int k = 1; k < ordpack::TABLE_SIZE - 1; ++k) rising[k] = k % 97 + 1;
  rows.push_back(rising);
  return rows;
}

TEST(Variants, EveryRebuildVariantMatchesThePlainRule) {
  // The AVX-512 rebuild wherever the processor has it, whether the policy
  // chooses it or not.
  const auto variants = runnable(ordpack::rebuild_variants(), true);
  const std::vector<std::vector<std::int32_t>> edges = edge_rows();
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000 + static_cast<int>(edges.size()); ++trial) {
    // Totals below, at and above the halving limit.
    const int max_count = 1 + static_cast<int>(rng() % (trial % 3 == 0 ? 130 : 60));
    std::vector<std::int32_t> row(ordpack::TABLE_SIZE);
    for (int k = 1; k < ordpack::TABLE_SIZE; ++k) {
      row[k] = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(max_count));
    }
    if (trial % 5 == 0) row[1 + rng() % 256] += 16384 - 257;  // one dominant symbol
    if (trial >= 3000) row = edges[static_cast<std::size_t>(trial - 3000)];
    std::vector<std::int32_t> expected_row = row;
    std::vector<std::int32_t> expected(ordpack::TABLE_SIZE);
    plain_rebuild(expected_row, expected);

    const bool expect_halving = expected_row != row;
    for (const auto& v : variants) {
      ordpack::CountRow got_row;
      ordpack::CountRow got;
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) got_row[k] = row[k];
      ASSERT_EQ(v.function(got_row, got), expect_halving) << v.name << " trial " << trial;
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
        ASSERT_EQ(got[k], expected[k]) << v.name << " trial " << trial << " k " << k;
        ASSERT_EQ(got_row[k], expected_row[k]) << v.name << " trial " << trial;
      }
    }
  }
}

// The narrowing divides range * c by a row's total through a reciprocal.
// Every total that can occur, each with the ranges and counts at the ends of
// their spans and random ones between, against plain division; and for a
// spread of totals, every count at the widest range and every range at the
// largest count.
TEST(Variants, ReciprocalOfTheTotalDividesExactly) {
  std::mt19937 rng(11);
  const auto check = [](std::int32_t range, std::int32_t c, std::int32_t total) {
    const std::uint64_t cm = static_cast<std::uint64_t>(c) * ordpack::total_reciprocals[total];
    ASSERT_EQ(ordpack::scale_by_reciprocal(range, cm), range * c / total)
        << range << " * " << c << " / " << total;
  };
  for (std::int32_t total = 1; total < ordpack::HALVING_LIMIT; ++total) {
    const std::int32_t random_c = static_cast<std::int32_t>(rng() % (total + 1));
    const std::int32_t random_range = 1 + static_cast<std::int32_t>(rng() % 65536);
    for (std::int32_t range : {1, 2, 16386, 32767, 32768, 65535, 65536, random_range}) {
      for (std::int32_t c : {0, 1, total / 2, total - 1, total, random_c}) {
        check(range, c, total);
      }
    }
  }
  for (std::int32_t total : {1, 2, 3, 255, 257, 4095, 8191, 8192, 12289, 16381, 16382, 16383}) {
    for (std::int32_t c = 0; c <= total; ++c) check(65536, c, total);
    for (std::int32_t range = 16386; range <= 65536; ++range) check(range, total - 1, total);
  }
}

// The decoder's target is n / range, for a range of 16386..65536 between
// symbols and a numerator (code - low + 1) * total - 1 below 2^30, estimated
// from the reciprocal of the narrowed width w that the range is w shifted
// left by the renormalisation (interval.h): the estimate must be the
// quotient or one less, and the decoder's correction must give the
// quotient. Every width with every shift that gives such a range, with
// numerators at 0, around multiples of the range near the top and at the
// largest that occurs. The estimate must also fall short somewhere, or the
// correction would be untested; and the table's exact quotient (the other
// way to it) must be the quotient.
TEST(Variants, TargetEstimateIsTheQuotientOrOneLess) {
  std::mt19937 rng(13);
  const std::uint32_t largest = 65536 * (ordpack::HALVING_LIMIT - 1) - 1;
  long short_by_one = 0;
  for (std::uint32_t width = 1; width <= 65536; ++width) {
    const std::uint32_t reciprocal = ordpack::width_reciprocal(width);
    for (int shifts = 0; shifts <= 16 && (width << shifts) <= 65536; ++shifts) {
      const std::uint32_t range = width << shifts;
      if (range < static_cast<std::uint32_t>(ordpack::MIN_RANGE)) continue;
      const std::uint32_t top = largest / range;  // the largest quotient that occurs
      std::vector<std::uint32_t> numerators = {
          0, 1, range - 1, range, largest, static_cast<std::uint32_t>(rng() % largest)};
      for (std::uint32_t q : {top, top - 1, top / 2}) {
        numerators.push_back(q * range - 1);
        numerators.push_back(q * range);
      }
      for (std::uint32_t n : numerators) {
        const std::uint32_t quotient = n / range;
        const std::uint32_t estimate = ordpack::estimate_quotient(n, reciprocal, shifts);
        ASSERT_TRUE(estimate == quotient || estimate + 1 == quotient)
            << n << " / " << width << " << " << shifts << ": " << estimate;
        short_by_one += estimate + 1 == quotient ? 1 : 0;
        ASSERT_EQ(estimate + ((estimate + 1) * range <= n ? 1 : 0), quotient);
        if (shifts == 0) {
          ASSERT_EQ(ordpack::divide_by_range(static_cast<std::int32_t>(n),
                                             static_cast<std::int32_t>(range)),
                    static_cast<std::int32_t>(quotient))
              << n << " / " << range;
        }
      }
    }
  }
  EXPECT_GT(short_by_one, 0);
}

// The renormalisation's whole length and low after it, from low and high
// before it, against the two runs taken one after the other: for every low,
// highs at and just above it, across each power of two and at random.
TEST(Variants, RenormalisationAtOnceMatchesItsTwoRuns) {
  std::mt19937 rng(17);
  for (unsigned low = 0; low <= 0xFFFF; ++low) {
    std::vector<unsigned> highs = {low,     low + 1,
                                   low + 2, low + 3,
                                   0xFFFF,  low + static_cast<unsigned>(rng() % (0x10000 - low))};
    for (unsigned bit = 1; bit <= 0x8000; bit <<= 1) {
      for (unsigned h : {(low | (bit - 1)) + 1, low | (bit - 1), (low & ~(bit - 1)) + bit}) {
        highs.push_back(h);
      }
    }
    for (unsigned high : highs) {
      if (high < low || high > 0xFFFF) continue;
      std::uint16_t l = static_cast<std::uint16_t>(low);
      std::uint16_t h = static_cast<std::uint16_t>(high);
      const int settled = ordpack::settled_bits(l, h);
      ordpack::shift_settled(l, h, settled);
      const int straddles = ordpack::straddle_run(l, h);
      ordpack::expand_straddle(l, h, straddles);
      const int shifts = ordpack::renormalisation_shifts(low, high);
      ASSERT_EQ(shifts, settled + straddles) << low << " " << high;
      const unsigned renormalised = ordpack::renormalised_low(low, shifts);
      ASSERT_EQ(renormalised, l) << low << " " << high;
      ASSERT_EQ(renormalised + ((high - low + 1) << shifts) - 1, h) << low << " " << high;
    }
  }
}

// Every variant of the decoder's running sums, fed the same symbols, against a
// plain count row: after each update the lanes equal its running sums (and
// the padding is untouched), and the search finds the right symbol for
// targets at both ends of several symbols' spans.
TEST(Variants, EveryRunningSumsVariantMatchesAPlainRow) {
  for (const auto& variant : runnable(ordpack::running_sums_variants())) {
    const ordpack::RunningSumsForms& v = variant.function;
    std::mt19937 rng(21);
    alignas(32) ordpack::RunningSums sums;
    std::vector<std::int32_t> row(ordpack::TABLE_SIZE, 1);
    row[0] = 0;
    for (int k = 0; k < ordpack::SUMS_WIDTH; ++k) {
      sums[k] = k < ordpack::TABLE_SIZE ? static_cast<std::uint16_t>(k) : ordpack::PAD_SUM;
    }
    // Symbols at the lane and vector boundaries first, then skewed ones,
    // up to a total just below the halving limit.
    std::vector<int> symbols = {0, 6, 7, 8, 14, 15, 16, 127, 128, 254, 255, 256};
    std::geometric_distribution<int> skew(0.05);
    while (symbols.size() < 16383 - 257) symbols.push_back(std::min(skew(rng), 256));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const int s = symbols[i];
      v.add(sums, s);
      row[s + 1] += 1;
      std::int32_t running = 0;
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
        running += row[k];
        ASSERT_EQ(sums[k], running) << variant.name << " after " << i << " lane " << k;
      }
      for (int k = ordpack::TABLE_SIZE; k < ordpack::SUMS_WIDTH; ++k) {
        ASSERT_EQ(sums[k], ordpack::PAD_SUM) << variant.name << " lane " << k;
      }
      if (i % 97 != 0 && i >= 12) continue;
      for (int probe : {0, 1, 7, 8, 15, 16, 100, 255, 256, s}) {
        for (std::int32_t target : {static_cast<std::int32_t>(sums[probe]),
                                    static_cast<std::int32_t>(sums[probe + 1]) - 1}) {
          ASSERT_EQ(v.find(sums, target), probe)
              << variant.name << " target " << target << " after " << i;
        }
      }
    }
  }
}

// Every variant on rows fed their own kinds of symbols until they halve,
// three times over through the shared rule, as the decoder does: at
// intervals and right after each halving, the lanes equal the rebuilt
// table (a wrong update stays in the row, so intervals miss none), the
// padding is untouched, and every target finds its symbol.
TEST(Variants, EveryRunningSumsVariantFollowsRowsThroughHalvings) {
  struct Case {
    const char* name;
    std::vector<int> pool;  // symbols drawn from, uniformly; empty: any
  };
  const std::vector<Case> cases = {
      {"vector ends", {15, 31, 47, 127, 239, 255}},
      {"vector starts", {0, 16, 32, 128, 240}},
      {"one symbol", {200}},
      {"with end of stream", {0, 255, 256}},
      {"any", {}},
  };
  for (const auto& variant : runnable(ordpack::running_sums_variants())) {
    const ordpack::RunningSumsForms& v = variant.function;
    for (const Case& c : cases) {
      std::mt19937 rng(5);
      ordpack::CountRow row;
      ordpack::CountRow cumulative;
      alignas(32) ordpack::RunningSums sums;
      const auto store = [&] {
        for (int k = 0; k < ordpack::SUMS_WIDTH; ++k) {
          sums[k] = k < ordpack::TABLE_SIZE ? static_cast<std::uint16_t>(cumulative[k])
                                            : ordpack::PAD_SUM;
        }
      };
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) row[k] = k == 0 ? 0 : 1 + rng() % 40;
      ordpack::rebuild_cumulative_reference(row, cumulative);
      store();
      int halvings = 0;
      for (int i = 0; halvings < 3; ++i) {
        const int s =
            c.pool.empty() ? static_cast<int>(rng() % 257) : c.pool[rng() % c.pool.size()];
        v.add(sums, s);
        row[s + 1] += 1;
        const bool halved = ordpack::needs_halving(sums[ordpack::TABLE_SIZE - 1]);
        ordpack::rebuild_cumulative(row, cumulative);
        if (halved) {
          store();
          ++halvings;
        } else if (i % 10 != 0) {
          continue;
        }
        for (int k = 0; k < ordpack::SUMS_WIDTH; ++k) {
          const std::int32_t expected = k < ordpack::TABLE_SIZE ? cumulative[k] : ordpack::PAD_SUM;
          ASSERT_EQ(sums[k], expected)
              << variant.name << " " << c.name << " after " << i << " lane " << k;
        }
        if (!halved && i % 1500 != 0) continue;
        int expected = 0;
        for (std::int32_t target = 0; target < cumulative[ordpack::TABLE_SIZE - 1]; ++target) {
          while (cumulative[expected + 1] <= target) ++expected;
          ASSERT_EQ(v.find(sums, target), expected)
              << variant.name << " " << c.name << " target " << target << " after " << i;
        }
      }
    }
  }
}

TEST(Variants, EncoderMatchesThePlainEncoderSymbolBySymbol) {
  for (const Bytes& input : varied_inputs()) {
    MemoryOutput sink;
    PlainEncoder plain;
    {
      auto encoder = std::make_unique<ordpack::ContextEncoder>();
      encoder->out = sink.stream();
      for (std::size_t i = 0; i <= input.size(); ++i) {
        const int symbol = i < input.size() ? input[i] : ordpack::END_OF_STREAM;
        encoder->encode(symbol);
        plain.encode(symbol);
        const PlainState& p = plain.state();
        ASSERT_EQ(encoder->low, p.low) << "symbol " << i << " of " << input.size();
        ASSERT_EQ(encoder->high, p.high) << "symbol " << i;
        ASSERT_EQ(encoder->pending_bits, p.pending_bits) << "symbol " << i;
        ASSERT_EQ(encoder->context, p.context) << "symbol " << i;
        for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
          ASSERT_EQ(encoder->cumulative[k], p.cumulative[k]) << "symbol " << i << " k " << k;
        }
      }
    }
    ASSERT_EQ(sink.bytes(), plain.finish()) << input.size() << " bytes";
  }
}

// Random symbols from three values, long enough that some runs of owed bits
// grow past what encode_bytes gathers into one pattern (16).
Bytes long_owed_runs() {
  std::mt19937 rng(0);
  Bytes input(200000);
  for (auto& b : input) b = static_cast<std::uint8_t>(rng() % 3);
  return input;
}

// ordpack hands its input to the encoder a block at a time. Blocks of
// several sizes (a single byte, an odd size, whole buffers, the input at
// once) must leave the registers, the bytes written and the byte being
// gathered as the plain encoder's after the same bytes at every block end,
// and give its stream.
TEST(Variants, EncodeBytesMatchesThePlainEncoderAtEveryBlockEnd) {
  std::vector<Bytes> inputs;
  const std::vector<Bytes> varied = varied_inputs();
  for (std::size_t n = 0; n < varied.size(); n += 5) inputs.push_back(varied[n]);
  inputs.push_back(long_owed_runs());
  for (const auto& variant : runnable(ordpack::block_encoder_variants())) {
    for (std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
      for (const Bytes& input : inputs) {
        MemoryOutput sink;
        PlainEncoder plain;
        {
          auto encoder = std::make_unique<ordpack::ContextEncoder>();
          encoder->out = sink.stream();
          for (std::size_t at = 0; at < input.size(); at += block) {
            const std::size_t size = std::min(block, input.size() - at);
            variant.function(*encoder, input.data() + at, size);
            for (std::size_t i = at; i < at + size; ++i) plain.encode(input[i]);
            const PlainState& p = plain.state();
            ASSERT_EQ(encoder->low, p.low) << variant.name << " block " << block << " at " << at;
            ASSERT_EQ(encoder->high, p.high) << variant.name << " block " << block << " at " << at;
            ASSERT_EQ(encoder->pending_bits, p.pending_bits)
                << variant.name << " block " << block << " at " << at;
            ASSERT_EQ(encoder->context, p.context)
                << variant.name << " block " << block << " at " << at;
            ASSERT_EQ(encoder->bit_count, plain.count())
                << variant.name << " block " << block << " at " << at;
            ASSERT_EQ(encoder->bit_buffer, plain.buffer())
                << variant.name << " block " << block << " at " << at;
            // Comparing the bytes costs a copy of the stream, so only where
            // blocks are few.
            if (block >= 4096) {
              ASSERT_EQ(sink.bytes(), plain.written()) << "block " << block;
            }
          }
          encoder->encode(ordpack::END_OF_STREAM);
          plain.encode(ordpack::END_OF_STREAM);
        }
        ASSERT_EQ(sink.bytes(), plain.finish())
            << variant.name << " " << input.size() << " bytes in blocks of " << block;
      }
    }
  }
}

// The input above is only a test of the long runs if they occur in it.
TEST(Variants, LongOwedRunInputReachesMoreThanSixteenOwedBits) {
  const Bytes input = long_owed_runs();
  auto encoder = std::make_unique<ordpack::ContextEncoder>();
  MemoryOutput sink;
  encoder->out = sink.stream();
  std::int32_t most = 0;
  for (std::uint8_t b : input) {
    encoder->encode(b);
    most = std::max(most, encoder->pending_bits);
  }
  EXPECT_GT(most, 16);
}

TEST(Variants, DecoderAgreesWithThePlainDecoderOnGoodAndBadStreamsWithEitherDivision) {
  std::mt19937 rng(17);
  for (const Bytes& input : varied_inputs()) {
    const Bytes stream = pack(input);
    std::vector<Bytes> streams = {stream};
    for (int i = 0; i < 4; ++i) {
      Bytes flipped = stream;
      flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      streams.push_back(std::move(flipped));
    }
    streams.emplace_back(stream.begin(),
                         stream.begin() + static_cast<std::ptrdiff_t>(rng() % stream.size()));
    Bytes longer = stream;
    longer.push_back(static_cast<std::uint8_t>(rng()));
    streams.push_back(std::move(longer));
    // Arbitrary bytes too, most of which are no stream at all.
    Bytes noise(1 + rng() % 64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    streams.push_back(std::move(noise));

    // Every loop this processor runs, with both divisions of the target:
    // the divider is exact everywhere, only its speed differs.
    for (const Bytes& s : streams) {
      const PlainDecoded plain = plain_decode(s);
      for (const auto& sums : runnable(ordpack::running_sums_variants())) {
        for (const auto& division : ordpack::target_division_variants()) {
          const ordpack::DecodeLoop loop = sums.function.loop[static_cast<int>(division.function)];
          const Decoded chosen = decode_memory(s.data(), s.size(), loop);
          ASSERT_EQ(chosen.result == DecodeResult::ok, plain.ok)
              << sums.name << " " << division.name << " " << hex(s).substr(0, 60);
          if (plain.ok) {
            ASSERT_EQ(chosen.bytes, plain.bytes) << sums.name << " " << division.name;
          }
        }
      }
    }
    EXPECT_EQ(unpack(stream).bytes, input);
  }
}

// After whole streams, among them runs that halve rows, every context's
// running sums and its separate total in the decoder equal the sums of the
// counts the encoder ends with, as a rebuild would give them.
TEST(Variants, DecoderRunningSumsEqualTheRebuiltRows) {
  const std::vector<Bytes> inputs = {repeat(0, 20000), repeat(0x41, 40000), pseudo_random(30000, 4),
                                     pseudo_text(50000, 6)};
  for (const Bytes& input : inputs) {
    const Bytes stream = pack(input);
    auto decoder = std::make_unique<ordpack::ContextDecoder>();
    Bytes output(input.size());
    const std::uint8_t* in = stream.data();
    std::uint8_t* out = output.data();
    ASSERT_EQ(ordpack::decode_some(*decoder, in, stream.data() + stream.size(), out,
                                   output.data() + output.size()),
              ordpack::DecodeStatus::done);
    ASSERT_EQ(output, input);
    MemoryOutput sink;
    auto encoder = std::make_unique<ordpack::ContextEncoder>();
    encoder->out = sink.stream();
    for (std::uint8_t b : input) encoder->encode(b);
    encoder->encode(ordpack::END_OF_STREAM);
    for (int r = 1; r < ordpack::TABLE_SIZE; ++r) {
      std::int32_t running = 0;
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
        running += encoder->counts[r][k];
        ASSERT_EQ(decoder->sums[r][k], running) << "row " << r << " column " << k;
      }
      ASSERT_EQ(decoder->totals[r], running) << "row " << r;
      ASSERT_LE(running, ordpack::HALVING_LIMIT) << "row " << r;
    }
  }
}

}  // namespace
}  // namespace ordpack_test
