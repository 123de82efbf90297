// Times every variant this processor can run, one after another in this
// one process on the same data, so that a new processor's policy can be
// decided from one run: the rebuild alone, the encoder with each rebuild
// and block loop, and the decoder with each running sums and division.
// Variants a policy leaves out are timed too, marked as not chosen.
//
//   variant_bench [FILE...]
//
// Each file is one input; without files, 4 MiB each of generated text,
// random bytes and runs. Each figure is the minimum of several rounds that
// take the variants in turn, since other work on the machine only ever
// adds time. Every stream must equal the chosen variants' and decode to
// the input, or the program says so and fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "context_decoder.h"
#include "context_encoder.h"
#include "dispatch.h"
#include "memory_codec.h"
#include "sample_data.h"

namespace {

using ordpack_test::Bytes;

constexpr int ROUNDS = 5;
constexpr std::size_t GENERATED = std::size_t{4} << 20;

struct Input {
  std::string name;
  Bytes bytes;
};

// Runs of random length (1 to 200) of random bytes.
Bytes runs(std::size_t n) {
  std::mt19937 rng(8);
  Bytes b;
  while (b.size() < n) {
    const std::size_t length = 1 + rng() % 200;
    b.insert(b.end(), length, static_cast<std::uint8_t>(rng()));
  }
  b.resize(n);
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One timed job: what it is, whether the process would choose it, and the
// least time of its rounds per unit.
struct Job {
  std::string family;
  std::string name;
  bool chosen;
  double units;
  double best = std::numeric_limits<double>::infinity();
};

template <typename Function>
std::vector<ordpack::Variant<Function>> runnable(const ordpack::VariantList<Function>& list) {
  const ordpack::CpuFeatures cpu = ordpack::with_every_policy(ordpack::cpu_features());
  std::vector<ordpack::Variant<Function>> result;
  for (const auto& v : list) {
    if (v.runs_on(cpu)) result.push_back(v);
  }
  return result;
}

// The stream of input with the given rebuild and block loop.
Bytes encode_with(const Bytes& input, ordpack::RebuildFunction rebuild,
                  ordpack::BlockEncoder block) {
  const ordpack::RebuildFunction before = ordpack::rebuild_in_use;
  ordpack::rebuild_in_use = rebuild;
  ordpack_test::MemoryOutput sink;
  {
    auto encoder = std::make_unique<ordpack::ContextEncoder>();
    encoder->out = sink.stream();
    block(*encoder, input.data(), input.size());
    encoder->encode(ordpack::END_OF_STREAM);
  }
  ordpack::rebuild_in_use = before;
  return sink.bytes();
}

bool bench_input(const Input& input) {
  const auto rebuilds = runnable(ordpack::rebuild_variants());
  const auto blocks = runnable(ordpack::block_encoder_variants());
  const auto sums = runnable(ordpack::running_sums_variants());
  const auto divisions = runnable(ordpack::target_division_variants());
  const std::string chosen_rebuild = ordpack::chosen_rebuild().name;
  const std::string chosen_block = ordpack::chosen_block_encoder().name;
  const std::string chosen_sums = ordpack::chosen_running_sums().name;
  const std::string chosen_division = ordpack::chosen_target_division().name;
  const Bytes& data = input.bytes;
  const Bytes stream = ordpack_test::encode_memory(data.data(), data.size());
  const double symbols = static_cast<double>(data.size() + 1);

  // The rows the rebuild is timed on: the counts the input leaves in the
  // encoder, in the order of its last 100000 contexts.
  // The sink first, so that it outlives the encoder, whose end writes to it.
  ordpack_test::MemoryOutput model_sink;
  auto model = std::make_unique<ordpack::ContextEncoder>();
  model->out = model_sink.stream();
  ordpack::encode_bytes(*model, data.data(), data.size());
  std::vector<int> contexts;
  for (std::size_t i = data.size() > 100000 ? data.size() - 100000 : 0; i < data.size(); ++i) {
    contexts.push_back(data[i] + 1);
  }
  if (contexts.empty()) contexts.push_back(1);
  constexpr int REBUILD_PASSES = 20;

  std::vector<Job> jobs;
  for (const auto& r : rebuilds) {
    jobs.push_back({"rebuild", r.name, r.name == chosen_rebuild,
                    static_cast<double>(contexts.size()) * REBUILD_PASSES});
  }
  for (const auto& r : rebuilds) {
    for (const auto& b : blocks) {
      jobs.push_back({"encoder", std::string(r.name) + " " + b.name,
                      r.name == chosen_rebuild && b.name == chosen_block, symbols});
    }
  }
  for (const auto& s : sums) {
    for (const auto& d : divisions) {
      jobs.push_back({"decoder", std::string(s.name) + " " + d.name,
                      s.name == chosen_sums && d.name == chosen_division, symbols});
    }
  }

  bool ok = true;
  ordpack::CountRow cumulative;
  for (int round = 0; round < ROUNDS; ++round) {
    std::size_t j = 0;
    for (const auto& r : rebuilds) {
      ordpack::CountTable& counts = model->counts;
      const auto start = std::chrono::steady_clock::now();
      for (int pass = 0; pass < REBUILD_PASSES; ++pass) {
        for (int c : contexts) r.function(counts[c], cumulative);
      }
      jobs[j].best = std::min(jobs[j].best, seconds_since(start));
      ++j;
    }
    for (const auto& r : rebuilds) {
      for (const auto& b : blocks) {
        const auto start = std::chrono::steady_clock::now();
        const Bytes got = encode_with(data, r.function, b.function);
        jobs[j].best = std::min(jobs[j].best, seconds_since(start));
        if (got != stream) {
          std::printf("%s: encoder %s %s writes another stream\n", input.name.c_str(), r.name,
                      b.name);
          ok = false;
        }
        ++j;
      }
    }
    for (const auto& s : sums) {
      for (const auto& d : divisions) {
        const auto start = std::chrono::steady_clock::now();
        const ordpack_test::Decoded got = ordpack_test::decode_memory(
            stream.data(), stream.size(), s.function.loop[static_cast<int>(d.function)]);
        jobs[j].best = std::min(jobs[j].best, seconds_since(start));
        if (got.result != ordpack_test::DecodeResult::ok || got.bytes != data) {
          std::printf("%s: decoder %s %s does not give the input back\n", input.name.c_str(),
                      s.name, d.name);
          ok = false;
        }
        ++j;
      }
    }
  }
  std::printf("%s: %zu bytes, minimum of %d rounds\n", input.name.c_str(), data.size(), ROUNDS);
  for (const Job& job : jobs) {
    std::printf("  %-8s %-22s %7.2f ns a %s%s\n", job.family.c_str(), job.name.c_str(),
                job.best / job.units * 1e9, job.family == "rebuild" ? "rebuild" : "symbol",
                job.chosen ? "  (chosen)" : "");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "variant_bench: cannot read %s\n", argv[i]);
      return 2;
    }
    inputs.push_back({argv[i], Bytes(std::istreambuf_iterator<char>(file), {})});
  }
  if (inputs.empty()) {
    inputs.push_back({"generated text", ordpack_test::pseudo_text(GENERATED, 1)});
    inputs.push_back({"random bytes", ordpack_test::pseudo_random(GENERATED, 2)});
    inputs.push_back({"runs", runs(GENERATED)});
  }
  bool ok = true;
  for (const Input& input : inputs) ok = bench_input(input) && ok;
  return ok ? 0 : 1;
}
