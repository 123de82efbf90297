// flip_survey FILE [FLIPS [SEED]]: encodes FILE, flips single bits of the
// stream (FLIPS random ones, or every bit when FLIPS is 0) and counts how
// many of the damaged streams the decoder refuses.
#include <cstdio>
#include <cstdlib>
#include <random>

#include "memory_codec.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "Usage: %s FILE [FLIPS [SEED]]\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  ordpack::Bytes input;
  int c;
  while ((c = std::getc(f)) != EOF) input.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);

  const ordpack::Bytes stream = ordpack::encode_memory(input.data(), input.size());
  const std::size_t bits = stream.size() * 8;
  const unsigned long flips = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300;
  std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  std::uniform_int_distribution<std::size_t> position(0, bits - 1);

  const std::size_t trials = flips == 0 ? bits : flips;
  std::size_t caught = 0;
  ordpack::Bytes damaged = stream;
  for (std::size_t t = 0; t < trials; ++t) {
    const std::size_t bit = flips == 0 ? t : position(rng);
    const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    damaged[bit / 8] ^= mask;
    const ordpack::Decoded d = ordpack::decode_memory(damaged.data(), damaged.size());
    if (d.result != ordpack::DecodeResult::ok) {
      ++caught;
    } else {
      std::printf("accepted: flip of bit %zu\n", bit);
    }
    damaged[bit / 8] ^= mask;
  }
  std::printf("%s: %zu-byte stream, %zu single-bit flips, %zu refused\n", argv[1], stream.size(),
              trials, caught);
  return 0;
}
