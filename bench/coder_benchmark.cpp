// Microbenchmarks of the coder's hot paths, in bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "context_encoder.h"
#include "memory_codec.h"
#include "prefix_sum.h"
#include "sample_data.h"

namespace {

using ordpack::Bytes;

Bytes text_like(std::size_t n) {
  return ordpack_samples::pseudo_text(n, 1);
}
Bytes random_bytes(std::size_t n) {
  return ordpack_samples::pseudo_random(n, 2);
}

constexpr std::size_t kSize = 1 << 20;

// Encoding without file input or output in the way: encode per input byte
// when block is 0, else encode_bytes in blocks of that size, as ordpack
// runs it.
void encode_bench(benchmark::State& state, const Bytes& input, std::size_t block) {
  for (auto _ : state) {
    ordpack::MemoryOutput sink;
    {
      auto encoder = std::make_unique<ordpack::ContextEncoder>();
      encoder->out = sink.stream();
      if (block == 0) {
        for (std::uint8_t b : input) encoder->encode(b);
      } else {
        for (std::size_t at = 0; at < input.size(); at += block) {
          ordpack::encode_bytes(*encoder, input.data() + at, std::min(block, input.size() - at));
        }
      }
      encoder->encode(ordpack::END_OF_STREAM);
    }
    benchmark::DoNotOptimize(sink.bytes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

constexpr std::size_t kBlock = 1 << 16;

void BM_EncodeText(benchmark::State& state) {
  encode_bench(state, text_like(kSize), 0);
}
void BM_EncodeRandom(benchmark::State& state) {
  encode_bench(state, random_bytes(kSize), 0);
}
void BM_EncodeBlocksText(benchmark::State& state) {
  encode_bench(state, text_like(kSize), kBlock);
}
void BM_EncodeBlocksRandom(benchmark::State& state) {
  encode_bench(state, random_bytes(kSize), kBlock);
}

// Decoding per output byte.
void decode_bench(benchmark::State& state, const Bytes& original) {
  const Bytes stream = ordpack::encode_memory(original.data(), original.size());
  for (auto _ : state) {
    const ordpack::Decoded d = ordpack::decode_memory(stream.data(), stream.size());
    if (d.result != ordpack::DecodeResult::ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(d.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}

void BM_DecodeText(benchmark::State& state) {
  decode_bench(state, text_like(kSize));
}
void BM_DecodeRandom(benchmark::State& state) {
  decode_bench(state, random_bytes(kSize));
}

// One rebuild of the cumulative table, per variant the CPU can run; bytes
// are the 258 counts read.
void BM_RefreshCumulative(benchmark::State& state) {
  int count = 0;
  const ordpack::RebuildVariant* variants = ordpack::rebuild_variants(&count);
  const auto& variant = variants[std::min<int>(static_cast<int>(state.range(0)), count - 1)];
  state.SetLabel(variant.name);
  static ordpack::CountTable counts;
  ordpack::init_counts(counts);
  std::mt19937 rng(3);
  for (int r = 1; r < ordpack::TABLE_SIZE; ++r) {
    for (int k = 1; k < ordpack::TABLE_SIZE; ++k) counts[r][k] = 1 + static_cast<int>(rng() % 40);
  }
  ordpack::CountRow cumulative;
  int r = 1;
  for (auto _ : state) {
    variant.function(counts[r], cumulative);
    benchmark::DoNotOptimize(cumulative);
    r = r == 256 ? 1 : r + 1;
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * sizeof(ordpack::CountRow)));
}

}  // namespace

BENCHMARK(BM_EncodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBlocksText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBlocksRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshCumulative)->DenseRange(0, 3);

BENCHMARK_MAIN();
