// Their cells read in the notations a trace may use, compared with ours,
// and held to the range of their column.
#ifndef ORDPACK_TRACE_CELLS_H
#define ORDPACK_TRACE_CELLS_H

#include <string>
#include <vector>

#include "trace_columns.h"

namespace ordpack {

struct CellValue {
  long long number = 0;
  double real = 0;
  std::string bits;
};

// Reads a cell; false with why set when it cannot be read as its notation
// at all. A value that reads but lies outside its column's range is read:
// it is a difference, not trouble.
bool parse_cell(Notation notation, const std::string& text, CellValue& v, std::string& why);
bool same_value(Notation notation, const CellValue& a, const CellValue& b);
// Whether a value read lies in its column's range.
bool in_range(const ColumnInfo& column, const CellValue& v);
// The column's range for a person: "0000 to FFFF", "257 to 16384".
std::string range_text(const ColumnInfo& column);

std::vector<std::string> split(const std::string& line, char separator);

}  // namespace ordpack

#endif  // ORDPACK_TRACE_CELLS_H
