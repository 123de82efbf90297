// The table of both traces' columns, as the comparison reads and explains
// them and Python's records name and describe them. The writers' layouts
// (coder_trace.cpp, decoder_trace.cpp) and the column lists of
// docs/trace-format.md are held to it by the tests.
#include "trace_columns.h"

#include "explanations.h"

namespace ordpack {

namespace {

// Wider than any trace's position can be, and exact in a double.
constexpr long long kPositions = (1ll << 53) - 1;
// A row's total reaches 16384 at most before it is halved; counts and
// running sums stay within it.
constexpr long long kTotal = 16384;

// Entries are filled by position in the order of ColumnInfo's fields; least and most share a type,
// so swapping them would compile and make in_range reject good values. in_range reads the limits
// for number and hex4 columns only, which is why cost and bits can hold 0, 0. The limits follow
// from one another: 257 symbols with a count of at least 1 make the least total 257, and cum_low
// stops at 16383 because a count of 1 must still fit above it. The least range, 16386, is the
// width from 3FFF to 8000 with both ends included: 32768 - 16383 + 1.
const ColumnInfo kColumns[] = {
    {"pos", "position", Notation::number, 0, kPositions, "symbols",
     "The symbol's place: the offset of its byte in the data; END_OF_STREAM's is the data's length",
     formula_pos},
    {"ctx", "context", Notation::symbol, 0, 255, "symbol",
     "The context: the previous byte, 0 before the first", formula_ctx},
    {"sym", "symbol", Notation::symbol, 0, 256, "symbol",
     "The symbol: the byte, or END_OF_STREAM (256)", formula_sym},
    {"count", "count", Notation::number, 1, kTotal, "counts",
     "The symbol's count in its context, before it is counted: cum_high - cum_low", formula_count},
    {"total", "total", Notation::number, 257, kTotal, "counts", "The context's total count",
     formula_total},
    {"cost", "cost", Notation::cost, 0, 0, "bits",
     "log2(total / count): the model's ideal cost of the symbol", formula_cost},
    {"low", "low", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The interval's low end before the symbol, inclusive", formula_low},
    {"high", "high", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The interval's high end before the symbol, inclusive", formula_high},
    {"nlow", "narrowed_low", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The low end of the symbol's share of the interval, before settled bits shift out",
     formula_nlow},
    {"nhigh", "narrowed_high", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The high end of the symbol's share of the interval, before settled bits shift out",
     formula_nhigh},
    {"owed", "owed", Notation::number, 0, kPositions, "bits",
     "Owed bits after the symbol: straddles not yet paid", formula_owed},
    {"halved", "halved", Notation::flag, 0, 1, "mark",
     "Whether the update halved the counts of the new context (the symbol's)", formula_halved},
    {"bits", "bits", Notation::bits, 0, 0, "bits",
     "The bits the symbol appended to the stream, owed ones paid included, as '0' and '1'",
     formula_bits},
    {"cum_low", "cum_low", Notation::number, 0, kTotal - 1, "counts",
     "The counts below the symbol's in its context: it owns [cum_low, cum_high) of total",
     formula_cum_low},
    {"cum_high", "cum_high", Notation::number, 1, kTotal, "counts", "cum_low + count",
     formula_cum_high},
    {"range", "range", Notation::number, 16386, 65536, "code values",
     "high - low + 1: the interval's width before the symbol", formula_range},
    // Both ends of the renormalised interval come from one working.
    {"low_after", "low_after", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The interval's low end once the settled bits are shifted out and any straddle expanded: the "
     "next record's low",
     formula_low_after},
    {"high_after", "high_after", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The interval's high end once the settled bits are shifted out and any straddle expanded: the "
     "next record's high",
     formula_low_after},
    {"paid", "paid", Notation::number, 0, kPositions, "bits",
     "How many of the bits paid owed bits: they follow the first bit, each its opposite",
     formula_paid},
    // The decoder's own.
    {"code", "code", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The code register: the next 16 stream bits, between low and high", formula_code},
    {"target", "target", Notation::number, 0, kTotal - 1, "counts",
     "((code - low + 1) * total - 1) // range: the count the decoder looks for", formula_target},
    {"code_after", "code_after", Notation::hex4, 0, 0xFFFF, "16-bit",
     "The code register after the renormalisation, the bits read shifted in", formula_code_after},
    {"read", "read", Notation::bits, 0, 0, "bits",
     "The stream bits the renormalisation shifted in, as '0' and '1'", formula_read},
};

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a Notation
// added without a name here. The names are string literals, so the caller may keep the pointer and
// must not free it.
const char* notation_name(Notation notation) {
  switch (notation) {
    case Notation::number:
      return "number";
    case Notation::hex4:
      return "hex4";
    case Notation::symbol:
      return "symbol";
    case Notation::bits:
      return "bits";
    case Notation::flag:
      return "flag";
    case Notation::cost:
      return "cost";
  }
  // Reached only by a value that is none of the enumerators; the empty string keeps the result a
  // valid C string instead of a null pointer.
  return "";
}

// Searches by the header's name, not by record_name, and the match is exact: "nlow" finds its
// entry, while "narrowed_low" and "NLOW" give nullptr, which the caller must check for. The
// pointer leads into the static table, so it stays valid for the whole run.
const ColumnInfo* column_info(const std::string& name) {
  for (const ColumnInfo& c : kColumns) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

const ColumnInfo* all_columns(std::size_t& count) {
  // The size comes from the array itself, so a new entry is counted without a change here. This
  // works only where kColumns is visible as an array; through the returned pointer sizeof would
  // measure the pointer, which is why the count goes out separately. The entries come in the
  // table's order, while a trace's TSV order comes from its own column list.
  count = sizeof kColumns / sizeof kColumns[0];
  return kColumns;
}

}  // namespace ordpack
