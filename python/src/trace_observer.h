// The encoder watched symbol by symbol for ordpack.trace: one record per
// coded symbol, read off the library's ContextEncoder around each call of
// encode_reporting, and the termination and fill that end the stream.
//
// The records carry the fields of ordtrace's TraceStep and TraceEnd under the
// same names, so that the module can take them from ordtrace's CoderObserver
// instead without changing what it shows. Nothing here codes a symbol
// itself: the library's encoder does, and the bits of a record are the bits
// it wrote during that call, taken from its output.
#ifndef ORDPACK_PYTHON_TRACE_OBSERVER_H
#define ORDPACK_PYTHON_TRACE_OBSERVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "context_encoder.h"

namespace ordpack_python {

// What one call of encode did.
struct TraceStep {
  std::uint64_t position = 0;  // offset of the byte; END_OF_STREAM is at the input's length
  int context = 0;             // the previous byte (0x00 before the first)
  int symbol = 0;              // 0..255, or END_OF_STREAM
  std::int32_t count = 0;      // the symbol's count in its context before the call
  std::int32_t total = 0;      // the context's row total before the call
  double cost = 0;             // -log2(count / total): the model's ideal cost in bits
  std::uint16_t low = 0;       // the interval before the call
  std::uint16_t high = 0;
  std::uint16_t narrowed_low = 0;  // the symbol's share, before settled bits shift out
  std::uint16_t narrowed_high = 0;
  std::int32_t pending_before = 0;
  std::int32_t pending_after = 0;
  std::string bits;     // the bits the call appended, owed bits included, as '0'/'1'
  bool halved = false;  // the new context's row was halved in the update
};

// What the termination wrote.
struct TraceEnd {
  std::uint16_t low = 0;  // the value whose 16 bits it sends
  std::int32_t owed = 0;  // owed bits it paid after the first of them
  std::string bits;       // the 16 code bits with the owed bits in place
  std::string fill;       // the zero bits that complete the last byte
};

// Drives one ContextEncoder that writes to memory and reports every call.
// Each observer has its own encoder and bit output, so any number may run
// at once in different threads.
class TraceObserver {
 public:
  TraceObserver() = default;
  TraceObserver(const TraceObserver&) = delete;
  TraceObserver& operator=(const TraceObserver&) = delete;

  // Codes symbol (a byte, then END_OF_STREAM once) and describes the call.
  // The reference stays valid until the next call.
  const TraceStep& step(int symbol);
  // Sends the termination and the fill.
  TraceEnd finish();

 private:
  // Makes room in out_ for n more bits than the encoder holds and points
  // the encoder's output at it.
  void prepare_output(std::int64_t n);
  // The bits written since prepare_output, less the bits_before that were
  // already in the partial byte and belong to earlier calls.
  std::string new_bits(int bits_before);

  ordpack::ContextEncoder encoder_;
  std::vector<std::uint8_t> out_;
  std::uint64_t position_ = 0;
  TraceStep step_;
};

}  // namespace ordpack_python

#endif  // ORDPACK_PYTHON_TRACE_OBSERVER_H
