// The adaptive order-1 model that the encoder and the decoder both run.
//
// These are the only definitions of the model's rules: the initial counts,
// the update after every coded symbol, and the rebuild of the cumulative table
// with its halving. Encoder and decoder stay in step only because both call
// exactly these functions in the same order.
#ifndef ORDPACK_ORDER1_MODEL_H
#define ORDPACK_ORDER1_MODEL_H

#include <cstdint>

namespace ordpack {

// Symbols 0..255 are byte values; 256 ends the stream and is coded once.
inline constexpr int END_OF_STREAM = 256;

// One row per context plus the unused row 0; one column per symbol plus the
// always-zero column 0, so that symbol s owns column s + 1.
inline constexpr int TABLE_SIZE = 258;

// A row is halved once its total reaches this. Keeping totals at or below
// 0x3FFF is what lets range * cumulative count (range <= 2^16) fit in a
// signed 32-bit product: 2^16 * (2^14 - 1) < 2^30.
inline constexpr std::int32_t HALVING_LIMIT = 16384;

using CountRow = std::int32_t[TABLE_SIZE];
using CountTable = CountRow[TABLE_SIZE];

// Rows 1..257 start with every symbol counted once (total 257); row 0 is
// zeroed and never read. Row 257 is the context after END_OF_STREAM: nothing
// is ever coded in it, but the update after END_OF_STREAM still rebuilds the
// cumulative table from it. Giving it ordinary initial counts keeps that last
// rebuild from reading unset memory, and since its total is 257 the rebuild
// never halves it; the table it produces is never used for coding.
void init_counts(CountTable& counts);
// Row r of that table.
void init_row(CountRow& row, int r);

// The table for a fresh model's first context, built without the halving
// test: a fresh row's total of 257 could never trigger it.
void init_cumulative(const CountRow& row, CountRow& cumulative);

// Every variant returns whether it halved the row, which observers report.
using RebuildFunction = bool (*)(CountRow& row, CountRow& cumulative);

// The variant of rebuild_cumulative that the processor runs, chosen once
// per process (dispatch.h). Until the choice is made it points to a
// function that makes it, stores it here and runs it, so a call made before
// static initialisation is over is still served. A direct load and call per
// symbol, with no guard to test.
extern RebuildFunction rebuild_in_use;

// Rebuilds cumulative from row (cumulative[k] = sum of row[1..k]) and halves
// row, rounding up, while the total is HALVING_LIMIT or more. Column 257 is
// never halved: END_OF_STREAM is counted only once, after the last use.
// Returns whether the row was halved.
inline bool rebuild_cumulative(CountRow& row, CountRow& cumulative) {
  return rebuild_in_use(row, cumulative);
}

// The plain, one-addition-per-count rebuild. It is the reference the other
// variants are checked against, and what processors without them run.
bool rebuild_cumulative_reference(CountRow& row, CountRow& cumulative);

// Whether a row with this total must be halved before it is used.
inline bool needs_halving(std::int32_t total) {
  return (total & 0x3FFF) != total;
}

// The halving rule around any way of summing a row: rebuild,
// and while the total is HALVING_LIMIT or more, halve columns 0..256
// rounding up (column 0 stays 0, END_OF_STREAM's column is left alone) and
// rebuild again. A row gains at most one count between two rebuilds, so one
// pass always suffices; the loop keeps the rule true even if that changed.
// Returns whether the row was halved.
template <typename SumRow>
inline bool rebuild_with_halving(CountRow& row, CountRow& cumulative, SumRow sum_row) {
  sum_row(row, cumulative);
  bool halved = false;
  while (needs_halving(cumulative[TABLE_SIZE - 1])) {
    for (int k = 0; k < TABLE_SIZE - 1; ++k) row[k] = (row[k] + 1) / 2;
    sum_row(row, cumulative);
    halved = true;
  }
  return halved;
}

// The context that follows symbol s: its row.
inline std::int32_t context_after(int s) {
  return s + 1;
}

// The first half of the update after symbol s was coded in context: count
// s there and make s the new context. Returns the context s was coded in.
// A decoder that keeps every context's running sums instead of its counts
// counts s in those sums itself and moves to context_after(s), and halves
// through rebuild_cumulative.
inline std::int32_t count_symbol(CountTable& counts, std::int32_t& context, int s) {
  const std::int32_t coded_in = context;
  counts[coded_in][s + 1] += 1;
  context = context_after(s);
  return coded_in;
}

// The update after symbol s was coded in context: count s in that context,
// make s the new context and rebuild the cumulative table for it. Returns
// whether the new context's row was halved.
inline bool update_model(CountTable& counts, CountRow& cumulative, std::int32_t& context, int s) {
  count_symbol(counts, context, s);
  return rebuild_cumulative(counts[context], cumulative);
}

}  // namespace ordpack

#endif  // ORDPACK_ORDER1_MODEL_H
