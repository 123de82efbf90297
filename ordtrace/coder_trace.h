// Watching the encoder at work: one record per coded symbol, taken from the
// real ContextEncoder as it codes, and the summary of a run.
//
// Nothing here codes a symbol itself. The observer hands every symbol to the
// library's encode_reporting, which is encode itself and tells what the call
// did: the share, the settled and owed bits, the straddles and the halving.
// The model's state comes from the public registers read before the call.
// What a record says is therefore what ordpack does, bit for bit.
#ifndef ORDTRACE_CODER_TRACE_H
#define ORDTRACE_CODER_TRACE_H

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
  std::uint16_t low_after = 0;  // the interval once the call has renormalised it
  std::uint16_t high_after = 0;
  std::int32_t owed_before = 0;  // owed bits before the call and after it
  std::int32_t owed_after = 0;
  int settled = 0;             // top bits of the share that were sent
  std::int32_t owed_paid = 0;  // owed bits sent right after the first settled bit
  int straddles = 0;           // expansions about the middle, each owing a bit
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

// Drives one ContextEncoder and reports every call.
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
  // The bytes the encoder wrote to its out; complete once finish returned.
  std::uint64_t stream_bytes() const { return stream_bytes_; }
  // The model's counts of one context (the previous byte, 0..255) as they
  // stand now: entry s + 1 is symbol s's count, entry 0 is always 0.
  const CountRow& counts_of(int context) const;

 private:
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

// The cells of a symbol's trace line, as the table and the TSV print them.
// cells must hold TRACE_COLUMNS strings; they are overwritten.
inline constexpr std::size_t TRACE_COLUMNS = 13;
void trace_cells(const TraceStep& step, std::vector<std::string>& cells);
// The columns' names, as the header line prints them.
const char* trace_column_name(std::size_t column);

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

#endif  // ORDTRACE_CODER_TRACE_H
