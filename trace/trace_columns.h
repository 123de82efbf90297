// The columns of both traces: each column's notation, the range of its
// values, its unit and meaning, and how a difference in it is explained.
// One entry per column name; a column that both traces have means the same
// in both and has one entry.
#ifndef ORDPACK_TRACE_COLUMNS_H
#define ORDPACK_TRACE_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace ordpack {

// How a column's cells are written and read (docs/trace-format.md).
enum class Notation {
  number,  // decimal; 0x and hex digits and a sign are read too
  hex4,    // four hex digits; 0x and hex digits are read too
  symbol,  // 'a', 0x0A or END_OF_STREAM; decimal 0 to 256 is read too
  bits,    // '0' and '1', possibly none
  flag,    // "halved" or empty
  cost,    // bits with three decimals
};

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

const char* notation_name(Notation notation);  // "number", "hex4", ...

struct ColumnInfo {
  const char* name;         // as the header names it
  const char* record_name;  // the field of a Python record that holds it
  Notation notation;
  // The values a correct coder can write, for number and hex4 columns.
  long long least, most;
  const char* unit;
  // What it holds, in a sentence that fits both traces where both have it
  // (the Python records' field docstrings).
  const char* meaning;
  // How a difference in it is explained: its formula with our values.
  std::string (*formula)(const StepValues& ours);
};

// A record's value in one column, as its notation holds it.
struct FieldValue {
  long long number = 0;               // number, hex4, symbol; flag: 0 or 1
  double real = 0;                    // cost
  const std::string* text = nullptr;  // bits
};
inline FieldValue field_number(long long v) {
  FieldValue f;
  f.number = v;
  return f;
}
inline FieldValue field_real(double v) {
  FieldValue f;
  f.real = v;
  return f;
}
inline FieldValue field_text(const std::string& v) {
  FieldValue f;
  f.text = &v;
  return f;
}

// A column of one trace's records: where it stands in the aligned table,
// and how a record (TraceStep, DecoderStep) yields its value. Each trace
// lists its columns once, in TSV order; the writers, the Python records
// and the comparison all go by that list.
template <typename Step>
struct StepColumn {
  const char* name;
  int width;  // in the aligned table; wider cells push the rest along
  bool right;
  FieldValue (*value)(const Step&);
};

// A value as a cell of the TSV, in its notation (coder_trace.cpp).
void write_cell(Notation notation, const FieldValue& value, std::string& cell);

// The column of that name, or nullptr for a name of neither trace.
const ColumnInfo* column_info(const std::string& name);
// All of them, for the tests that hold the writers and the docs to them.
const ColumnInfo* all_columns(std::size_t& count);

}  // namespace ordpack

#endif  // ORDPACK_TRACE_COLUMNS_H
