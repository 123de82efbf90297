// Our coder against a peer that does the same job, in one process on the
// same bytes: the adaptive order-1 arithmetic coder of Debian's
// libhtscodecs-dev, through its public header only. Built only when that
// package is installed; nothing else in the project uses it.
//
//   peer_compare FILE...
//
// Each figure is the minimum of several rounds that take the four coders
// in turn. Every round trip must give the input back, or the program says
// so and fails.
#include <htscodecs/arith_dynamic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "memory_codec.h"

namespace {

using ordpack_test::Bytes;

constexpr int ROUNDS = 7;

template <typename Run>
double least_seconds(double& best, Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  best = std::min(best, s);
  return s;
}

bool compare(const char* name, Bytes& input) {
  const double inf = std::numeric_limits<double>::infinity();
  double ours_encode = inf, ours_decode = inf, peer_encode = inf, peer_decode = inf;
  std::size_t ours_size = 0, peer_size = 0;
  bool ok = true;
  const unsigned size = static_cast<unsigned>(input.size());
  for (int round = 0; round < ROUNDS; ++round) {
    Bytes stream;
    least_seconds(ours_encode,
                  [&] { stream = ordpack_test::encode_memory(input.data(), input.size()); });
    ours_size = stream.size();
    ordpack_test::Decoded back;
    least_seconds(ours_decode,
                  [&] { back = ordpack_test::decode_memory(stream.data(), stream.size()); });
    if (back.result != ordpack_test::DecodeResult::ok || back.bytes != input) ok = false;

    unsigned char* packed = nullptr;
    unsigned packed_size = 0;
    least_seconds(peer_encode,
                  [&] { packed = arith_compress(input.data(), size, &packed_size, 1); });
    peer_size = packed_size;
    unsigned char* unpacked = nullptr;
    unsigned unpacked_size = 0;
    least_seconds(peer_decode,
                  [&] { unpacked = arith_uncompress(packed, packed_size, &unpacked_size); });
    if (packed == nullptr || unpacked == nullptr || unpacked_size != size ||
        !std::equal(input.begin(), input.end(), unpacked)) {
      ok = false;
    }
    std::free(packed);
    std::free(unpacked);
  }
  const double n = static_cast<double>(input.size());
  std::printf("%s: %zu bytes, minimum of %d rounds\n", name, input.size(), ROUNDS);
  std::printf("  %-6s %10s %14s %14s\n", "", "stream", "encode ns/B", "decode ns/B");
  std::printf("  %-6s %10zu %14.2f %14.2f\n", "ours", ours_size, ours_encode / n * 1e9,
              ours_decode / n * 1e9);
  std::printf("  %-6s %10zu %14.2f %14.2f\n", "peer", peer_size, peer_encode / n * 1e9,
              peer_decode / n * 1e9);
  if (!ok) std::printf("%s: a round trip did not give the input back\n", name);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peer_compare FILE...\n");
    return 2;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "peer_compare: cannot read %s\n", argv[i]);
      return 2;
    }
    Bytes input(std::istreambuf_iterator<char>(file), {});
    ok = compare(argv[i], input) && ok;
  }
  return ok ? 0 : 1;
}
