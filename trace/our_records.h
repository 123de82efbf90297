// Our side of a comparison of traces: our records one at a time, as cells
// in TSV order and as values for the explanations, then the rows after
// them that a trace of theirs may repeat to have them compared.
#ifndef ORDPACK_OUR_RECORDS_H
#define ORDPACK_OUR_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coder_trace.h"
#include "decoder_trace.h"
#include "trace_columns.h"

namespace ordpack {

// A row after the records: "# label<TAB>value<TAB>note" in the TSV.
struct EndRow {
  std::string label;
  std::string value;
  std::string note;
  // Whether a trace without it is told so: the row is then not compared.
  bool noted_when_missing = false;
  // Whether a trace without it differs: our decoder refuses the stream,
  // and a trace that does not say so has taken it as accepted.
  bool owed_when_missing = false;
};

class OurRecords {
 public:
  virtual ~OurRecords() = default;
  // The next record; false once there is none.
  virtual bool next() = 0;
  virtual const TableLayout& layout() const = 0;
  // Once next() returned false: the rows after the records, and the
  // symbol they belong to (where our decoder refuses the stream).
  virtual std::vector<EndRow> end_rows() = 0;
  virtual std::uint64_t end_position() const = 0;
  const std::vector<std::string>& cells() const { return cells_; }
  const StepValues& values() const { return values_; }
  std::uint64_t records() const { return records_; }

 protected:
  std::vector<std::string> cells_;
  StepValues values_;
  std::uint64_t records_ = 0;
};

class EncoderRecords : public OurRecords {
 public:
  EncoderRecords(const std::uint8_t* data, std::size_t size);
  bool next() override;
  const TableLayout& layout() const override { return encoder_layout(); }
  std::vector<EndRow> end_rows() override;
  std::uint64_t end_position() const override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  CoderObserver observer_;
};

class DecoderRecords : public OurRecords {
 public:
  DecoderRecords(const std::uint8_t* stream, std::size_t size);
  bool next() override;
  const TableLayout& layout() const override { return decoder_layout(); }
  std::vector<EndRow> end_rows() override;
  std::uint64_t end_position() const override;
  const DecoderEnd& end() const { return observer_.end(); }

 private:
  DecoderObserver observer_;
};

}  // namespace ordpack

#endif  // ORDPACK_OUR_RECORDS_H
