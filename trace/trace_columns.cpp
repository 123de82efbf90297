// The table of both traces' columns, as the comparison reads and explains
// them. The writers' layouts (coder_trace.cpp, decoder_trace.cpp) and the
// column lists of docs/trace-format.md are held to it by the tests.
#include "trace_columns.h"

#include "explanations.h"

namespace ordpack {

namespace {

// Wider than any trace's position can be, and exact in a double.
constexpr long long kPositions = (1ll << 53) - 1;
// A row's total reaches 16384 at most before it is halved; counts and
// running sums stay within it.
constexpr long long kTotal = 16384;

const ColumnInfo kColumns[] = {
    {"pos", "position", Notation::number, 0, kPositions, "symbols", formula_pos},
    {"ctx", "context", Notation::symbol, 0, 255, "symbol", formula_ctx},
    {"sym", "symbol", Notation::symbol, 0, 256, "symbol", formula_sym},
    {"count", "count", Notation::number, 1, kTotal, "counts", formula_count},
    {"total", "total", Notation::number, 257, kTotal, "counts", formula_total},
    {"cost", "cost", Notation::cost, 0, 0, "bits", formula_cost},
    {"low", "low", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low},
    {"high", "high", Notation::hex4, 0, 0xFFFF, "16-bit", formula_high},
    {"nlow", "narrowed_low", Notation::hex4, 0, 0xFFFF, "16-bit", formula_nlow},
    {"nhigh", "narrowed_high", Notation::hex4, 0, 0xFFFF, "16-bit", formula_nhigh},
    {"owed", "owed", Notation::number, 0, kPositions, "bits", formula_owed},
    {"halved", "halved", Notation::flag, 0, 1, "mark", formula_halved},
    {"bits", "bits", Notation::bits, 0, 0, "bits", formula_bits},
    {"cum_low", "cum_low", Notation::number, 0, kTotal - 1, "counts", formula_cum_low},
    {"cum_high", "cum_high", Notation::number, 1, kTotal, "counts", formula_cum_high},
    {"range", "range", Notation::number, 16386, 65536, "code values", formula_range},
    // Both ends of the renormalised interval come from one working.
    {"low_after", "low_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low_after},
    {"high_after", "high_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low_after},
    {"paid", "paid", Notation::number, 0, kPositions, "bits", formula_paid},
    // The decoder's own.
    {"code", "code", Notation::hex4, 0, 0xFFFF, "16-bit", formula_code},
    {"target", "target", Notation::number, 0, kTotal - 1, "counts", formula_target},
    {"code_after", "code_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_code_after},
    {"read", "read", Notation::bits, 0, 0, "bits", formula_read},
};

}  // namespace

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
  return "";
}

const ColumnInfo* column_info(const std::string& name) {
  for (const ColumnInfo& c : kColumns) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

const ColumnInfo* all_columns(std::size_t& count) {
  count = sizeof kColumns / sizeof kColumns[0];
  return kColumns;
}

}  // namespace ordpack
