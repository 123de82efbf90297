// Our records for a comparison, from the real coders as they run.
#include "our_records.h"

namespace ordpack {

namespace {

// The fields an encoder's and a decoder's step share, under the same names.
template <typename Step>
StepValues shared_values(const Step& s) {
  // Fields that only one of the coders has keep their StepValues defaults here, so each values_of
  // must fill in its own afterwards. The narrowed ends go into nlow and nhigh.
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

// cost, bits and the owed values stay zero or empty for a decoder's step; the decoder mark tells
// those defaults from values an encoder really had.
StepValues values_of(const DecoderStep& s) {
  StepValues v = shared_values(s);
  v.decoder = true;
  v.code = s.code;
  v.code_after = s.code_after;
  v.target = s.target;
  v.read = s.read;
  return v;
}

}  // namespace

EncoderRecords::EncoderRecords(const std::uint8_t* data, std::size_t size)
    : data_(data), size_(size) {
  cells_.resize(TRACE_COLUMNS);
}

bool EncoderRecords::next() {
  // at_ equal to size_ still yields a record, the one for END_OF_STREAM: 3 bytes of data give 4
  // records, and the fifth call returns false without stepping the observer.
  if (at_ > size_) return false;
  const TraceStep& s = observer_.step(at_ < size_ ? data_[at_] : END_OF_STREAM);
  ++at_;
  ++records_;
  trace_cells(s, cells_);
  values_ = values_of(s);
  return true;
}

std::vector<EndRow> EncoderRecords::end_rows() {
  std::vector<EndRow> rows;
  for (const TraceSummary::Row& r : termination_rows(observer_.finish())) {
    rows.push_back({r.label, r.value, r.note, true, false});
  }
  return rows;
}

DecoderRecords::DecoderRecords(const std::uint8_t* stream, std::size_t size)
    : observer_(stream, size) {
  cells_.resize(DECODER_COLUMNS);
}

bool DecoderRecords::next() {
  const DecoderStep* s = observer_.step();
  if (s == nullptr) return false;
  ++records_;
  decoder_cells(*s, cells_);
  values_ = values_of(*s);
  return true;
}

std::vector<EndRow> DecoderRecords::end_rows() {
  std::vector<EndRow> rows;
  const bool refused = end().verdict != DecoderVerdict::accepted;
  for (const TraceSummary::Row& r : decoder_end_rows(end()).bits) {
    // Only the row labelled "stream" gets a mark: missing from a trace, it is noted if our decoder
    // accepts the stream and is a difference if it refuses. The other rows carry neither mark.
    const bool verdict = r.label == "stream";
    rows.push_back({r.label, r.value, r.note, verdict && !refused, verdict && refused});
  }
  return rows;
}

// Positions count from 0, so when decoding stops after 5 records the symbol that failed is at
// position 5.
std::uint64_t DecoderRecords::end_position() const {
  // After END_OF_STREAM, its own; else the symbol that could not be decoded.
  return end().end_checked ? values_.position : records_;
}

}  // namespace ordpack
