// Reading their cells: the notations a trace may use for each kind of
// column (docs/trace-format.md), and the ranges of the columns.
#include "trace_cells.h"

#include <cmath>
#include <cstdlib>

#include "coder_trace.h"

namespace ordpack {

namespace {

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

}  // namespace

// Reads a cell; false with why set when it is not of its kind.
bool parse_cell(Notation notation, const std::string& text, CellValue& v, std::string& why) {
  switch (notation) {
    case Notation::number: {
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
    case Notation::symbol:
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
    case Notation::hex4:
      // More digits than four read too: a value over 16 bits is a coder's
      // mistake to be named at its symbol.
      if ((has_hex_prefix(text) && digits(text, 2, 16, 15, v.number)) ||
          (text.size() >= 4 && digits(text, 0, 16, 15, v.number))) {
        return true;
      }
      why = "is not an end of the interval (four hex digits, or 0x and hex digits)";
      return false;
    case Notation::cost: {
      char* end = nullptr;
      v.real = std::strtod(text.c_str(), &end);
      if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(v.real)) return true;
      why = "is not a number";
      return false;
    }
    case Notation::flag:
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
    case Notation::bits:
      if (text.find_first_not_of("01") == std::string::npos) {
        v.bits = text;
        return true;
      }
      why = "is not a string of 0 and 1";
      return false;
  }
  return false;
}

bool same_value(Notation notation, const CellValue& a, const CellValue& b) {
  switch (notation) {
    case Notation::cost:
      // To 0.001 bits; the margin covers the rounding of a printed 0.001.
      return std::fabs(a.real - b.real) <= 0.001 + 1e-9;
    case Notation::bits:
      return a.bits == b.bits;
    default:
      return a.number == b.number;
  }
}

bool in_range(const ColumnInfo& column, const CellValue& v) {
  if (column.notation != Notation::number && column.notation != Notation::hex4) return true;
  return v.number >= column.least && v.number <= column.most;
}

std::string range_text(const ColumnInfo& column) {
  if (column.notation == Notation::hex4) {
    return hex4(static_cast<unsigned>(column.least)) + " to " +
           hex4(static_cast<unsigned>(column.most)) + ", 16 bits";
  }
  return format("%lld to %lld", column.least, column.most);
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

}  // namespace ordpack
