// Watching the decoder at work: one record per decoded symbol, taken from
// the library's own decoder as it decodes a stream held in memory, and how
// the stream ended: accepted, or refused as cut, damaged or extended, and
// why.
//
// The observer runs the library's decode_some with the symbol loop that
// this process chose, one symbol per call: it hands the loop exactly the
// stream bits the next symbol takes and room for one byte, so that the loop
// stops after that symbol. What a record shows before the step (the
// interval, the code value, the target, the symbol's counts) is read from
// the decoder's registers and worked out with the library's shared rules;
// what it shows after (the symbol, the renormalised interval and code
// value) is what the decoder left. The two must agree, which the observer
// checks. Nothing here reads a file, so that a WebAssembly build can use it.
#ifndef ORDPACK_DECODER_TRACE_H
#define ORDPACK_DECODER_TRACE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coder_trace.h"

namespace ordpack {

struct ContextDecoder;

// What the decoder did for one symbol.
struct DecoderStep {
  std::uint64_t position = 0;  // offset of the byte it restores; END_OF_STREAM at the end
  int context = 0;             // the previous byte (0x00 before the first)
  std::uint16_t low = 0;       // the interval before the step
  std::uint16_t high = 0;
  std::uint16_t code = 0;  // the code register: the next 16 stream bits
  std::int32_t range = 0;  // high - low + 1
  std::int32_t total = 0;  // the context's row total
  // ((code - low + 1) * total - 1) / range: the count the symbol owns.
  std::int32_t target = 0;
  int symbol = 0;  // the s with cum_low <= target < cum_high
  std::int32_t cum_low = 0;
  std::int32_t cum_high = 0;
  std::int32_t count = 0;          // cum_high - cum_low
  std::uint16_t narrowed_low = 0;  // the symbol's share, as the encoder narrows it
  std::uint16_t narrowed_high = 0;
  std::uint16_t low_after = 0;  // after the renormalisation
  std::uint16_t high_after = 0;
  std::uint16_t code_after = 0;
  bool halved = false;  // the new context's row was halved in the update
  // The stream bits the renormalisation shifted into the code register, as
  // '0'/'1': one per shift, settled or straddling.
  std::string read;
};

// How a stream ended for the decoder.
enum class DecoderVerdict { decoding, accepted, cut, damaged, extended };
const char* verdict_name(DecoderVerdict verdict);  // "accepted", "cut", ...

struct DecoderEnd {
  DecoderVerdict verdict = DecoderVerdict::decoding;
  std::string reason;        // one sentence for a person
  std::string start_bits;    // the first 16 stream bits, or what there was of them
  bool end_checked = false;  // END_OF_STREAM was decoded: code_after is compared with low
  std::uint16_t end_code = 0;
  std::uint16_t end_low = 0;
  std::string fill;               // the fill bits as read (complete or not)
  std::uint64_t symbols = 0;      // decoded, END_OF_STREAM included
  std::uint64_t stream_bits = 0;  // the bits the decoder took, the fill included
  std::uint64_t input_bytes = 0;
};

// Decodes one stream held in memory, one symbol per call of step. The
// memory must outlive the observer.
class DecoderObserver {
 public:
  DecoderObserver(const std::uint8_t* stream, std::size_t size);
  ~DecoderObserver();
  DecoderObserver(const DecoderObserver&) = delete;
  DecoderObserver& operator=(const DecoderObserver&) = delete;

  // Decodes the next symbol and describes it, valid until the next call;
  // nullptr once there is none: END_OF_STREAM was decoded, or the stream
  // was refused before the symbol could be decoded. end() then says how
  // the stream ended.
  const DecoderStep* step();
  const DecoderEnd& end() const { return end_; }

 private:
  void start();
  void finish_after_end_of_stream(int status, std::uint64_t bits_before);
  std::string stream_bits(std::uint64_t from, std::uint64_t count) const;
  std::uint64_t bit_position() const;

  const std::uint8_t* data_;
  std::size_t size_;
  const std::uint8_t* next_;
  std::unique_ptr<ContextDecoder> decoder_;
  DecoderStep step_;
  DecoderEnd end_;
  std::uint64_t position_ = 0;
  bool started_ = false;
};

// The decoder's scaled count for code in [low, high] of a row of this
// total: the value it looks up among the row's running sums.
std::int32_t decoder_target(std::uint16_t code, std::uint16_t low, std::uint16_t high,
                            std::int32_t total);

// The columns of the decoder's trace, and a record's cells in TSV order.
inline constexpr std::size_t DECODER_COLUMNS = 19;
const TableLayout& decoder_layout();
const ColumnTable& decoder_table();
const StepColumn<DecoderStep>* decoder_columns();
void decoder_cells(const DecoderStep& step, std::vector<std::string>& cells);
// The end as label/value/note rows, after the records: the bit strings
// and the verdict, then the counts.
struct DecoderEndRows {
  std::vector<TraceSummary::Row> bits;
  std::vector<TraceSummary::Row> counts;
};
DecoderEndRows decoder_end_rows(const DecoderEnd& end);

// A whole decoder trace as text, as ordtrace --decoder prints it: the
// header, lines for at most limit symbols, and the end. The text goes to
// sink in pieces of about a line. Returns the end.
DecoderEnd write_decoder_trace(const std::uint8_t* stream, std::size_t size, bool tsv,
                               std::uint64_t limit,
                               const std::function<void(const std::string&)>& sink);

}  // namespace ordpack

#endif  // ORDPACK_DECODER_TRACE_H
