// Initial counts and the plain rebuild of the cumulative table.
#include "order1_model.h"

#include <cassert>

namespace ordpack {

void init_counts(CountTable& counts) {
  for (int r = 0; r < TABLE_SIZE; ++r) init_row(counts[r], r);
}

void init_row(CountRow& row, int r) {
  row[0] = 0;
  for (int k = 1; k < TABLE_SIZE; ++k) row[k] = r == 0 ? 0 : 1;
}

void init_cumulative(const CountRow& row, CountRow& cumulative) {
  cumulative[0] = 0;
  // A fresh row other than row 0 gives cumulative[k] = k, ending at 257, so each symbol starts
  // with an equal share.
  for (int k = 1; k < TABLE_SIZE; ++k) cumulative[k] = cumulative[k - 1] + row[k];
}

bool rebuild_cumulative_reference(CountRow& row, CountRow& cumulative) {
  // init_cumulative is the summing step here: it runs once, then again after each halving, so
  // cumulative matches the row on return.
  const bool halved = rebuild_with_halving(row, cumulative, init_cumulative);
  assert(cumulative[TABLE_SIZE - 1] < HALVING_LIMIT);
  return halved;
}

}  // namespace ordpack
