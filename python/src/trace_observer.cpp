// TraceObserver: ordpack.trace's records from the library's encoder state
// before and after each call of encode_reporting.
#include "trace_observer.h"

#include <cassert>
#include <cmath>

#include "interval.h"
#include "order1_model.h"

namespace ordpack_python {

void TraceObserver::prepare_output(std::int64_t n) {
  // The partial byte and the new bits, rounded up to whole bytes.
  const std::int64_t bits = encoder_.bit_count + n;
  out_.resize(static_cast<std::size_t>(bits / 8 + 1));
  encoder_.next_out = out_.data();
}

std::string TraceObserver::new_bits(int bits_before) {
  std::string bits;
  for (const std::uint8_t* p = out_.data(); p != encoder_.next_out; ++p) {
    for (int i = 7; i >= 0; --i) bits += static_cast<char>('0' + ((*p >> i) & 1));
  }
  // bit_buffer holds the bit_count bits of the byte being gathered, newest
  // in bit 0, so they follow the completed bytes oldest first.
  for (int i = encoder_.bit_count - 1; i >= 0; --i) {
    bits += static_cast<char>('0' + ((encoder_.bit_buffer >> i) & 1));
  }
  encoder_.next_out = nullptr;
  assert(bits.size() >= static_cast<std::size_t>(bits_before));
  return bits.substr(static_cast<std::size_t>(bits_before));
}

const TraceStep& TraceObserver::step(int symbol) {
  assert(symbol >= 0 && symbol <= ordpack::END_OF_STREAM);
  ordpack::ContextEncoder& e = encoder_;
  TraceStep& s = step_;
  s.position = position_;
  // Row r serves the context whose previous symbol was r - 1.
  s.context = e.context - 1;
  s.symbol = symbol;
  s.count = e.cumulative[symbol + 1] - e.cumulative[symbol];
  s.total = e.cumulative[ordpack::TABLE_SIZE - 1];
  s.cost = std::log2(static_cast<double>(s.total) / s.count);
  s.low = e.low;
  s.high = e.high;
  s.pending_before = e.pending_bits;

  // A symbol sends at most 16 bits plus the owed ones it pays
  // (context_encoder.h).
  prepare_output(16 + static_cast<std::int64_t>(e.pending_bits));
  const int bits_before = e.bit_count;
  ordpack::SymbolCoding what;
  ordpack::encode_reporting(e, symbol, what);
  s.bits = new_bits(bits_before);
  s.narrowed_low = what.narrowed_low;
  s.narrowed_high = what.narrowed_high;
  s.pending_after = e.pending_bits;
  s.halved = what.halved;
  if (symbol != ordpack::END_OF_STREAM) ++position_;
  return s;
}

TraceEnd TraceObserver::finish() {
  ordpack::ContextEncoder& e = encoder_;
  TraceEnd end;
  end.low = e.low;
  end.owed = e.pending_bits;
  // The termination, then at most 8 bits of fill.
  prepare_output(static_cast<std::int64_t>(e.code_bits) + e.pending_bits + 8);
  const int bits_before = e.bit_count;
  ordpack::OutgoingBits termination = ordpack::termination_bits(e);
  ordpack::send_bits(e, termination);
  ordpack::OutgoingBits fill = ordpack::fill_bits(e);
  ordpack::send_bits(e, fill);
  const std::string bits = new_bits(bits_before);
  const std::size_t code_bits = static_cast<std::size_t>(e.code_bits + end.owed);
  end.bits = bits.substr(0, code_bits);
  end.fill = bits.substr(code_bits);
  return end;
}

}  // namespace ordpack_python
