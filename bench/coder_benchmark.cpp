// Microbenchmarks of the coder's hot paths, in bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "dispatch.h"
#include "memory_codec.h"
#include "sample_data.h"

namespace {

using ordpack_test::Bytes;

Bytes pseudo_text(std::size_t n) {
  return ordpack_test::pseudo_text(n, 1);
}
Bytes random_bytes(std::size_t n) {
  return ordpack_test::pseudo_random(n, 2);
}

constexpr std::size_t kSize = 1 << 20;

// Encoding through the C++ encoder without file input or output in the
// way: encode per input byte when block is 0, else encode_bytes in blocks
// of that size.
void encode_bench(benchmark::State& state, const Bytes& input, std::size_t block) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ordpack_test::encode_in_blocks(input.data(), input.size(), block));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Encoding through the C interface in one call, as a program would.
void encode_api_bench(benchmark::State& state, const Bytes& input) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ordpack_test::encode_memory(input.data(), input.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

constexpr std::size_t kBlock = 1 << 16;

void BM_EncodeText(benchmark::State& state) {
  encode_bench(state, pseudo_text(kSize), 0);
}
void BM_EncodeRandom(benchmark::State& state) {
  encode_bench(state, random_bytes(kSize), 0);
}
void BM_EncodeBlocksText(benchmark::State& state) {
  encode_bench(state, pseudo_text(kSize), kBlock);
}
void BM_EncodeBlocksRandom(benchmark::State& state) {
  encode_bench(state, random_bytes(kSize), kBlock);
}
void BM_EncodeApiText(benchmark::State& state) {
  encode_api_bench(state, pseudo_text(kSize));
}

// Decoding through the decoder in 4 KiB of output at a time.
void decode_bench(benchmark::State& state, const Bytes& original) {
  const Bytes stream = ordpack_test::encode_memory(original.data(), original.size());
  for (auto _ : state) {
    const ordpack_test::Decoded d = ordpack_test::decode_memory(stream.data(), stream.size());
    if (d.result != ordpack_test::DecodeResult::ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(d.bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}

void BM_DecodeText(benchmark::State& state) {
  decode_bench(state, pseudo_text(kSize));
}
void BM_DecodeRandom(benchmark::State& state) {
  decode_bench(state, random_bytes(kSize));
}

// One rebuild of the cumulative table, per variant the CPU can run; bytes
// are the 258 counts read.
void BM_Rebuild(benchmark::State& state) {
  std::vector<ordpack::Variant<ordpack::RebuildFunction>> runnable;
  for (const auto& v : ordpack::rebuild_variants()) {
    if (v.runs_on(ordpack::cpu_features())) runnable.push_back(v);
  }
  const auto& variant = runnable[std::min<std::size_t>(static_cast<std::size_t>(state.range(0)),
                                                       runnable.size() - 1)];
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
BENCHMARK(BM_EncodeApiText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->DenseRange(0, 3);

BENCHMARK_MAIN();
