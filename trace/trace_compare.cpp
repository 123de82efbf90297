// Their trace or stream against ours: reading a trace's cells in the
// notations the format allows, pairing their records with ours in order,
// and the explanation of the first difference.
#include "trace_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>

#include "coder_trace.h"
#include "decoder_trace.h"
#include "interval.h"
#include "their_bytes.h"

namespace ordpack {

namespace {

// ------------------------------------------------------------------ cells

enum class Kind { integer, symbol, interval, real, mark, bits };

Kind kind_of(const std::string& name) {
  static const char* const symbols[] = {"ctx", "sym"};
  static const char* const intervals[] = {"low",       "high",       "nlow", "nhigh",
                                          "low_after", "high_after", "code", "code_after"};
  for (const char* n : symbols) {
    if (name == n) return Kind::symbol;
  }
  for (const char* n : intervals) {
    if (name == n) return Kind::interval;
  }
  if (name == "cost") return Kind::real;
  if (name == "halved") return Kind::mark;
  if (name == "bits" || name == "read") return Kind::bits;
  return Kind::integer;
}

struct Value {
  long long number = 0;
  double real = 0;
  std::string bits;
};

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits of base 10 or 16 from text[from] on: all of the rest, 1 to most.
bool digits(const std::string& text, std::size_t from, int base, std::size_t most,
            long long& value) {
  const std::size_t n = text.size() - from;
  if (n == 0 || n > most) return false;
  value = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (base == 10 ? (c < '0' || c > '9') : !is_hex(c)) return false;
    value = value * base + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return true;
}

bool has_hex_prefix(const std::string& text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Reads a cell; false with why set when it is not of its kind.
bool parse_cell(Kind kind, const std::string& text, Value& v, std::string& why) {
  switch (kind) {
    case Kind::integer: {
      // A wrong coder may well write a negative number.
      const bool minus = text.size() > 1 && text[0] == '-';
      const std::string magnitude = minus ? text.substr(1) : text;
      if ((has_hex_prefix(magnitude) && digits(magnitude, 2, 16, 12, v.number)) ||
          digits(magnitude, 0, 10, 15, v.number)) {
        if (minus) v.number = -v.number;
        return true;
      }
    }
      why = "is not a whole number (decimal, or 0x and hex digits)";
      return false;
    case Kind::symbol:
      if (text == "END_OF_STREAM") {
        v.number = END_OF_STREAM;
        return true;
      }
      if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') {
        v.number = static_cast<unsigned char>(text[1]);
        return true;
      }
      if (((has_hex_prefix(text) && digits(text, 2, 16, 3, v.number)) ||
           digits(text, 0, 10, 3, v.number)) &&
          v.number <= END_OF_STREAM) {
        return true;
      }
      why = "is not a symbol ('c', 0xHH, a number from 0 to 256, or END_OF_STREAM)";
      return false;
    case Kind::interval:
      if ((has_hex_prefix(text) && digits(text, 2, 16, 4, v.number)) ||
          (text.size() == 4 && digits(text, 0, 16, 4, v.number))) {
        return true;
      }
      why = "is not an end of the interval (four hex digits, or 0x and hex digits)";
      return false;
    case Kind::real: {
      char* end = nullptr;
      v.real = std::strtod(text.c_str(), &end);
      if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(v.real)) return true;
      why = "is not a number";
      return false;
    }
    case Kind::mark:
      for (const char* yes : {"halved", "1", "true", "True", "yes"}) {
        if (text == yes) {
          v.number = 1;
          return true;
        }
      }
      for (const char* no : {"", "0", "false", "False", "no"}) {
        if (text == no) {
          v.number = 0;
          return true;
        }
      }
      why = "is not a mark (halved, or empty)";
      return false;
    case Kind::bits:
      if (text.find_first_not_of("01") == std::string::npos) {
        v.bits = text;
        return true;
      }
      why = "is not a string of 0 and 1";
      return false;
  }
  return false;
}

bool same_value(Kind kind, const Value& a, const Value& b) {
  switch (kind) {
    case Kind::real:
      // To 0.001 bits; the margin covers the rounding of a printed 0.001.
      return std::fabs(a.real - b.real) <= 0.001 + 1e-9;
    case Kind::bits:
      return a.bits == b.bits;
    default:
      return a.number == b.number;
  }
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
    cells.push_back(line.substr(start, at - start));
  }
  cells.push_back(line.substr(start));
  return cells;
}

// ------------------------------------------------------------ our records

// A step's values, from either trace, for the explanations.
struct StepValues {
  bool decoder = false;
  std::uint64_t position = 0;
  bool last = false;  // END_OF_STREAM
  int context = 0, symbol = 0;
  std::int32_t count = 0, total = 0, cum_low = 0, cum_high = 0, range = 0;
  unsigned low = 0, high = 0, nlow = 0, nhigh = 0, low_after = 0, high_after = 0;
  bool halved = false;
  double cost = 0;
  std::int32_t owed_before = 0, owed = 0, paid = 0;
  std::string bits;
  unsigned code = 0, code_after = 0;
  std::int32_t target = 0;
  std::string read;
};

// The fields an encoder's and a decoder's step share, under the same names.
template <typename Step>
StepValues shared_values(const Step& s) {
  StepValues v;
  v.position = s.position;
  v.last = s.symbol == END_OF_STREAM;
  v.context = s.context;
  v.symbol = s.symbol;
  v.count = s.count;
  v.total = s.total;
  v.cum_low = s.cum_low;
  v.cum_high = s.cum_high;
  v.range = s.range;
  v.low = s.low;
  v.high = s.high;
  v.nlow = s.narrowed_low;
  v.nhigh = s.narrowed_high;
  v.low_after = s.low_after;
  v.high_after = s.high_after;
  v.halved = s.halved;
  return v;
}

StepValues values_of(const TraceStep& s) {
  StepValues v = shared_values(s);
  v.cost = s.cost;
  v.owed_before = s.owed_before;
  v.owed = s.owed_after;
  v.paid = s.owed_paid;
  v.bits = s.bits;
  return v;
}

StepValues values_of(const DecoderStep& s) {
  StepValues v = shared_values(s);
  v.decoder = true;
  v.code = s.code;
  v.code_after = s.code_after;
  v.target = s.target;
  v.read = s.read;
  return v;
}

// Our records one at a time: their cells in TSV order and their values.
class OurRecords {
 public:
  virtual ~OurRecords() = default;
  virtual bool next() = 0;
  virtual const TableLayout& layout() const = 0;
  const std::vector<std::string>& cells() const { return cells_; }
  const StepValues& values() const { return values_; }

 protected:
  std::vector<std::string> cells_;
  StepValues values_;
};

class EncoderRecords : public OurRecords {
 public:
  EncoderRecords(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    cells_.resize(TRACE_COLUMNS);
  }
  bool next() override {
    if (at_ > size_) return false;
    const TraceStep& s = observer_.step(at_ < size_ ? data_[at_] : END_OF_STREAM);
    ++at_;
    trace_cells(s, cells_);
    values_ = values_of(s);
    return true;
  }
  const TableLayout& layout() const override { return encoder_layout(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  CoderObserver observer_;
};

class DecoderRecords : public OurRecords {
 public:
  DecoderRecords(const std::uint8_t* stream, std::size_t size) : observer_(stream, size) {
    cells_.resize(DECODER_COLUMNS);
  }
  bool next() override {
    const DecoderStep* s = observer_.step();
    if (s == nullptr) return false;
    decoder_cells(*s, cells_);
    values_ = values_of(*s);
    return true;
  }
  const TableLayout& layout() const override { return decoder_layout(); }
  const DecoderEnd& end() const { return observer_.end(); }

 private:
  DecoderObserver observer_;
};

// ----------------------------------------------------------- explanations

std::string inputs_line(const StepValues& v) {
  std::string s = format("ctx %s, ", symbol_name(v.context).c_str());
  if (v.decoder) {
    s += format("low %s, high %s, code %s, range %d, total %d, target %d, sym %s, ",
                hex4(v.low).c_str(), hex4(v.high).c_str(), hex4(v.code).c_str(), v.range, v.total,
                v.target, symbol_name(v.symbol).c_str());
    return s + format("cum_low %d, cum_high %d", v.cum_low, v.cum_high);
  }
  s += format("sym %s, count %d, cum_low %d, cum_high %d, total %d, range %d, low %s, high %s",
              symbol_name(v.symbol).c_str(), v.count, v.cum_low, v.cum_high, v.total, v.range,
              hex4(v.low).c_str(), hex4(v.high).c_str());
  return s + format(", owed before %d", v.owed_before);
}

// The renormalisation of the share, worked out step by step.
std::string renormalisation(const StepValues& v) {
  std::uint16_t l = static_cast<std::uint16_t>(v.nlow), h = static_cast<std::uint16_t>(v.nhigh);
  const int settled = settled_bits(l, h);
  shift_settled(l, h, settled);
  std::string s =
      settled == 0
          ? format("nlow %s and nhigh %s differ in their top bit, so nothing settles",
                   hex4(v.nlow).c_str(), hex4(v.nhigh).c_str())
          : format(
                "nlow %s and nhigh %s share their top %d bit(s), which settle and shift out: "
                "low = nlow << %d = %s, high = (nhigh << %d) | %d one bit(s) = %s",
                hex4(v.nlow).c_str(), hex4(v.nhigh).c_str(), settled, settled, hex4(l).c_str(),
                settled, settled, hex4(h).c_str());
  const int straddles = straddle_run(l, h);
  expand_straddle(l, h, straddles);
  if (straddles == 0) return s + "; no straddle follows";
  return s + format(
                 "; then %d straddle expansion(s) (low in the second quarter, high in the "
                 "third), each low = (low << 1) ^ 8000, high = ((high << 1) | 1) ^ 8000: %s, %s",
                 straddles, hex4(l).c_str(), hex4(h).c_str());
}

// How a field's value comes about, with our numbers filled in.
std::string formula(const std::string& field, const StepValues& v) {
  const std::string sym = symbol_name(v.symbol);
  if (field == "pos") {
    return format(
        "pos = the symbol's place: the byte's offset, or the input's length for "
        "END_OF_STREAM = %llu",
        static_cast<unsigned long long>(v.position));
  }
  if (field == "ctx") {
    return "ctx = the symbol before, 0x00 before the first = " + symbol_name(v.context);
  }
  if (field == "sym" && v.decoder) {
    return format(
        "sym = the s of the row of ctx with cum_low <= target < cum_high: %d <= %d < %d "
        "for %s",
        v.cum_low, v.target, v.cum_high, sym.c_str());
  }
  if (field == "sym") {
    return v.last ? "sym = END_OF_STREAM, coded once after the last byte"
                  : format("sym = byte %llu of the input = %s",
                           static_cast<unsigned long long>(v.position), sym.c_str());
  }
  if (field == "count") {
    return format("count = the count of sym in the row of ctx = cum_high - cum_low = %d - %d = %d",
                  v.cum_high, v.cum_low, v.count);
  }
  if (field == "total") {
    return format(
        "total = cumulative[257] of the row of ctx = %d (257 at the start, one more for "
        "each symbol coded in the context, halved when a rebuilt row reaches 16384)",
        v.total);
  }
  if (field == "cost") {
    return format("cost = log2(total / count) = log2(%d / %d) = %.3f", v.total, v.count, v.cost);
  }
  if (field == "cum_low") {
    return format(
        "cum_low = cumulative[sym] = the sum of the counts of the symbols below %s in "
        "the row of ctx = %d",
        sym.c_str(), v.cum_low);
  }
  if (field == "cum_high") {
    return format("cum_high = cumulative[sym + 1] = cum_low + count = %d + %d = %d", v.cum_low,
                  v.count, v.cum_high);
  }
  if (field == "range") {
    return format("range = high - low + 1 = 0x%s - 0x%s + 1 = %u - %u + 1 = %d",
                  hex4(v.high).c_str(), hex4(v.low).c_str(), v.high, v.low, v.range);
  }
  if (field == "low") {
    return "low = the low_after of the step before (0000 at the start) = " + hex4(v.low);
  }
  if (field == "high") {
    return "high = the high_after of the step before (FFFF at the start) = " + hex4(v.high);
  }
  if (field == "nlow") {
    const std::int32_t part = v.range * v.cum_low / v.total;
    return format(
        "nlow = low + range * cum_low / total = 0x%s + %d * %d / %d = %u + %d = %u = "
        "0x%s",
        hex4(v.low).c_str(), v.range, v.cum_low, v.total, v.low, part, v.low + part,
        hex4(v.nlow).c_str());
  }
  if (field == "nhigh") {
    const std::int32_t part = v.range * v.cum_high / v.total;
    return format(
        "nhigh = low + range * cum_high / total - 1 = 0x%s + %d * %d / %d - 1 = %u + "
        "%d - 1 = %u = 0x%s",
        hex4(v.low).c_str(), v.range, v.cum_high, v.total, v.low, part, v.low + part - 1,
        hex4(v.nhigh).c_str());
  }
  if (field == "low_after" || field == "high_after") {
    return "low_after, high_after = " + hex4(v.low_after) + ", " + hex4(v.high_after) + ": " +
           renormalisation(v);
  }
  if (field == "owed") {
    const std::int32_t straddles = v.owed - v.owed_before + v.paid;
    return format("owed = owed before - paid + straddles = %d - %d + %d = %d", v.owed_before,
                  v.paid, straddles, v.owed);
  }
  if (field == "paid") {
    return v.bits.empty()
               ? format("paid = 0: no bit settled, so the %d owed bit(s) stay owed", v.owed_before)
               : format(
                     "paid = the owed bits before, all sent after the first settled "
                     "bit = %d",
                     v.paid);
  }
  if (field == "halved") {
    return v.halved ? "halved: the row of the new context (sym) reached 16384 when it was rebuilt, "
                      "and its counts became (count + 1) / 2"
                    : "not halved: the rebuilt row of the new context (sym) stays below 16384";
  }
  if (field == "bits") {
    if (v.bits.empty()) return "bits = none: no bit settled";
    return format(
        "bits = the first settled bit %c, then %d owed bit(s) as its opposite, then the "
        "other %zu settled bit(s) = %s",
        v.bits[0], v.paid, v.bits.size() - 1 - static_cast<std::size_t>(v.paid), v.bits.c_str());
  }
  if (field == "code") {
    return "code = the code_after of the step before (the first 16 stream bits at the start) = " +
           hex4(v.code);
  }
  if (field == "target") {
    return format(
        "target = ((code - low + 1) * total - 1) / range = ((0x%s - 0x%s + 1) * %d - "
        "1) / %d = (%u * %d - 1) / %d = %d",
        hex4(v.code).c_str(), hex4(v.low).c_str(), v.total, v.range, v.code - v.low + 1, v.total,
        v.range, v.target);
  }
  if (field == "read") {
    return format("read = the next %zu stream bit(s), one per shift of the renormalisation = %s",
                  v.read.size(), v.read.c_str());
  }
  if (field == "code_after") {
    std::uint16_t l = static_cast<std::uint16_t>(v.nlow), h = static_cast<std::uint16_t>(v.nhigh);
    const int settled = settled_bits(l, h);
    shift_settled(l, h, settled);
    const int straddles = straddle_run(l, h);
    const std::size_t n = v.read.size();
    const unsigned shifted =
        n == 0 ? v.code
               : ((v.code << n) | static_cast<unsigned>(std::stoul(v.read, nullptr, 2))) & 0xFFFF;
    std::string s = format(
        "code_after = (code << n) | read, in 16 bits, n = %d settled + %d "
        "straddling shift(s): (0x%s << %zu) | 0b%s = 0x%s",
        settled, straddles, hex4(v.code).c_str(), n, n == 0 ? "0" : v.read.c_str(),
        hex4(shifted).c_str());
    if (straddles != 0) {
      s += format("; the straddles flip bit 15, as they flip low's and high's: 0x%s",
                  hex4(shifted ^ 0x8000).c_str());
    }
    return s;
  }
  return field;
}

// ---------------------------------------------------------- the comparing

Comparison trouble(const std::string& message) {
  Comparison c;
  c.outcome = Comparison::Outcome::trouble;
  c.first_line = message;
  return c;
}

std::string first_line_of(std::uint64_t position, const std::vector<std::string>& fields) {
  std::string line = format("differ at symbol %llu: ", static_cast<unsigned long long>(position));
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i != 0 ? "," : "") + fields[i];
  return line;
}

struct Before {
  std::vector<std::string> ours;  // the cells of their columns, ours
  std::string theirs;             // their line
};

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

Comparison compare_trace(OurRecords& ours, TheirLines& lines) {
  const TableLayout& layout = ours.layout();
  std::string line;
  while (lines.next(line) && (line.empty() || line[0] == '#')) {
  }
  if (!lines.bytes().trouble().empty()) return trouble(lines.bytes().trouble());
  const std::vector<std::string> header = split(line, '\t');
  const std::size_t header_line = lines.number();
  // For each of their cells, our column, or -1 for one that is ignored.
  std::vector<int> column(header.size(), -1);
  Comparison result;
  std::vector<bool> seen(layout.count, false);
  for (std::size_t c = 0; c < header.size(); ++c) {
    for (std::size_t k = 0; k < layout.count; ++k) {
      if (header[c] == layout.columns[k].name) column[c] = static_cast<int>(k);
    }
    if (column[c] < 0) {
      result.notes.push_back(
          format("column %zu of the header, '%s', is not one of the trace's; "
                 "it is ignored",
                 c + 1, shown(header[c]).c_str()));
      continue;
    }
    if (seen[static_cast<std::size_t>(column[c])]) {
      return trouble(format("line %zu, cell %zu: column '%s' is named twice", header_line, c + 1,
                            shown(header[c]).c_str()));
    }
    seen[static_cast<std::size_t>(column[c])] = true;
  }
  if (!seen[0]) return trouble(format("line %zu: the header has no column 'pos'", header_line));

  // Their columns in our order, for the fields of a difference.
  std::vector<std::size_t> order;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (column[c] >= 0) order.push_back(c);
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return column[a] < column[b]; });

  std::vector<Kind> kinds(header.size(), Kind::bits);
  for (std::size_t c = 0; c < header.size(); ++c) kinds[c] = kind_of(header[c]);
  std::vector<Value> values(header.size());
  Value our;
  std::string why;
  std::uint64_t index = 0;  // their records so far
  bool differs = false;
  bool ours_left = true;
  bool our_last_was_end = false;  // our last record so far is END_OF_STREAM's
  std::deque<Before> before;
  std::string their_line_at_difference;
  StepValues our_step;
  std::vector<std::string> our_cells_at_difference;
  while (lines.next(line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = split(line, '\t');
    if (cells.size() != header.size()) {
      return trouble(format("line %zu: %zu cells, where the header has %zu", lines.number(),
                            cells.size(), header.size()));
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (column[c] < 0) continue;
      const std::string& name = header[c];
      if (!parse_cell(kinds[c], cells[c], values[c], why)) {
        return trouble(format("line %zu, cell %zu (%s): '%s' %s", lines.number(), c + 1,
                              name.c_str(), shown(cells[c]).c_str(), why.c_str()));
      }
    }
    const std::uint64_t i = index++;
    if (ours_left) ours_left = ours.next();
    if (ours_left) our_last_was_end = ours.values().last;
    std::vector<std::string> fields;
    if (!ours_left) {
      // Their trace runs on past our END_OF_STREAM (or our refusal).
      differs = true;
      result.position = i;
      result.fields = {"pos"};
      result.ours = {""};
      for (std::size_t c = 0; c < header.size(); ++c) {
        if (column[c] == 0) result.theirs = {cells[c]};
      }
      their_line_at_difference = line;
      break;
    }
    for (const std::size_t c : order) {
      const std::size_t k = static_cast<std::size_t>(column[c]);
      const std::string& name = header[c];
      std::string ignored;
      parse_cell(kinds[c], ours.cells()[k], our, ignored);
      if (kinds[c] == Kind::real) our.real = ours.values().cost;  // the exact cost
      if (!same_value(kinds[c], our, values[c])) {
        fields.push_back(name);
        result.ours.push_back(ours.cells()[k]);
        result.theirs.push_back(cells[c]);
      }
    }
    if (!fields.empty()) {
      differs = true;
      result.position = i;
      result.fields = fields;
      our_step = ours.values();
      our_cells_at_difference = ours.cells();
      their_line_at_difference = line;
      break;  // the answer is known: the rest of theirs is not read
    }
    Before b;
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (column[c] >= 0) b.ours.push_back(ours.cells()[static_cast<std::size_t>(column[c])]);
    }
    b.theirs = line;
    before.push_back(b);
    if (before.size() > 3) before.pop_front();
  }
  if (!lines.bytes().trouble().empty()) return trouble(lines.bytes().trouble());
  if (!differs && ours_left && ours.next()) {
    // Their trace ends before ours.
    differs = true;
    result.position = index;
    result.fields = {"pos"};
    result.ours = {ours.cells()[0]};
    result.theirs = {""};
    our_step = ours.values();
    our_cells_at_difference = ours.cells();
  }
  if (!differs) {
    result.first_line = "same";
    return result;
  }
  result.outcome = Comparison::Outcome::differ;
  result.first_line = first_line_of(result.position, result.fields);

  // For a person.
  std::string& e = result.explanation;
  const bool missing = result.fields[0] == "pos" && result.theirs[0].empty();
  const bool extra = result.fields[0] == "pos" && result.ours[0].empty();
  if (missing) {
    e += format(
        "Their trace ends after %llu record(s); ours goes on with the record of symbol "
        "%llu (%s).\n",
        static_cast<unsigned long long>(index), static_cast<unsigned long long>(result.position),
        symbol_name(our_step.symbol).c_str());
  } else if (extra) {
    e += our_last_was_end
             ? format("Their trace has a record %llu, after our last one, END_OF_STREAM's.\n",
                      static_cast<unsigned long long>(result.position))
             : format(
                   "Their trace has a record %llu, after our last one: our decoder refuses "
                   "the stream there.\n",
                   static_cast<unsigned long long>(result.position));
    e += "  theirs  " + shown(their_line_at_difference, MAX_LINE) + "\n";
  } else {
    e += format("Symbol %llu, ours and theirs (* where they differ):\n",
                static_cast<unsigned long long>(result.position));
    const std::vector<std::string> theirs_cells = split(their_line_at_difference, '\t');
    std::size_t width = 6;
    for (const std::size_t c : order) width = std::max(width, header[c].size() + 2);
    e += "  " + padded("", width) + padded("ours", 16) + "theirs\n";
    for (const std::size_t c : order) {
      const bool differing =
          std::find(result.fields.begin(), result.fields.end(), header[c]) != result.fields.end();
      std::string row = (differing ? "* " : "  ") + padded(header[c], width) +
                        padded(our_cells_at_difference[static_cast<std::size_t>(column[c])], 16) +
                        shown(theirs_cells[c], MAX_LINE);
      while (row.back() == ' ') row.pop_back();  // empty cells leave no blanks at the end
      e += row + "\n";
    }
    e += "\nThe step's inputs, ours: " + inputs_line(our_step) + "\n";
    e += "\nOur values, worked out (docs/format.md):\n";
    for (const std::string& field : result.fields) {
      // Both ends of the renormalised interval come from one working.
      const bool told =
          field == "high_after" &&
          std::find(result.fields.begin(), result.fields.end(), "low_after") != result.fields.end();
      if (!told) e += "  " + formula(field, our_step) + "\n";
    }
  }
  if (!before.empty()) {
    // Their columns as they wrote them, each as wide as its widest cell.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> names;
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (column[c] >= 0) names.push_back(header[c]);
    }
    rows.push_back(names);
    for (const Before& b : before) {
      rows.push_back(b.ours);
      const std::vector<std::string> cells = split(b.theirs, '\t');
      std::vector<std::string> known;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (column[c] >= 0) known.push_back(shown(cells[c], MAX_LINE));
      }
      rows.push_back(known);
    }
    std::vector<std::size_t> widths(names.size(), 0);
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    e += "\nThe steps before it, which agree, ours then theirs:\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::string text = r == 0 ? "        " : r % 2 == 1 ? "ours    " : "theirs  ";
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        text += padded(rows[r][c], widths[c] + 1);
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      e += "  " + text + "\n";
    }
  }
  return result;
}

Comparison compare_stream(const std::uint8_t* data, std::size_t size, TheirBits& theirs) {
  Comparison result;
  result.stream = true;
  CoderObserver observer;
  std::deque<TraceStep> recent;  // our last steps, for the explanation
  constexpr std::size_t kRecent = 60;
  std::uint64_t offset = 0;  // our stream bits so far
  std::uint64_t owed_since = 0;
  bool owing = false;
  // The first bit of bits, from offset on, that is not theirs; npos if none.
  const auto first_difference = [&](const std::string& bits) {
    for (std::size_t k = 0; k < bits.size(); ++k) {
      if (theirs.at(offset + k) != bits[k] - '0') return k;
    }
    return std::string::npos;
  };
  const auto theirs_at = [&](std::size_t count) {
    std::string bits;
    for (std::size_t k = 0; k < count; ++k) {
      const int b = theirs.at(offset + k);
      if (b < 0) break;
      bits += static_cast<char>('0' + b);
    }
    return bits;
  };
  std::size_t at = std::string::npos;
  std::string where;  // "" for a symbol's bits, else "termination" or "fill"
  std::string sent;   // the bits that hold the difference
  std::uint64_t since = 0;
  bool delayed = false;
  std::size_t next = 0;  // the next symbol to code
  while (next <= size) {
    const TraceStep& s = observer.step(next < size ? data[next] : END_OF_STREAM);
    ++next;
    recent.push_back(s);
    if (recent.size() > kRecent) recent.pop_front();
    since = owed_since;
    delayed = owing && s.owed_paid > 0;
    if (s.owed_after == 0) owing = false;
    if (s.owed_after > 0 && !owing) {
      owing = true;
      owed_since = s.position;
    }
    at = first_difference(s.bits);
    if (at != std::string::npos) {
      sent = s.bits;
      break;
    }
    offset += s.bits.size();
    theirs.drop_before(offset);
  }
  TraceEnd end;
  if (at == std::string::npos) {
    end = observer.finish();
    delayed = false;
    for (const auto& [name, bits] :
         {std::pair<const char*, const std::string&>{"termination", end.bits},
          {"fill", end.fill}}) {
      at = first_difference(bits);
      if (at != std::string::npos) {
        where = name;
        sent = bits;
        break;
      }
      offset += bits.size();
    }
  }
  if (at == std::string::npos && theirs.has(offset)) {
    where = "after";  // their stream runs on
    at = 0;
  }
  if (!theirs.bytes().trouble().empty()) return trouble(theirs.bytes().trouble());
  if (at == std::string::npos) {
    result.first_line = "same";
    return result;
  }
  // Our bits after the differing one up to the end of its byte, to show our
  // byte: the rest of the group that holds it, and what follows.
  const std::uint64_t bit = offset + at;
  const std::size_t need = 7 - bit % 8;
  std::string tail = where == "after" ? "" : sent.substr(at + 1);
  if (where.empty()) {
    while (tail.size() < need && next <= size) {
      tail += observer.step(next < size ? data[next] : END_OF_STREAM).bits;
      ++next;
    }
    if (tail.size() < need) {
      end = observer.finish();
      tail += end.bits + end.fill;
    }
  } else if (where == "termination") {
    tail += end.fill;
  }
  const TraceStep& s = recent.back();
  result.outcome = Comparison::Outcome::differ;
  result.position = s.position;
  result.fields = {"bits"};
  result.ours = {where == "after" ? "" : sent};
  result.theirs = {theirs_at(where == "after" ? 8 - offset % 8 : sent.size())};
  result.first_line = first_line_of(result.position, result.fields);

  std::string& e = result.explanation;
  const std::uint64_t byte = bit / 8;
  // Before the differing bit the two streams agree.
  const bool theirs_there = theirs.has(bit);
  const unsigned their_byte = theirs.byte_of(bit);
  unsigned ours_byte = their_byte >> (8 - bit % 8);
  if (where != "after") {
    ours_byte = (ours_byte << 1) | static_cast<unsigned>(sent[at] - '0');
    for (std::size_t k = 0; k < need; ++k) {
      ours_byte = (ours_byte << 1) | (k < tail.size() ? static_cast<unsigned>(tail[k] - '0') : 0);
    }
    ours_byte &= 0xFF;
  }
  if (where == "after") {
    e += format(
        "Their stream runs on after ours: ours ends with byte %llu, theirs goes on. The first "
        "extra bit is bit %llu.\n",
        static_cast<unsigned long long>(byte == 0 ? 0 : byte - 1),
        static_cast<unsigned long long>(bit));
  } else if (!theirs_there) {
    e += format(
        "Their stream ends after %llu byte(s), before bit %llu of ours, in our byte %llu, "
        "%02X.\n",
        static_cast<unsigned long long>(theirs.bytes().offset() + theirs.bytes().available()),
        static_cast<unsigned long long>(bit), static_cast<unsigned long long>(byte), ours_byte);
  } else {
    const int their_bit = theirs.at(bit);
    e += format(
        "The first differing bit is bit %llu of the stream, ours %d and theirs %d: bit "
        "%llu of byte %llu, counting from the most significant, which is %02X in ours and "
        "%02X in theirs.\n",
        static_cast<unsigned long long>(bit), 1 - their_bit, their_bit,
        static_cast<unsigned long long>(bit % 8), static_cast<unsigned long long>(byte), ours_byte,
        their_byte);
  }
  if (where.empty()) {
    e += format(
        "Our symbol %llu (%s in context %s) sent it: its bits %s are bits %llu to %llu of "
        "the stream; theirs there are %s.\n",
        static_cast<unsigned long long>(s.position), symbol_name(s.symbol).c_str(),
        symbol_name(s.context).c_str(), sent.c_str(), static_cast<unsigned long long>(offset),
        static_cast<unsigned long long>(offset + sent.size() - 1),
        result.theirs[0].empty() ? "none" : result.theirs[0].c_str());
  } else if (where != "after") {
    e += format("It is in our %s after END_OF_STREAM, %s; theirs there: %s.\n", where.c_str(),
                sent.c_str(), result.theirs[0].empty() ? "none" : result.theirs[0].c_str());
  }
  std::uint64_t from = s.position >= 5 ? s.position - 5 : 0;
  if (delayed) {
    e += format(
        "Its first bit settled %d owed bit(s), owed since symbol %llu: the bits of "
        "symbols %llu to %llu waited for it, so the fault may lie anywhere among them "
        "or before.\n",
        s.owed_paid, static_cast<unsigned long long>(since), static_cast<unsigned long long>(since),
        static_cast<unsigned long long>(s.position));
    from = std::min(from, since);
  }
  from = std::max<std::uint64_t>(from, recent.front().position);
  e += "\nOur steps up to it:\n";
  TableText table(encoder_layout(), false);
  table.header(e);
  std::vector<std::string> cells(TRACE_COLUMNS);
  for (const TraceStep& r : recent) {
    if (r.position < from) continue;
    trace_cells(r, cells);
    table.row(cells, e);
  }
  e += "\nA stream shows only where the first differing bit was sent, and a step that goes wrong "
       "may change no bit until many symbols later. To find the step, print your coder's trace "
       "(docs/trace-format.md) and compare it: ordtrace --compare YOUR-TRACE from-file\n";
  return result;
}

Comparison decoder_trace(const std::uint8_t* stream, std::size_t size, TheirBytes& bytes) {
  if (!starts_a_trace(bytes)) {
    return trouble(bytes.trouble().empty()
                       ? "not a trace: its first line that is no comment names no column of "
                         "ours; with --decoder, theirs must be a trace"
                       : bytes.trouble());
  }
  DecoderRecords ours(stream, size);
  TheirLines lines(bytes);
  Comparison c = compare_trace(ours, lines);
  if (c.outcome == Comparison::Outcome::differ && ours.end().verdict != DecoderVerdict::decoding) {
    c.explanation += "\nOur decoder: " + std::string(verdict_name(ours.end().verdict)) +
                     (ours.end().reason.empty() ? "" : ", " + ours.end().reason) + "\n";
  }
  return c;
}

// Memory that runs out is trouble too, never an answer of "differ".
template <typename Compare>
Comparison guarded(Compare compare) {
  try {
    return compare();
  } catch (const std::bad_alloc&) {
    return trouble("out of memory");
  }
}

Comparison encoder_trace(const std::uint8_t* data, std::size_t size, TheirBytes& bytes) {
  if (!starts_a_trace(bytes)) {
    return trouble(bytes.trouble().empty()
                       ? "not a trace: its first line that is no comment names no column of ours"
                       : bytes.trouble());
  }
  EncoderRecords ours(data, size);
  TheirLines lines(bytes);
  return compare_trace(ours, lines);
}

}  // namespace

const char* compare_mode_name(CompareMode mode) {
  switch (mode) {
    case CompareMode::encoder:
      return "encoder";
    case CompareMode::encoder_stream:
      return "encoder_stream";
    case CompareMode::encoder_trace:
      return "encoder_trace";
    case CompareMode::decoder:
      return "decoder";
  }
  return "";
}

bool looks_like_trace(const std::uint8_t* theirs, std::size_t size) {
  MemorySource source(theirs, size);
  TheirBytes bytes(source);
  return starts_a_trace(bytes);
}

Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   ByteSource& theirs) {
  return guarded([&] {
    TheirBytes bytes(theirs);
    if (mode == CompareMode::encoder) {
      mode = starts_a_trace(bytes) ? CompareMode::encoder_trace : CompareMode::encoder_stream;
      if (!bytes.trouble().empty()) return trouble(bytes.trouble());
    }
    switch (mode) {
      case CompareMode::encoder_stream: {
        TheirBits bits(bytes);
        return compare_stream(data, size, bits);
      }
      case CompareMode::decoder:
        return decoder_trace(data, size, bytes);
      default:
        return encoder_trace(data, size, bytes);
    }
  });
}

Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   const std::uint8_t* theirs, std::size_t theirs_size) {
  MemorySource source(theirs, theirs_size);
  return compare(mode, data, size, source);
}

Comparison compare_encoder(const std::uint8_t* data, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size) {
  return compare(CompareMode::encoder, data, size, theirs, theirs_size);
}

Comparison compare_encoder_stream(const std::uint8_t* data, std::size_t size,
                                  const std::uint8_t* theirs, std::size_t theirs_size) {
  return compare(CompareMode::encoder_stream, data, size, theirs, theirs_size);
}

Comparison compare_encoder_trace(const std::uint8_t* data, std::size_t size,
                                 const std::uint8_t* theirs, std::size_t theirs_size) {
  return compare(CompareMode::encoder_trace, data, size, theirs, theirs_size);
}

Comparison compare_decoder(const std::uint8_t* stream, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size) {
  return compare(CompareMode::decoder, stream, size, theirs, theirs_size);
}

}  // namespace ordpack
