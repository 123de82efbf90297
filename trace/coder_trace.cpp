// The observer around the library's encoder, the run's totals, and the trace
// as text.
#include "coder_trace.h"

#include <sys/types.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

namespace ordpack {

namespace {

// The encoder's out: the bytes are only counted. What they hold comes from
// encode_reporting, and the tests check that against the real stream.
ssize_t count_bytes(void* cookie, const char*, std::size_t size) {
  *static_cast<std::uint64_t*>(cookie) += size;
  return static_cast<ssize_t>(size);
}

// Outgoing bits as '0'/'1', in the order they are sent: the first, the owed
// bits (each its opposite), then the rest.
std::string bits_text(const OutgoingBits& bits) {
  std::string text;
  if (bits.has_first) text += static_cast<char>('0' + bits.first);
  text.append(static_cast<std::size_t>(bits.owed), bits.first != 0 ? '0' : '1');
  for (int i = 15; i > 15 - bits.rest_count; --i) {
    text += static_cast<char>('0' + ((bits.rest >> i) & 1));
  }
  return text;
}

}  // namespace

CoderObserver::CoderObserver() : encoder_(std::make_unique<ContextEncoder>()) {
  cookie_io_functions_t io{};
  io.write = count_bytes;
  out_ = fopencookie(&stream_bytes_, "wb", io);
  if (out_ == nullptr) std::abort();  // only when memory is exhausted
  encoder_->out = out_;
}

CoderObserver::~CoderObserver() {
  encoder_.reset();  // a run that was not finished still ends its stream
  std::fclose(out_);
}

const CountRow& CoderObserver::counts_of(int context) const {
  assert(encoder_ != nullptr && context >= 0 && context <= 255);
  // Row r serves the context whose previous symbol was r - 1.
  return encoder_->counts[context + 1];
}

const TraceStep& CoderObserver::step(int symbol) {
  assert(encoder_ != nullptr && symbol >= 0 && symbol <= END_OF_STREAM);
  ContextEncoder& e = *encoder_;
  TraceStep& s = step_;
  s.position = position_;
  s.context = e.context - 1;
  s.symbol = symbol;
  s.count = e.cumulative[symbol + 1] - e.cumulative[symbol];
  s.total = e.cumulative[TABLE_SIZE - 1];
  s.cum_low = e.cumulative[symbol];
  s.cum_high = e.cumulative[symbol + 1];
  s.range = std::int32_t{e.high} - std::int32_t{e.low} + 1;
  s.cost = std::log2(static_cast<double>(s.total) / s.count);
  s.low = e.low;
  s.high = e.high;
  s.owed_before = e.pending_bits;

  SymbolCoding what;
  encode_reporting(e, symbol, what);
  s.narrowed_low = what.narrowed_low;
  s.narrowed_high = what.narrowed_high;
  s.low_after = e.low;
  s.high_after = e.high;
  s.owed_after = e.pending_bits;
  s.settled = what.settled;
  s.owed_paid = what.owed_paid;
  s.straddles = what.straddles;
  s.halved = what.halved;
  s.bits = bits_text(bits_of(what));
  if (symbol != END_OF_STREAM) ++position_;
  return s;
}

TraceEnd CoderObserver::finish() {
  assert(encoder_ != nullptr);
  // The termination as the encoder's header defines it: the code_bits top
  // bits of low with the owed bits after the first, then zero bits up to
  // the next byte boundary, at least one.
  ContextEncoder& e = *encoder_;
  TraceEnd end;
  end.low = e.low;
  end.owed = e.pending_bits;
  // The library's own termination, taken as the destructor takes it; the
  // observer sends it the same way, after which the encoder has nothing
  // left to write.
  OutgoingBits termination = take_termination(e);
  end.bits = bits_text(termination);
  send_bits(e, termination);
  OutgoingBits fill = fill_bits(e);
  end.fill = bits_text(fill);
  send_bits(e, fill);
  e.out = nullptr;  // so the destructor writes nothing more
  encoder_.reset();
  std::fflush(out_);
  return end;
}

void TraceSummary::add(const TraceStep& step) {
  if (step.symbol != END_OF_STREAM) {
    ++input_bytes_;
    ++byte_counts_[step.symbol];
  }
  ideal_bits_ += step.cost;
  symbol_bits_ += step.bits.size();
  if (step.halved) ++halvings_;
}

double TraceSummary::order0_entropy() const {
  double bits = 0;
  for (const std::uint64_t n : byte_counts_) {
    if (n != 0) {
      const double p = static_cast<double>(n) / static_cast<double>(input_bytes_);
      bits -= p * std::log2(p);
    }
  }
  return bits;
}

std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, pattern, again);
  va_end(again);
  return text;
}

std::vector<TraceSummary::Row> TraceSummary::rows(const TraceEnd& end) const {
  const unsigned long long stream_bits = 8ull * stream_bytes_;
  const double overhead = static_cast<double>(stream_bits) - ideal_bits_;
  std::vector<Row> r;
  r.push_back(
      {"symbols coded", format("%llu", input_bytes_ + 1ull), "the bytes and END_OF_STREAM"});
  r.push_back({"input bytes", format("%llu", static_cast<unsigned long long>(input_bytes_)), ""});
  r.push_back(
      {"stream bytes", format("%llu", static_cast<unsigned long long>(stream_bytes_)),
       format("%llu bits = %llu by the symbols + %zu termination + %zu fill", stream_bits,
              static_cast<unsigned long long>(symbol_bits_), end.bits.size(), end.fill.size())});
  r.push_back(
      {"bits per input byte",
       input_bytes_ == 0 ? "-" : format("%.3f", static_cast<double>(stream_bits) / input_bytes_),
       input_bytes_ == 0 ? "no input" : ""});
  r.push_back({"ideal cost", format("%.3f", ideal_bits_), "bits, the sum of the costs"});
  // The ideal cost is never 0: END_OF_STREAM alone costs about 8 bits.
  r.push_back({"coder overhead", format("%.3f", overhead),
               format("bits, %.2f %% above the ideal cost", 100.0 * overhead / ideal_bits_)});
  r.push_back({"halvings", format("%llu", static_cast<unsigned long long>(halvings_)), ""});
  r.push_back({"order-0 entropy", format("%.3f", order0_entropy()),
               format("bits per byte (%.3f bits in all), ignoring context",
                      order0_entropy() * static_cast<double>(input_bytes_))});
  return r;
}

std::vector<TraceSummary::Row> termination_rows(const TraceEnd& end) {
  return {{"termination", end.bits,
           format("16 code bits of low %04X, %d owed after the first", end.low, end.owed)},
          {"fill", end.fill, fill_note(end.fill.size())}};
}

std::string fill_note(std::size_t fill_bits) {
  return fill_bits == 8 ? "a whole zero byte: the termination ended on a byte boundary"
                        : "zero bits completing the last byte";
}

std::string symbol_name(int symbol) {
  if (symbol == END_OF_STREAM) return "END_OF_STREAM";
  if (symbol >= 0x20 && symbol <= 0x7E) return format("'%c'", symbol);
  return format("0x%02X", symbol);
}

namespace {

// TSV order: the original columns, then those added later. The bits are
// last in the aligned table: they are the one column of unbounded width.
const StepColumn<TraceStep> kStepColumns[] = {
    {"pos", 7, true,
     [](const TraceStep& s) { return field_number(static_cast<long long>(s.position)); }},
    {"ctx", 4, false, [](const TraceStep& s) { return field_number(s.context); }},
    {"sym", 13, false, [](const TraceStep& s) { return field_number(s.symbol); }},
    {"count", 5, true, [](const TraceStep& s) { return field_number(s.count); }},
    {"total", 5, true, [](const TraceStep& s) { return field_number(s.total); }},
    {"cost", 6, true, [](const TraceStep& s) { return field_real(s.cost); }},
    {"low", 4, false, [](const TraceStep& s) { return field_number(s.low); }},
    {"high", 4, false, [](const TraceStep& s) { return field_number(s.high); }},
    {"nlow", 4, false, [](const TraceStep& s) { return field_number(s.narrowed_low); }},
    {"nhigh", 5, false, [](const TraceStep& s) { return field_number(s.narrowed_high); }},
    {"owed", 4, true, [](const TraceStep& s) { return field_number(s.owed_after); }},
    {"halved", 6, false, [](const TraceStep& s) { return field_number(s.halved ? 1 : 0); }},
    {"bits", 0, false, [](const TraceStep& s) { return field_text(s.bits); }},
    {"cum_low", 7, true, [](const TraceStep& s) { return field_number(s.cum_low); }},
    {"cum_high", 8, true, [](const TraceStep& s) { return field_number(s.cum_high); }},
    {"range", 5, true, [](const TraceStep& s) { return field_number(s.range); }},
    {"low_after", 9, false, [](const TraceStep& s) { return field_number(s.low_after); }},
    {"high_after", 10, false, [](const TraceStep& s) { return field_number(s.high_after); }},
    {"paid", 4, true, [](const TraceStep& s) { return field_number(s.owed_paid); }},
};
constexpr std::size_t kColumnCount = sizeof kStepColumns / sizeof kStepColumns[0];
static_assert(kColumnCount == TRACE_COLUMNS, "one cell per column");
// Reading order: the symbol and its counts, the interval, the share, what
// the renormalisation left, the owed bits, the bits.
const std::size_t kAlignedOrder[kColumnCount] = {0,  1, 2, 3,  13, 14, 4,  5,  6, 7,
                                                 15, 8, 9, 16, 17, 10, 18, 11, 12};

// The row's cells are built without printf: a long trace is mostly
// formatting, and these keep it to plain appends.
void set_decimal(std::string& cell, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  cell.assign(digits, end);
}

void set_hex4(std::string& cell, unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  cell.clear();
  for (int shift = 12; shift >= 0; shift -= 4) cell += digits[(value >> shift) & 15];
}

// Rounded as "%.3f" rounds: to_chars with a precision is exact as well.
// A C++ library without it (the WebAssembly build's) takes printf itself.
void set_fixed3(std::string& cell, double value) {
  char digits[48];
#if defined(__cpp_lib_to_chars)
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3).ptr;
  cell.assign(digits, end);
#else
  const int n = std::snprintf(digits, sizeof digits, "%.3f", value);
  cell.assign(digits, static_cast<std::size_t>(n > 0 ? n : 0));
#endif
}

}  // namespace

const std::string& cell_symbol_name(int symbol) {
  // '#' would start a comment for readers that skip '#' lines from any
  // '#' on (pandas), and '"' a quoted field: both are written in hex.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (int s = 0; s <= END_OF_STREAM; ++s) {
      all.push_back(s == '#' || s == '"' ? format("0x%02X", s) : symbol_name(s));
    }
    return all;
  }();
  return names[static_cast<std::size_t>(symbol)];
}

void set_hex4_cell(std::string& cell, unsigned value) {
  set_hex4(cell, value);
}

std::string hex4(unsigned v) {
  std::string cell;
  set_hex4(cell, v);
  return cell;
}
void set_decimal_cell(std::string& cell, long long value) {
  set_decimal(cell, value);
}

void write_cell(Notation notation, const FieldValue& value, std::string& cell) {
  switch (notation) {
    case Notation::number:
      set_decimal(cell, value.number);
      return;
    case Notation::hex4:
      set_hex4(cell, static_cast<unsigned>(value.number));
      return;
    case Notation::symbol:
      cell = cell_symbol_name(static_cast<int>(value.number));
      return;
    case Notation::bits:
      cell = *value.text;
      return;
    case Notation::flag:
      cell = value.number != 0 ? "halved" : "";
      return;
    case Notation::cost:
      set_fixed3(cell, value.real);
      return;
  }
}

const StepColumn<TraceStep>* encoder_columns() {
  return kStepColumns;
}

void trace_cells(const TraceStep& s, std::vector<std::string>& cells) {
  assert(cells.size() == TRACE_COLUMNS);
  const ColumnTable& table = encoder_table();
  for (std::size_t i = 0; i < kColumnCount; ++i) {
    write_cell(table.notations[i], kStepColumns[i].value(s), cells[i]);
  }
}

const char* trace_column_name(std::size_t column) {
  return kStepColumns[column].name;
}

const ColumnTable& encoder_table() {
  static const ColumnTable table(kStepColumns, kColumnCount, kAlignedOrder);
  return table;
}

const TableLayout& encoder_layout() {
  return encoder_table().layout;
}

TableText::TableText(const TableLayout& layout, bool tsv) : layout_(layout), tsv_(tsv) {}

void TableText::row(const std::vector<std::string>& cells, std::string& text) {
  assert(cells.size() == layout_.count);
  const std::size_t start = text.size();
  for (std::size_t i = 0; i < layout_.count; ++i) {
    if (tsv_) {
      if (i != 0) text += '\t';
      text += cells[i];
      continue;
    }
    const std::size_t column = layout_.aligned_order[i];
    const std::string& cell = cells[column];
    if (i != 0) text += ' ';
    const TableColumn& c = layout_.columns[column];
    const std::size_t pad =
        cell.size() < static_cast<std::size_t>(c.width) ? c.width - cell.size() : 0;
    if (c.right) text.append(pad, ' ');
    text += cell;
    if (!c.right) text.append(pad, ' ');
  }
  // No line ends in blanks (the bits may be empty, the mark usually is).
  while (!tsv_ && text.size() > start && text.back() == ' ') text.pop_back();
  text += '\n';
}

void TableText::header(std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < layout_.count; ++i) names.emplace_back(layout_.columns[i].name);
  row(names, text);
}

void TableText::block(const std::vector<TraceSummary::Row>& rows, bool bit_strings,
                      std::string& text) {
  // In the aligned form the numbers line up on the right, and bit strings
  // start at the value column; blocks are apart by a blank line.
  for (const TraceSummary::Row& r : rows) {
    if (tsv_) {
      text += "# " + r.label + '\t' + r.value + '\t' + r.note + '\n';
      continue;
    }
    text += format(bit_strings ? "%-20s %s" : "%-20s %12s", r.label.c_str(), r.value.c_str());
    if (!r.note.empty()) text += "  " + r.note;
    text += '\n';
  }
  if (!tsv_) text += '\n';
}

TraceTable::TraceTable(std::FILE* out, bool tsv)
    : out_(out), table_(encoder_layout(), tsv), cells_(kColumnCount) {}

TraceTable::TraceTable(std::string& into, bool tsv)
    : into_(&into), table_(encoder_layout(), tsv), cells_(kColumnCount) {}

std::string& TraceTable::lines() {
  if (into_ != nullptr) return *into_;
  text_.clear();
  return text_;
}

void TraceTable::written() {
  if (into_ == nullptr) std::fwrite(text_.data(), 1, text_.size(), out_);
}

void TraceTable::header() {
  table_.header(lines());
  written();
}

void TraceTable::row(const TraceStep& s) {
  trace_cells(s, cells_);
  table_.row(cells_, lines());
  written();
}

void TableText::footer(std::uint64_t rows_left_out, const std::vector<TraceSummary::Row>& bit_rows,
                       const std::vector<TraceSummary::Row>& count_rows, std::string& text) {
  if (!tsv_) text += '\n';
  if (rows_left_out != 0) {
    block({{"not shown", format("%llu", static_cast<unsigned long long>(rows_left_out)),
            "symbol lines left out by --limit"}},
          false, text);
  }
  block(bit_rows, true, text);
  block(count_rows, false, text);
  if (!tsv_) text.pop_back();  // no blank line at the very end
}

void TraceTable::footer(const TraceEnd& end, const TraceSummary& summary,
                        std::uint64_t rows_left_out) {
  table_.footer(rows_left_out, termination_rows(end), summary.rows(end), lines());
  written();
}

}  // namespace ordpack
