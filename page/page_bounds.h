// The bounds a file's size is measured against: the order-0 and order-1
// entropies of its bytes, an order-0 Huffman code and one Huffman code per
// context, and what ordpack wrote, split into the model's learning cost and
// the coder's overhead. Plain functions of counts, free of I/O.
#ifndef ORDTRACE_PAGE_BOUNDS_H
#define ORDTRACE_PAGE_BOUNDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ordpack {

// How often each byte follows each other byte; the first byte follows the
// imagined 0x00, as in the model.
struct PairCounts {
  std::vector<std::uint64_t> n = std::vector<std::uint64_t>(256 * 256, 0);
  void add(int context, int byte) { ++n[static_cast<std::size_t>(context) * 256 + byte]; }
  std::uint64_t at(int context, int byte) const {
    return n[static_cast<std::size_t>(context) * 256 + byte];
  }
};

// The total length in bits of a Huffman code for symbols of these
// frequencies (zeros ignored): the sum of frequency times code length. A
// code for a single symbol still spends one bit on each.
std::uint64_t huffman_bits(const std::vector<std::uint64_t>& frequencies);

// The bounds of the bytes counted, in bits for the whole input. Neither
// Huffman code counts the cost of its table.
struct Bounds {
  std::uint64_t bytes = 0;
  double order0 = 0;  // n * H(X): the bytes' frequencies, ignoring context
  double order1 = 0;  // n * H(X | previous byte)
  std::uint64_t huffman0 = 0;
  std::uint64_t huffman1 = 0;  // a Huffman code for each context's successors
};
Bounds bounds_of(const PairCounts& pairs);

// What ordpack wrote and where its bits went.
struct CodedSize {
  std::uint64_t written = 0;  // 8 * the stream's bytes
  double ideal = 0;           // the model's cost, END_OF_STREAM included
  // The bits the symbols' narrowings sent, with the owed bits that the
  // termination paid for them.
  std::uint64_t symbol_bits = 0;
  std::uint32_t final_range = 65536;  // the interval's width after END_OF_STREAM
  std::uint64_t termination = 16;     // the code bits that pin the interval
  std::uint64_t fill = 0;
  // The overhead's three parts; they add up to written - ideal.
  double rounding() const;          // symbol bits + what the last interval holds - ideal
  double termination_cost() const;  // 16 bits less what the last interval holds
};

// The bounds panel: the numbers as a table and as bars per byte.
std::string bounds_panel(const Bounds& bounds, const CodedSize& coded);

}  // namespace ordpack

#endif  // ORDTRACE_PAGE_BOUNDS_H
