// Their stream against ours, bit by bit as our encoder writes it: the
// first differing bit, the symbol that sent it, and the steps before it.
#include <algorithm>
#include <deque>

#include "compare_steps.h"

namespace ordpack {

namespace {

// Our encoder run against their bits until the first that differs.
class StreamRun {
 public:
  StreamRun(const std::uint8_t* data, std::size_t size, TheirBits& theirs)
      : data_(data), size_(size), theirs_(theirs) {}
  // Whether a difference was found (at_ is then set).
  bool find();
  Comparison answer();

 private:
  bool in_symbols();
  bool in_end();
  std::size_t first_difference(const std::string& bits);
  std::string theirs_at(std::size_t count);
  unsigned our_byte();
  std::string where_line(const Comparison& r);
  std::string delay_line(std::uint64_t& from);
  std::string steps_before(std::uint64_t from);

  const std::uint8_t* data_;
  std::size_t size_;
  TheirBits& theirs_;
  CoderObserver observer_;
  std::deque<TraceStep> recent_;  // our last steps, for the explanation
  std::uint64_t offset_ = 0;      // our stream bits before sent_
  std::uint64_t owed_since_ = 0;
  bool owing_ = false;
  std::size_t at_ = std::string::npos;  // in sent_
  std::string where_;  // "" for a symbol's bits, else "termination", "fill" or "after"
  std::string sent_;   // the bits that hold the difference
  std::uint64_t since_ = 0;
  bool delayed_ = false;
  std::size_t next_ = 0;  // the next symbol to code
  TraceEnd end_;
  bool finished_ = false;
};

// The first bit of bits, from offset_ on, that is not theirs; npos if none.
std::size_t StreamRun::first_difference(const std::string& bits) {
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (theirs_.at(offset_ + k) != bits[k] - '0') return k;
  }
  return std::string::npos;
}

std::string StreamRun::theirs_at(std::size_t count) {
  std::string bits;
  for (std::size_t k = 0; k < count; ++k) {
    const int b = theirs_.at(offset_ + k);
    if (b < 0) break;
    bits += static_cast<char>('0' + b);
  }
  return bits;
}

bool StreamRun::in_symbols() {
  constexpr std::size_t kRecent = 60;
  while (next_ <= size_) {
    const TraceStep& s = observer_.step(next_ < size_ ? data_[next_] : END_OF_STREAM);
    ++next_;
    recent_.push_back(s);
    if (recent_.size() > kRecent) recent_.pop_front();
    since_ = owed_since_;
    delayed_ = owing_ && s.owed_paid > 0;
    if (s.owed_after == 0) owing_ = false;
    if (s.owed_after > 0 && !owing_) {
      owing_ = true;
      owed_since_ = s.position;
    }
    at_ = first_difference(s.bits);
    if (at_ != std::string::npos) {
      sent_ = s.bits;
      return true;
    }
    offset_ += s.bits.size();
    theirs_.drop_before(offset_);
  }
  return false;
}

bool StreamRun::in_end() {
  end_ = observer_.finish();
  finished_ = true;
  delayed_ = false;
  for (const auto& [name, bits] :
       {std::pair<const char*, const std::string&>{"termination", end_.bits},
        {"fill", end_.fill}}) {
    at_ = first_difference(bits);
    if (at_ != std::string::npos) {
      where_ = name;
      sent_ = bits;
      return true;
    }
    offset_ += bits.size();
  }
  if (!theirs_.has(offset_)) return false;
  where_ = "after";  // their stream runs on
  at_ = 0;
  return true;
}

bool StreamRun::find() {
  return in_symbols() || in_end();
}

// Our byte that holds the differing bit: their bits before it (the two
// agree there), ours from it on, from the rest of the group that holds it
// and what follows.
unsigned StreamRun::our_byte() {
  const std::uint64_t bit = offset_ + at_;
  unsigned byte = theirs_.byte_of(bit) >> (8 - bit % 8);
  if (where_ == "after") return byte;
  const std::size_t need = 7 - bit % 8;
  std::string tail = sent_.substr(at_ + 1);
  if (where_.empty()) {
    while (tail.size() < need && next_ <= size_) {
      tail += observer_.step(next_ < size_ ? data_[next_] : END_OF_STREAM).bits;
      ++next_;
    }
    if (tail.size() < need && !finished_) {
      end_ = observer_.finish();
      tail += end_.bits + end_.fill;
    }
  } else if (where_ == "termination") {
    tail += end_.fill;
  }
  byte = (byte << 1) | static_cast<unsigned>(sent_[at_] - '0');
  for (std::size_t k = 0; k < need; ++k) {
    byte = (byte << 1) | (k < tail.size() ? static_cast<unsigned>(tail[k] - '0') : 0);
  }
  return byte & 0xFF;
}

// Where the differing bit is, in both streams.
std::string StreamRun::where_line(const Comparison& r) {
  const std::uint64_t bit = offset_ + at_;
  const auto byte = static_cast<unsigned long long>(bit / 8);
  const unsigned ours = our_byte();
  if (where_ == "after") {
    return format(
        "Their stream runs on after ours: ours ends with byte %llu, theirs goes on. The first "
        "extra bit is bit %llu.\n",
        byte == 0 ? 0 : byte - 1, static_cast<unsigned long long>(bit));
  }
  if (!theirs_.has(bit)) {
    return format(
        "Their stream ends after %llu byte(s), before bit %llu of ours, in our byte %llu, "
        "%02X.\n",
        static_cast<unsigned long long>(theirs_.bytes().offset() + theirs_.bytes().available()),
        static_cast<unsigned long long>(bit), byte, ours);
  }
  const int their_bit = theirs_.at(bit);
  std::string e = format(
      "The first differing bit is bit %llu of the stream, ours %d and theirs %d: bit %llu of "
      "byte %llu, counting from the most significant, which is %02X in ours and %02X in "
      "theirs.\n",
      static_cast<unsigned long long>(bit), 1 - their_bit, their_bit,
      static_cast<unsigned long long>(bit % 8), byte, ours, theirs_.byte_of(bit));
  const TraceStep& s = recent_.back();
  const char* their_bits = r.theirs[0].empty() ? "none" : r.theirs[0].c_str();
  if (where_.empty()) {
    return e + format(
                   "Our symbol %llu (%s in context %s) sent it: its bits %s are bits %llu to %llu "
                   "of the stream; theirs there are %s.\n",
                   static_cast<unsigned long long>(s.position), symbol_name(s.symbol).c_str(),
                   symbol_name(s.context).c_str(), sent_.c_str(),
                   static_cast<unsigned long long>(offset_),
                   static_cast<unsigned long long>(offset_ + sent_.size() - 1), their_bits);
  }
  return e + format("It is in our %s after END_OF_STREAM, %s; theirs there: %s.\n", where_.c_str(),
                    sent_.c_str(), their_bits);
}

// For a bit that paid owed bits: the symbols whose bits waited for it.
std::string StreamRun::delay_line(std::uint64_t& from) {
  if (!delayed_) return "";
  const TraceStep& s = recent_.back();
  from = std::min(from, since_);
  return format(
      "Its first bit settled %d owed bit%s, owed since symbol %llu: the bits of symbols %llu to "
      "%llu waited for it, so the fault may lie anywhere among them or before.\n",
      s.owed_paid, s.owed_paid == 1 ? "" : "s", static_cast<unsigned long long>(since_),
      static_cast<unsigned long long>(since_), static_cast<unsigned long long>(s.position));
}

std::string StreamRun::steps_before(std::uint64_t from) {
  from = std::max<std::uint64_t>(from, recent_.front().position);
  std::string e = "\nOur steps up to it:\n";
  TableText table(encoder_layout(), false);
  table.header(e);
  std::vector<std::string> cells(TRACE_COLUMNS);
  for (const TraceStep& r : recent_) {
    if (r.position < from) continue;
    trace_cells(r, cells);
    table.row(cells, e);
  }
  return e;
}

Comparison StreamRun::answer() {
  Comparison r;
  r.stream = true;
  const TraceStep& s = recent_.back();
  r.outcome = Comparison::Outcome::differ;
  r.position = s.position;
  r.fields = {"bits"};
  r.ours = {where_ == "after" ? "" : sent_};
  r.theirs = {theirs_at(where_ == "after" ? 8 - offset_ % 8 : sent_.size())};
  r.first_line = first_line_of(r.position, r.fields);
  std::uint64_t from = s.position >= 5 ? s.position - 5 : 0;
  r.explanation = where_line(r);
  if (where_.empty()) r.explanation += delay_line(from);
  r.explanation += steps_before(from);
  r.explanation +=
      "\nA stream shows only where the first differing bit was sent, and a step that goes wrong "
      "may change no bit until many symbols later. To find the step, print your coder's trace "
      "(docs/trace-format.md) and compare it: ordtrace --compare YOUR-TRACE from-file\n";
  return r;
}

}  // namespace

Comparison compare_stream(const std::uint8_t* data, std::size_t size, TheirBits& theirs) {
  StreamRun run(data, size, theirs);
  const bool differs = run.find();
  if (!theirs.bytes().trouble().empty()) return trouble(theirs.bytes().trouble());
  if (!differs) {
    Comparison same;
    same.stream = true;
    same.first_line = "same";
    return same;
  }
  return run.answer();
}

}  // namespace ordpack
