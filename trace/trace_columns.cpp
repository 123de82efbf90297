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
    {"pos", Notation::number, 0, kPositions, "symbols", formula_pos},
    {"ctx", Notation::symbol, 0, 255, "symbol", formula_ctx},
    {"sym", Notation::symbol, 0, 256, "symbol", formula_sym},
    {"count", Notation::number, 1, kTotal, "counts", formula_count},
    {"total", Notation::number, 257, kTotal, "counts", formula_total},
    {"cost", Notation::cost, 0, 0, "bits", formula_cost},
    {"low", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low},
    {"high", Notation::hex4, 0, 0xFFFF, "16-bit", formula_high},
    {"nlow", Notation::hex4, 0, 0xFFFF, "16-bit", formula_nlow},
    {"nhigh", Notation::hex4, 0, 0xFFFF, "16-bit", formula_nhigh},
    {"owed", Notation::number, 0, kPositions, "bits", formula_owed},
    {"halved", Notation::flag, 0, 1, "mark", formula_halved},
    {"bits", Notation::bits, 0, 0, "bits", formula_bits},
    {"cum_low", Notation::number, 0, kTotal - 1, "counts", formula_cum_low},
    {"cum_high", Notation::number, 1, kTotal, "counts", formula_cum_high},
    {"range", Notation::number, 16386, 65536, "code values", formula_range},
    // Both ends of the renormalised interval come from one working.
    {"low_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low_after},
    {"high_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_low_after},
    {"paid", Notation::number, 0, kPositions, "bits", formula_paid},
    // The decoder's own.
    {"code", Notation::hex4, 0, 0xFFFF, "16-bit", formula_code},
    {"target", Notation::number, 0, kTotal - 1, "counts", formula_target},
    {"code_after", Notation::hex4, 0, 0xFFFF, "16-bit", formula_code_after},
    {"read", Notation::bits, 0, 0, "bits", formula_read},
};

}  // namespace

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
