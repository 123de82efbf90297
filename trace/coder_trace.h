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
#include "trace_columns.h"

namespace ordpack {

// What one call of encode did.
struct TraceStep {
  std::uint64_t position = 0;  // offset of the byte; END_OF_STREAM is at the input's length
  int context = 0;             // the previous byte (0x00 before the first)
  int symbol = 0;              // 0..255, or END_OF_STREAM
  std::int32_t count = 0;      // the symbol's count in its context before the call
  std::int32_t total = 0;      // the context's row total before the call
  std::int32_t cum_low = 0;    // cumulative[symbol] and cumulative[symbol + 1] of that row:
  std::int32_t cum_high = 0;   // the symbol owns [cum_low, cum_high) of total
  std::int32_t range = 0;      // high - low + 1, 16386 to 65536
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
// What a fill of this many bits is: the rest of the last byte, or a whole
// 0x00 byte when the termination ended on a byte boundary.
std::string fill_note(std::size_t fill_bits);

// A symbol as the trace shows it: 'a' for printable ASCII, 0x0A for other
// bytes, END_OF_STREAM by name.
std::string symbol_name(int symbol);

// A symbol or a context as a cell of a trace: as symbol_name, but '#' and
// '"' in hex, so that no reader takes them for a comment or a quote.
const std::string& cell_symbol_name(int symbol);
// A cell in decimal, and in the four hex digits of an interval's end.
void set_decimal_cell(std::string& cell, long long value);
void set_hex4_cell(std::string& cell, unsigned value);
// A 16-bit interval value as the trace writes it: four hex digits.
std::string hex4(unsigned v);

// The cells of a symbol's trace line, as the TSV prints them (the aligned
// table prints the same cells in reading order). cells must hold
// TRACE_COLUMNS strings; they are overwritten. The first 13 columns are the
// trace's original ones, in their original order; the others were added
// after them so that readers of the old layout read on unchanged.
inline constexpr std::size_t TRACE_COLUMNS = 19;
inline constexpr std::size_t TRACE_BITS_COLUMN = 12;  // the one of unbounded width
void trace_cells(const TraceStep& step, std::vector<std::string>& cells);
// The columns' names, as the header line prints them.
const char* trace_column_name(std::size_t column);

// printf into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// How a table of records is laid out: the columns in TSV order, and the
// order in which the aligned table shows them.
struct TableColumn {
  const char* name;
  int width;  // the aligned table's width; wider cells push the rest along
  bool right;
};
struct TableLayout {
  const TableColumn* columns;
  std::size_t count;
  const std::size_t* aligned_order;  // count indexes into columns
};
// A trace's columns as the writers use them: the layout, and each
// column's notation (trace_columns.cpp), looked up once.
struct ColumnTable {
  template <typename Step>
  ColumnTable(const StepColumn<Step>* step_columns, std::size_t count, const std::size_t* order) {
    for (std::size_t i = 0; i < count; ++i) {
      columns.push_back({step_columns[i].name, step_columns[i].width, step_columns[i].right});
      notations.push_back(column_info(step_columns[i].name)->notation);
    }
    layout = {columns.data(), count, order};
  }
  ColumnTable(const ColumnTable&) = delete;
  ColumnTable& operator=(const ColumnTable&) = delete;
  std::vector<TableColumn> columns;
  std::vector<Notation> notations;
  TableLayout layout{};
};
// The encoder's trace: its columns in TSV order, TRACE_COLUMNS of them.
const TableLayout& encoder_layout();
const ColumnTable& encoder_table();
const StepColumn<TraceStep>* encoder_columns();

// A table of records as text: an aligned table for reading, or
// tab-separated values with a header line for scripts, one line per record.
// Same columns either way. In the TSV everything after the records is on
// lines that start with '#', so that readers that skip such lines (awk,
// pandas with comment="#") read the records alone.
class TableText {
 public:
  TableText(const TableLayout& layout, bool tsv);
  bool tsv() const { return tsv_; }
  // The lines are appended to text.
  void header(std::string& text);
  // cells holds layout.count cells in TSV order.
  void row(const std::vector<std::string>& cells, std::string& text);
  // Label/value/note rows after the records, as one block; bit_strings
  // lines up values on the left (they are long bit strings).
  void block(const std::vector<TraceSummary::Row>& rows, bool bit_strings, std::string& text);
  // Everything after the records: a note on the rows left out, the bit
  // strings, then the counts.
  void footer(std::uint64_t rows_left_out, const std::vector<TraceSummary::Row>& bit_rows,
              const std::vector<TraceSummary::Row>& count_rows, std::string& text);

 private:
  const TableLayout& layout_;
  bool tsv_;
};

// The encoder's trace as text on out, or appended to a string (the
// JavaScript module's, whose memory can run out: a string that cannot grow
// says so, where a FILE in memory would drop the text).
class TraceTable {
 public:
  TraceTable(std::FILE* out, bool tsv);
  TraceTable(std::string& into, bool tsv);
  void header();
  void row(const TraceStep& step);
  // The termination, a note on the rows left out, and the summary.
  void footer(const TraceEnd& end, const TraceSummary& summary, std::uint64_t rows_left_out);

 private:
  // Where the next lines go: into_, or text_ until written() puts it on out_.
  std::string& lines();
  void written();

  std::FILE* out_ = nullptr;
  std::string* into_ = nullptr;
  TableText table_;
  std::vector<std::string> cells_;  // reused, so a row allocates nothing
  std::string text_;
};

}  // namespace ordpack

#endif  // ORDTRACE_CODER_TRACE_H
