// Watching the encoder at work: one record per coded symbol, read off the
// real ContextEncoder around each call of encode, and the summary of a run.
//
// Nothing here codes a symbol itself. The observer hands every symbol to the
// library's encoder, whose out is a stream that records each byte as it is
// written, and reads the public registers and the process-wide bit output
// before and after the call. What a record says is therefore what ordpack
// does, bit for bit, and ordpack itself carries no hooks for it.
#ifndef ORDPACK_CODER_TRACE_H
#define ORDPACK_CODER_TRACE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "context_encoder.h"

namespace ordpack {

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
  // The bits the call appended to the stream, owed bits included, as '0'/'1'.
  std::string bits;
  bool halved = false;  // the new context's row was halved in the update
};

// What the termination wrote.
struct TraceEnd {
  std::uint16_t low = 0;  // the value whose 16 bits it sends
  std::int32_t owed = 0;  // owed bits it paid after the first of them
  std::string bits;       // the 16 code bits with the owed bits in place
  std::string fill;       // the zero bits that complete the last byte
};

// Drives one ContextEncoder and reports every call. One per process at a
// time: the encoder's bit output is process-wide.
class CoderObserver {
 public:
  CoderObserver();
  ~CoderObserver();
  CoderObserver(const CoderObserver&) = delete;
  CoderObserver& operator=(const CoderObserver&) = delete;

  // Codes symbol (a byte, then END_OF_STREAM once) and describes the call.
  // The reference stays valid until the next call.
  const TraceStep& step(int symbol);
  // Ends the encoder's life, which writes the termination and the fill.
  TraceEnd finish();
  std::uint64_t stream_bytes() const { return stream_bytes_; }

 private:
  // The bits that arrived since the previous call: the completed bytes and
  // the partial byte in bit_buffer, less the bits_before already reported.
  std::string new_bits(int bits_before) const;

  std::vector<std::uint8_t> arrived_;  // bytes written during the current call
  std::uint64_t stream_bytes_ = 0;
  std::FILE* out_ = nullptr;
  std::unique_ptr<ContextEncoder> encoder_;
  std::uint64_t position_ = 0;
  TraceStep step_;
};

// Totals over a whole run, fed every step whether or not it is shown.
class TraceSummary {
 public:
  void add(const TraceStep& step);
  void finish(std::uint64_t stream_bytes) { stream_bytes_ = stream_bytes; }

  std::uint64_t stream_bytes() const { return stream_bytes_; }
  // Bits per byte of the input's byte frequencies, ignoring all context.
  double order0_entropy() const;

  struct Row {
    std::string label;
    std::string value;
    std::string note;
  };
  // The summary as label/value/note rows, shared by the table and the page.
  std::vector<Row> rows(const TraceEnd& end) const;

 private:
  std::uint64_t input_bytes_ = 0;
  std::uint64_t stream_bytes_ = 0;
  std::uint64_t symbol_bits_ = 0;
  std::uint64_t halvings_ = 0;
  double ideal_bits_ = 0;
  std::uint64_t byte_counts_[256] = {};
};

// The termination and the fill as summary rows.
std::vector<TraceSummary::Row> termination_rows(const TraceEnd& end);

// A symbol as the trace shows it: 'a' for printable ASCII, 0x0A for other
// bytes, END_OF_STREAM by name.
std::string symbol_name(int symbol);

// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The trace as text: an aligned table for reading, or tab-separated values
// with a header line for scripts. Same columns either way.
class TraceTable {
 public:
  TraceTable(std::FILE* out, bool tsv);
  void header();
  void row(const TraceStep& step);
  // The termination, a note on the rows left out, and the summary.
  void footer(const TraceEnd& end, const TraceSummary& summary, std::uint64_t rows_left_out);

 private:
  void line();  // writes cells_
  std::FILE* out_;
  bool tsv_;
  std::vector<std::string> cells_;  // reused, so a row allocates nothing
  std::string text_;
};

}  // namespace ordpack

#endif  // ORDPACK_CODER_TRACE_H
