// flip_survey: how often a single flipped bit slips past the decoder's checks.
//
// For every input (a file, or a generated one named "gen:KIND"), two surveys:
//   - small streams: PIECES random slices of the input, 40 to 400 bytes long
//     (or MIN to MAX with -l), each encoded on its own; every bit of every
//     such stream is flipped in turn. Short streams are where the end checks
//     have the least to work on.
//   - the whole input's stream: FLIPS single-bit flips at random positions.
// A flip counts as accepted when the damaged stream decodes with status ok;
// such output is always wrong, since flips change the stream and the stream
// determines the bytes.
//
// The summary gives the pooled acceptance rate with a 95% interval, the
// spread of the per-input rates, and the pooled rate by stream length.
// Every random choice is seeded by (SEED, a hash of the input's bytes,
// piece), so the figures depend neither on the number of threads nor on the
// order or the names of the inputs: the same files give the same table.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memory_codec.h"
#include "sample_data.h"

namespace {

using ordpack_test::Bytes;

// Generated inputs with structures unlike the corpus files.
bool generate(const std::string& kind, Bytes& out) {
  constexpr std::size_t N = 1 << 20;
  std::mt19937 rng(7);
  out.clear();
  if (kind == "text") {
    out = ordpack_test::pseudo_text(N, 3);
  } else if (kind == "random") {
    out = ordpack_test::pseudo_random(N, 5);
  } else if (kind == "runs") {  // runs of 1 to 200 copies of a random byte
    while (out.size() < N) out.insert(out.end(), 1 + rng() % 200, static_cast<uint8_t>(rng()));
  } else if (kind == "ramp") {  // every byte value in turn, with rare slips
    for (std::size_t i = 0; i < N; ++i) out.push_back(static_cast<uint8_t>(i + (rng() % 97 == 0)));
  } else if (kind == "sparse") {  // mostly zero bytes, one in 16 random
    for (std::size_t i = 0; i < N; ++i) out.push_back(rng() % 16 == 0 ? rng() : 0);
  } else if (kind == "records") {  // fixed 16-byte records: a counter, a tag, small numbers
    for (std::uint32_t i = 0; out.size() < N; ++i) {
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(i >> (8 * b)));
      out.push_back("ABCD"[rng() % 4]);
      for (int b = 0; b < 11; ++b) out.push_back(static_cast<uint8_t>(rng() % 8));
    }
  } else if (kind == "two") {  // only two byte values, at random
    for (std::size_t i = 0; i < N; ++i) out.push_back(rng() & 1 ? 'x' : 'y');
  } else {
    return false;
  }
  out.resize(std::min(out.size(), N));
  return true;
}

bool load(const std::string& name, Bytes& out) {
  if (name.rfind("gen:", 0) == 0) return generate(name.substr(4), out);
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  out.clear();
  int c;
  while ((c = std::getc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return true;
}

// FNV-1a over the input's bytes: what seeds the input's random choices.
unsigned long long content_hash(const Bytes& input) {
  unsigned long long h = 14695981039346656037ull;
  for (const std::uint8_t b : input) h = (h ^ b) * 1099511628211ull;
  return h;
}

bool accepted(Bytes& stream, std::size_t bit) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
  stream[bit / 8] ^= mask;
  const bool ok = ordpack_test::decode_memory(stream.data(), stream.size()).result ==
                  ordpack_test::DecodeResult::ok;
  stream[bit / 8] ^= mask;
  return ok;
}

// Stream lengths are grouped into these buckets, in bytes (upper bounds).
constexpr std::size_t BUCKET_LIMIT[] = {50, 100, 200, 300, 1000, 3000, 1000000000};
constexpr int BUCKETS = sizeof BUCKET_LIMIT / sizeof BUCKET_LIMIT[0];

struct Tally {
  unsigned long long flips = 0;
  unsigned long long accepted = 0;
  double rate() const { return flips == 0 ? 0.0 : double(accepted) / double(flips); }
  void add(const Tally& other) {
    flips += other.flips;
    accepted += other.accepted;
  }
};

struct SmallResult {
  Tally total;
  Tally by_length[BUCKETS];
  unsigned long long stream_bytes = 0;
  void add(const SmallResult& other) {
    total.add(other.total);
    for (int b = 0; b < BUCKETS; ++b) by_length[b].add(other.by_length[b]);
    stream_bytes += other.stream_bytes;
  }
};

// Runs job(i) for i in [0, count) on the given number of threads.
template <typename Job>
void parallel_for(std::size_t count, unsigned threads, Job job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
    });
  }
  for (auto& th : pool) th.join();
}

SmallResult survey_small(const Bytes& input, std::size_t pieces, std::size_t min_length,
                         std::size_t max_length, unsigned long long seed,
                         unsigned long long input_hash, unsigned threads) {
  std::vector<SmallResult> per_piece(pieces);
  if (input.empty()) return {};
  parallel_for(pieces, threads, [&](std::size_t p) {
    std::seed_seq seq{seed, input_hash, static_cast<unsigned long long>(p)};
    std::mt19937_64 rng(seq);
    const std::size_t length =
        std::min<std::size_t>(input.size(), min_length + rng() % (max_length - min_length + 1));
    const std::size_t start = rng() % (input.size() - length + 1);
    Bytes stream = ordpack_test::encode_memory(input.data() + start, length);
    SmallResult& r = per_piece[p];
    int bucket = 0;
    while (stream.size() > BUCKET_LIMIT[bucket]) ++bucket;
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
      const bool ok = accepted(stream, bit);
      r.total.flips++;
      r.total.accepted += ok;
    }
    r.by_length[bucket] = r.total;
    r.stream_bytes = stream.size();
  });
  SmallResult sum;
  for (const SmallResult& r : per_piece) sum.add(r);
  return sum;
}

Tally survey_large(const Bytes& input, std::size_t flips, unsigned long long seed,
                   unsigned long long input_hash, unsigned threads, std::size_t& stream_size) {
  const Bytes stream = ordpack_test::encode_memory(input.data(), input.size());
  stream_size = stream.size();
  std::vector<char> ok(flips, 0);
  parallel_for(flips, threads, [&](std::size_t i) {
    std::seed_seq seq{seed, input_hash, 1000000000ull + i};
    std::mt19937_64 rng(seq);
    Bytes damaged = stream;
    ok[i] = accepted(damaged, rng() % (stream.size() * 8));
  });
  Tally t;
  t.flips = flips;
  t.accepted = static_cast<unsigned long long>(std::count(ok.begin(), ok.end(), 1));
  return t;
}

// Wilson score interval for a binomial proportion, 95%.
void wilson(const Tally& t, double& lo, double& hi) {
  const double z = 1.96, n = double(t.flips), p = t.rate();
  if (t.flips == 0) {
    lo = hi = 0;
    return;
  }
  const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
  const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
  lo = t.accepted == 0 ? 0.0 : std::max(0.0, centre - half);
  hi = std::min(1.0, centre + half);
}

void print_rate(const char* label, const Tally& t) {
  double lo, hi;
  wilson(t, lo, hi);
  std::printf("%-28s %12llu flips %7llu accepted  rate %.2e  (95%%: %.2e to %.2e)", label, t.flips,
              t.accepted, t.rate(), lo, hi);
  if (t.accepted != 0) std::printf("  1 in %.0f", 1.0 / t.rate());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t pieces = 200;
  std::size_t flips = 200;
  std::size_t min_length = 40;
  std::size_t max_length = 400;
  unsigned long long seed = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int first = 1;
  for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
    const unsigned long long value = std::strtoull(argv[first + 1], nullptr, 10);
    if (std::strcmp(argv[first], "-p") == 0) {
      pieces = value;
    } else if (std::strcmp(argv[first], "-f") == 0) {
      flips = value;
    } else if (std::strcmp(argv[first], "-l") == 0) {
      const char* dash = std::strchr(argv[first + 1], '-');
      min_length = std::max<std::size_t>(1, value);
      max_length = dash != nullptr ? std::strtoull(dash + 1, nullptr, 10) : min_length;
      if (max_length < min_length) max_length = min_length;
    } else if (std::strcmp(argv[first], "-s") == 0) {
      seed = value;
    } else if (std::strcmp(argv[first], "-j") == 0) {
      threads = std::max(1ull, value) > 1024 ? 1024 : static_cast<unsigned>(std::max(1ull, value));
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fprintf(stderr,
                 "Usage: %s [-p PIECES] [-l MIN-MAX] [-f FLIPS] [-s SEED] [-j THREADS] INPUT...\n"
                 "INPUT is a file or gen:KIND, KIND one of text random runs ramp sparse "
                 "records two.\n"
                 "PIECES small streams per input, every bit flipped (default 200), from "
                 "slices of MIN to MAX bytes (default 40-400); FLIPS "
                 "random flips of the whole input's stream (default 200).\n",
                 argv[0]);
    return 2;
  }

  // Every file before the first is surveyed, so that a missing corpus is
  // said at once instead of after minutes of output.
  for (int a = first; a < argc; ++a) {
    if (std::string(argv[a]).rfind("gen:", 0) == 0) continue;
    std::FILE* f = std::fopen(argv[a], "rb");
    if (f == nullptr) {
      std::fprintf(stderr,
                   "%s: cannot read it; the corpus is the Canterbury and large corpora "
                   "(https://corpus.canterbury.ac.nz/, see docs/performance.md), and gen:KIND "
                   "inputs need none\n",
                   argv[a]);
      return 2;
    }
    std::fclose(f);
  }

  SmallResult small_all;
  Tally large_all;
  std::vector<double> small_rates;
  std::vector<double> large_rates;
  std::printf("%-24s %8s %9s %10s %9s %9s %10s %9s\n", "input", "pieces", "bytes/str", "flips",
              "accepted", "stream", "flips", "accepted");
  for (int a = first; a < argc; ++a) {
    Bytes input;
    if (!load(argv[a], input)) {
      std::fprintf(stderr, "%s: cannot read or generate\n", argv[a]);
      return 1;
    }
    const unsigned long long hash = content_hash(input);
    const SmallResult s =
        input.empty() || pieces == 0
            ? SmallResult{}
            : survey_small(input, pieces, min_length, max_length, seed, hash, threads);
    std::size_t stream_size = 0;
    const Tally l =
        flips == 0 ? Tally{} : survey_large(input, flips, seed, hash, threads, stream_size);
    const char* slash = std::strrchr(argv[a], '/');
    std::printf("%-24s %8zu %9.0f %10llu %9llu %9zu %10llu %9llu\n",
                slash != nullptr ? slash + 1 : argv[a], input.empty() ? 0 : pieces,
                input.empty() ? 0.0 : double(s.stream_bytes) / double(pieces), s.total.flips,
                s.total.accepted, stream_size, l.flips, l.accepted);
    std::fflush(stdout);
    if (s.total.flips != 0) small_rates.push_back(s.total.rate());
    if (l.flips != 0) large_rates.push_back(l.rate());
    small_all.add(s);
    large_all.add(l);
  }

  std::printf("\nsmall streams, every flip:\n");
  print_rate("  all", small_all.total);
  std::size_t low = 0;
  for (int b = 0; b < BUCKETS; ++b) {
    char label[64];
    if (b + 1 < BUCKETS) {
      std::snprintf(label, sizeof label, "  %zu to %zu bytes", low + 1, BUCKET_LIMIT[b]);
    } else {
      std::snprintf(label, sizeof label, "  over %zu bytes", low);
    }
    if (small_all.by_length[b].flips != 0) print_rate(label, small_all.by_length[b]);
    low = BUCKET_LIMIT[b];
  }
  const auto spread = [](const char* label, std::vector<double> rates) {
    if (rates.empty()) return;
    std::sort(rates.begin(), rates.end());
    std::printf("  per-input rate (%s): min %.2e, median %.2e, max %.2e over %zu inputs\n", label,
                rates.front(), rates[rates.size() / 2], rates.back(), rates.size());
  };
  spread("small", small_rates);
  std::printf("whole streams, random flips:\n");
  print_rate("  all", large_all);
  spread("whole", large_rates);
  return 0;
}
