// The observer around the library's decoder, the decoder trace's columns
// and its text.
#include "decoder_trace.h"

#include <cassert>

#include "context_decoder.h"
#include "dispatch.h"
#include "interval.h"
#include "running_sums.h"

namespace ordpack {

namespace {

// What the next call of the symbol loop may do. decode_some takes a plain
// function as its loop, so the plan reaches it through this pointer, set
// only for the length of one call on this thread.
struct StepPlan {
  bool stop_now = false;  // load the code register only
  int takes = 0;          // the stream bits the symbol shifts in
  DecodeLoop loop = nullptr;
  bool ran = false;  // the bits were there and the loop ran
};
thread_local StepPlan* plan_in_use = nullptr;

// The loop decode_some runs: the chosen loop, given exactly the bits the
// next symbol takes and no way to read more. After that symbol the loop
// stops by itself: a byte finds no room for a second byte, and
// END_OF_STREAM, which needs no room, takes at least 7 bits (its share is
// at most 256 wide of at least 16386), none of which are there.
LoopStop one_symbol(ContextDecoder& d, BitReader& reader, std::uint8_t*& out,
                    std::uint8_t* out_end) {
  // Dereferenced without a null check, so whoever passes this loop to decode_some must set
  // plan_in_use first, as start() and step() do.
  StepPlan& plan = *plan_in_use;
  // Returns before it touches reader or out: start() passes null for both output ends, and no
  // symbol may be consumed yet.
  if (plan.stop_now) return LoopStop::need_output;
  const int n = plan.takes;
  if (reader.count < n) reader.refill();
  // Leaving plan.ran false is how step() learns that the stream is too short for this symbol; the
  // registers have not been narrowed for it.
  if (reader.count < n) return LoopStop::need_input;
  // Keeps the top n bits of the window and clears the rest, so n = 3 gives the mask
  // E000000000000000. The case n == 0 is split off because shifting a 64-bit value by 64 is
  // undefined.
  const std::uint64_t top = n == 0 ? 0 : reader.window & (~std::uint64_t{0} << (64 - n));
  // Both pointers are reader.next, an empty byte range, so a refill inside the chosen loop finds
  // nothing to add to the n bits.
  BitReader exact{top, n, reader.next, reader.next};
  plan.ran = true;
  const LoopStop stop = plan.loop(d, exact, out, out_end);
  const int used = n - exact.count;
  assert(used == n);
  // The chosen loop consumed bits from the copy, so the real reader is moved on here by the same
  // number; otherwise the next symbol would see these bits again.
  reader.window <<= used;  // used <= 16
  reader.count -= used;
  // Short of bits only for the symbol after: this one is done. To
  // decode_some, being short of input means that all of it was read, so
  // the stop is reported as what it is, a chosen one.
  return stop == LoopStop::need_input ? LoopStop::need_output : stop;
}

// The ends of the symbol's share and of the renormalisation, by the rules
// the decoder shares with the encoder (interval.h).
struct Narrowing {
  std::uint16_t low, high, low_after, high_after;
  int settled, straddles;
};

// low and high are copies, so the decoder's registers stay as they are and step() can predict the
// outcome before it decodes. A share 7000..8FFF settles no bit and straddles three times:
// 6000..9FFF, 4000..BFFF, 0000..FFFF.
Narrowing narrowing(std::uint16_t low, std::uint16_t high, const RunningSums& sums, int s) {
  Narrowing n{};
  narrow_interval(low, high, sums, s);
  // The share is recorded here because the shifts below overwrite low and high.
  n.low = low;
  n.high = high;
  n.settled = settled_bits(low, high);
  shift_settled(low, high, n.settled);
  // Straddles are counted on the interval left by shift_settled; counted on the unshifted share
  // they would give a wrong number of bits for the symbol.
  n.straddles = straddle_run(low, high);
  expand_straddle(low, high, n.straddles);
  n.low_after = low;
  n.high_after = high;
  return n;
}

}  // namespace

const char* verdict_name(DecoderVerdict verdict) {
  switch (verdict) {
    case DecoderVerdict::decoding:
      return "decoding";
    case DecoderVerdict::accepted:
      return "accepted";
    case DecoderVerdict::cut:
      return "cut";
    case DecoderVerdict::damaged:
      return "damaged";
    case DecoderVerdict::extended:
      return "extended";
  }
  // Reached only for a value outside the enum; a new verdict needs its own case above, or it
  // prints as an empty name.
  return "";
}

// Decodes nothing yet: the first step() call loads the code register. The stream is kept as a
// pointer, not copied, and input_bytes is set now so that it holds even for a stream refused at
// once.
DecoderObserver::DecoderObserver(const std::uint8_t* stream, std::size_t size)
    : data_(stream), size_(size), next_(stream), decoder_(std::make_unique<ContextDecoder>()) {
  end_.input_bytes = size;
}

// Defined here, where ContextDecoder is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
DecoderObserver::~DecoderObserver() = default;

// Bits handed to the decoder less those still waiting in its window: with 4 bytes taken and 9 bits
// waiting, 32 - 9 = 23. The bits in the code register count as taken, so the result is the index
// of the next bit to shift in.
std::uint64_t DecoderObserver::bit_position() const {
  return 8 * static_cast<std::uint64_t>(next_ - data_) -
         static_cast<std::uint64_t>(decoder_->window_bits);
}

// Takes the highest bit of a byte first: bit 9 is in byte 1, shifted down by 7 - 1 = 6. The loop
// ends with the stream, so the result can be shorter than count; start_bits and fill rely on this
// for cut streams.
std::string DecoderObserver::stream_bits(std::uint64_t from, std::uint64_t count) const {
  std::string bits;
  for (std::uint64_t i = from; i < from + count && i / 8 < size_; ++i) {
    bits += static_cast<char>('0' + ((data_[i / 8] >> (7 - i % 8)) & 1));
  }
  return bits;
}

void DecoderObserver::start() {
  started_ = true;
  StepPlan plan;
  plan.stop_now = true;
  plan_in_use = &plan;
  std::uint8_t* out = nullptr;
  const std::uint8_t* in = next_;
  decode_some(*decoder_, in, data_ + size_, out, out, one_symbol);
  // plan is a local of this call, so the pointer must not outlive it.
  plan_in_use = nullptr;
  next_ = in;
  end_.start_bits = stream_bits(0, 16);
  // The phase tells whether the register was filled; it is not for a stream of 0 or 1 bytes. The
  // verdict set here makes step() return nullptr straight away.
  if (decoder_->phase != DecoderPhase::symbols) {
    end_.verdict = DecoderVerdict::cut;
    end_.stream_bits = 8 * static_cast<std::uint64_t>(size_);
    end_.reason = format(
        "the stream has %zu bits, fewer than the 16 that the code register "
        "starts with",
        8 * size_);
  }
}

// Works out the whole symbol from the registers first, since the number of bits it takes must be
// known before the loop is called, then lets the decoder do it and records what it left. The
// returned record is the member step_, overwritten by the next call.
const DecoderStep* DecoderObserver::step() {
  if (!started_) start();
  // Once a verdict is set it stays, so further calls keep returning nullptr and change nothing.
  if (end_.verdict != DecoderVerdict::decoding) return nullptr;
  ContextDecoder& d = *decoder_;
  DecoderStep& s = step_;
  // Rows are numbered one above the byte they stand for: byte 0x41 has row 0x42. Hence the - 1
  // here and the + 1 for new_row.
  const std::int32_t row = d.context;
  s.position = position_;
  s.context = row - 1;
  s.low = d.low;
  s.high = d.high;
  s.code = d.code;
  s.range = std::int32_t{d.high} - std::int32_t{d.low} + 1;
  s.total = d.totals[row];
  s.target = decoder_target(d.code, d.low, d.high, s.total);
  const RunningSums& sums = d.sums[row];
  s.symbol = binary_search_symbol(sums, s.target);
  s.cum_low = sums[s.symbol];
  s.cum_high = sums[s.symbol + 1];
  s.count = s.cum_high - s.cum_low;
  const Narrowing n = narrowing(d.low, d.high, sums, s.symbol);
  s.narrowed_low = n.low;
  s.narrowed_high = n.high;
  // The new context's total as the update leaves it unless it halves.
  const int new_row = s.symbol + 1;
  // The symbol is counted in the row of the old context. When that is also the new row, as for
  // 0x41 after 0x41, a total of 300 should become 301; otherwise it should stay 300. Any other
  // total after the call means that the row was halved.
  const std::int32_t new_total = d.totals[new_row] + (new_row == row ? 1 : 0);
  // Must be read before decode_some, which changes both next_'s successor and window_bits.
  const std::uint64_t bits_before = bit_position();

  StepPlan plan;
  // Every shift brings in one stream bit, so 4 settled bits and 1 straddle take 5.
  plan.takes = n.settled + n.straddles;
  plan.loop = chosen_decode_loop();
  plan_in_use = &plan;
  std::uint8_t byte = 0;
  std::uint8_t* out = &byte;
  const std::uint8_t* in = next_;
  const DecodeStatus status = decode_some(d, in, data_ + size_, out, &byte + 1, one_symbol);
  plan_in_use = nullptr;
  // The stream ends inside this symbol's renormalisation. With 24 bits in all and 20 taken, 4 are
  // left, too few for a symbol that takes 6. next_ is not moved on, and the verdict ends the
  // observation.
  if (!plan.ran) {
    const std::uint64_t left = 8 * static_cast<std::uint64_t>(size_) - bits_before;
    end_.verdict = DecoderVerdict::cut;
    end_.stream_bits = 8 * static_cast<std::uint64_t>(size_);
    end_.reason = format(
        "at symbol %llu the decoder finds %s, whose renormalisation takes %d bits; the "
        "stream has %llu left",
        static_cast<unsigned long long>(position_), symbol_name(s.symbol).c_str(), plan.takes,
        static_cast<unsigned long long>(left));
    return nullptr;
  }
  next_ = in;
  // Copied from the stream itself at the position noted before the call, as the decoder has
  // shifted these bits away.
  s.read = stream_bits(bits_before, static_cast<std::uint64_t>(plan.takes));
  s.low_after = d.low;
  s.high_after = d.high;
  s.code_after = d.code;
  s.halved = d.totals[new_row] != new_total;
  // Compares the prediction with the decoder's registers; like the other asserts it vanishes when
  // NDEBUG is defined.
  assert(s.low_after == n.low_after && s.high_after == n.high_after);
  ++end_.symbols;
  // END_OF_STREAM writes no byte, so position_ stays at the number of restored bytes. Its record
  // is still returned; the nullptr comes with the next call.
  if (s.symbol != END_OF_STREAM) {
    assert(out == &byte + 1 && byte == s.symbol);
    ++position_;
  } else {
    finish_after_end_of_stream(static_cast<int>(status),
                               bits_before + static_cast<std::uint64_t>(plan.takes));
  }
  return &s;
}

// bits counts the stream up to the end of END_OF_STREAM's renormalisation, including the 16 in the
// code register, so the fill starts at that index.
void DecoderObserver::finish_after_end_of_stream(int status, std::uint64_t bits) {
  const ContextDecoder& d = *decoder_;
  end_.end_checked = true;
  end_.end_code = d.code;
  end_.end_low = d.low;
  const std::uint64_t input_bits = 8 * static_cast<std::uint64_t>(size_);
  // The fill runs to the next byte boundary and is a whole byte when bits is already on one: 21
  // bits need 3 more, 3 bytes in all, while 24 need 8 more, 4 bytes in all.
  const std::uint64_t fill = bits % 8 != 0 ? 8 - bits % 8 : 8;
  end_.fill = stream_bits(bits, fill);
  // Uses the length of the fill found, not the length due, so a cut stream does not count bits it
  // lacks.
  end_.stream_bits = bits + end_.fill.size();
  const std::uint64_t stream_bytes = (bits + fill) / 8;
  if (static_cast<DecodeStatus>(status) == DecodeStatus::corrupt) {
    end_.verdict = DecoderVerdict::damaged;
    // One status covers two faults, told apart by the registers. On a mismatch the fill is left
    // out of the count.
    if (d.code != d.low) {
      end_.stream_bits = bits;
      end_.reason = format(
          "after END_OF_STREAM the code register holds %04X, not low %04X, which the "
          "termination writes",
          d.code, d.low);
    } else {
      end_.reason =
          format("the fill %s after the termination is not all zero bits", end_.fill.c_str());
    }
  } else if (static_cast<DecodeStatus>(status) != DecodeStatus::done) {
    end_.verdict = DecoderVerdict::cut;
    end_.reason = format(
        "the stream ends %llu bits into the fill, which has %llu zero bits after the "
        "termination",
        static_cast<unsigned long long>(input_bits - bits), static_cast<unsigned long long>(fill));
  } else if (stream_bytes < size_) {
    end_.verdict = DecoderVerdict::extended;
    end_.reason = format("%llu byte(s) follow the end of the stream at byte %llu",
                         static_cast<unsigned long long>(size_ - stream_bytes),
                         static_cast<unsigned long long>(stream_bytes));
  } else {
    end_.verdict = DecoderVerdict::accepted;
    end_.reason =
        format("%llu bytes, the whole input", static_cast<unsigned long long>(stream_bytes));
  }
}

namespace {

using Step = DecoderStep;
const StepColumn<DecoderStep> kStepColumns[] = {
    {"pos", 7, true,
     [](const Step& s) { return field_number(static_cast<long long>(s.position)); }},
    {"ctx", 4, false, [](const Step& s) { return field_number(s.context); }},
    {"low", 4, false, [](const Step& s) { return field_number(s.low); }},
    {"high", 4, false, [](const Step& s) { return field_number(s.high); }},
    {"code", 4, false, [](const Step& s) { return field_number(s.code); }},
    {"range", 5, true, [](const Step& s) { return field_number(s.range); }},
    {"total", 5, true, [](const Step& s) { return field_number(s.total); }},
    {"target", 6, true, [](const Step& s) { return field_number(s.target); }},
    {"sym", 13, false, [](const Step& s) { return field_number(s.symbol); }},
    {"cum_low", 7, true, [](const Step& s) { return field_number(s.cum_low); }},
    {"cum_high", 8, true, [](const Step& s) { return field_number(s.cum_high); }},
    {"count", 5, true, [](const Step& s) { return field_number(s.count); }},
    {"nlow", 4, false, [](const Step& s) { return field_number(s.narrowed_low); }},
    {"nhigh", 5, false, [](const Step& s) { return field_number(s.narrowed_high); }},
    {"low_after", 9, false, [](const Step& s) { return field_number(s.low_after); }},
    {"high_after", 10, false, [](const Step& s) { return field_number(s.high_after); }},
    {"code_after", 10, false, [](const Step& s) { return field_number(s.code_after); }},
    {"halved", 6, false, [](const Step& s) { return field_number(s.halved ? 1 : 0); }},
    {"read", 0, false, [](const Step& s) { return field_text(s.read); }},
};
// The index of a column ties together its entry here, its notation and its cell. A new column also
// needs an entry in kDecoderOrder, where a missing one would become 0 and repeat the first column.
static_assert(sizeof kStepColumns / sizeof kStepColumns[0] == DECODER_COLUMNS,
              "one cell per column");
// The decoder's trace is read in the order it works in.
const std::size_t kDecoderOrder[DECODER_COLUMNS] = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                    10, 11, 12, 13, 14, 15, 16, 17, 18};

}  // namespace

// Needs low <= code <= high and total <= range. Then code == low gives 0 and code == high gives
// total - 1, so the result always falls within the row's running sums.
std::int32_t decoder_target(std::uint16_t code, std::uint16_t low, std::uint16_t high,
                            std::int32_t total) {
  // code - low + 1 <= range <= 2^16 and total < 2^14: the product fits.
  const std::int32_t range = std::int32_t{high} - low + 1;
  // For 0000..FFFF, total 257 and code 8000: (32769 * 257 - 1) / 65536 = 128.
  return ((std::int32_t{code} - low + 1) * total - 1) / range;
}

const ColumnTable& decoder_table() {
  // Built at the first call and kept until the program ends, so the references handed out here and
  // by decoder_layout() stay valid.
  static const ColumnTable table(kStepColumns, DECODER_COLUMNS, kDecoderOrder);
  return table;
}

const TableLayout& decoder_layout() {
  return decoder_table().layout;
}

const StepColumn<DecoderStep>* decoder_columns() {
  return kStepColumns;
}

void decoder_cells(const DecoderStep& s, std::vector<std::string>& cells) {
  assert(cells.size() == DECODER_COLUMNS);
  const ColumnTable& table = decoder_table();
  for (std::size_t i = 0; i < DECODER_COLUMNS; ++i) {
    write_cell(table.notations[i], kStepColumns[i].value(s), cells[i]);
  }
}

// A stream cut before END_OF_STREAM gets no end or fill row, just its start and the verdict.
DecoderEndRows decoder_end_rows(const DecoderEnd& end) {
  DecoderEndRows rows;
  rows.bits.push_back(
      {"start", end.start_bits, "the first 16 stream bits, the code register's start"});
  if (end.end_checked) {
    rows.bits.push_back({"end", format("code %04X, low %04X", end.end_code, end.end_low),
                         "after END_OF_STREAM the two must be equal: low is what the termination "
                         "wrote"});
    // With code and low unequal the stream is refused before the fill matters, so no fill row is
    // shown.
    if (end.end_code == end.end_low) {
      rows.bits.push_back({"fill", end.fill, fill_note(end.fill.size())});
    }
  }
  rows.bits.push_back({"stream", verdict_name(end.verdict), end.reason});
  rows.counts.push_back({"symbols decoded",
                         format("%llu", static_cast<unsigned long long>(end.symbols)),
                         "END_OF_STREAM included"});
  rows.counts.push_back({"stream bits",
                         format("%llu", static_cast<unsigned long long>(end.stream_bits)),
                         "taken by the decoder, the fill included"});
  rows.counts.push_back(
      {"input bytes", format("%llu", static_cast<unsigned long long>(end.input_bytes)), ""});
  return rows;
}

DecoderEnd write_decoder_trace(const std::uint8_t* stream, std::size_t size, bool tsv,
                               std::uint64_t limit,
                               const std::function<void(const std::string&)>& sink) {
  DecoderObserver observer(stream, size);
  TableText table(decoder_layout(), tsv);
  std::vector<std::string> cells(DECODER_COLUMNS);
  std::string text;
  table.header(text);
  std::uint64_t left_out = 0;
  while (const DecoderStep* s = observer.step()) {
    // Past the limit the symbols are still decoded and merely counted, so the verdict and the
    // totals cover the whole stream. A limit of 0 prints no symbol lines.
    if (limit == 0) {
      ++left_out;
      continue;
    }
    --limit;
    decoder_cells(*s, cells);
    table.row(cells, text);
    // Rows gather until there are at least 4096 characters; the last piece, with the footer, may
    // be shorter.
    if (text.size() >= 4096) {
      sink(text);
      text.clear();
    }
  }
  const DecoderEndRows rows = decoder_end_rows(observer.end());
  table.footer(left_out, rows.bits, rows.counts, text);
  sink(text);
  return observer.end();
}

}  // namespace ordpack
