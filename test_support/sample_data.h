// Seeded sample inputs shared by the tests and the benchmarks, so both
// exercise the coder on the same kinds of data.
#ifndef TEST_SUPPORT_SAMPLE_DATA_H
#define TEST_SUPPORT_SAMPLE_DATA_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace ordpack_test {

// Words drawn at random from a small vocabulary: compresses like prose.
inline std::vector<std::uint8_t> pseudo_text(std::size_t n, unsigned seed) {
  static const char* const words[] = {
      "the ",  "of ",   "and ",  "a ",     "to ",     "in ",   "is ",   "you ",  "that ",
      "it ",   "he ",   "was ",  "for ",   "on ",     "are ",  "as ",   "with ", "his ",
      "they ", "I ",    "at ",   "be ",    "this ",   "have ", "from ", "or ",   "one ",
      "had ",  "by ",   "word ", "but ",   "not ",    "what ", "all ",  "were ", "we ",
      "when ", "your ", "can ",  "said, ", "there. ", "\n"};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b;
  while (b.size() < n) {
    for (const char* p = words[rng() % (sizeof words / sizeof words[0])]; *p != '\0'; ++p) {
      b.push_back(static_cast<std::uint8_t>(*p));
    }
  }
  b.resize(n);
  return b;
}

// One sentence's letters taken at a stride of seven: text-like bytes with
// a small alphabet and short-range structure, the same for every n.
inline std::vector<std::uint8_t> sentence_text(std::size_t n) {
  static const char words[] = "the quick brown fox jumps over the lazy dog\n";
  const std::size_t length = sizeof words - 1;
  std::vector<std::uint8_t> b;
  while (b.size() < n) b.push_back(static_cast<std::uint8_t>(words[b.size() * 7 % length]));
  return b;
}

// Bytes with no structure to compress.
inline std::vector<std::uint8_t> pseudo_random(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng() >> 24);
  return b;
}

// "ab" repeated: two contexts that fill and halve their rows in turn.
inline std::vector<std::uint8_t> alternating(std::size_t pairs) {
  std::vector<std::uint8_t> b;
  for (std::size_t i = 0; i < pairs; ++i) b.insert(b.end(), {'a', 'b'});
  return b;
}

// Text, noise, a run, and every byte value once.
inline std::vector<std::uint8_t> varied() {
  std::vector<std::uint8_t> b = pseudo_text(3000, 7);
  const std::vector<std::uint8_t> noise = pseudo_random(3000, 3);
  b.insert(b.end(), noise.begin(), noise.end());
  b.insert(b.end(), 600, 0xFF);
  for (int v = 0; v < 256; ++v) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

}  // namespace ordpack_test

#endif  // TEST_SUPPORT_SAMPLE_DATA_H
