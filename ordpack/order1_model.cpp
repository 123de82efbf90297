// Initial counts and the plain rebuild of the cumulative table.
#include "order1_model.h"

#include <cassert>

namespace ordpack {

void init_counts(CountTable& counts) {
  for (int k = 0; k < TABLE_SIZE; ++k) counts[0][k] = 0;
  for (int r = 1; r < TABLE_SIZE; ++r) {
    counts[r][0] = 0;
    // A count of one gives each symbol a non-empty interval, cumulative[s] to cumulative[s + 1],
    // before it is first seen.
    for (int k = 1; k < TABLE_SIZE; ++k) counts[r][k] = 1;
  }
}

void init_cumulative(const CountRow& row, CountRow& cumulative) {
  cumulative[0] = 0;
  // For a fresh row this makes cumulative[k] equal k, up to 257.
  for (int k = 1; k < TABLE_SIZE; ++k) cumulative[k] = cumulative[k - 1] + row[k];
}

bool rebuild_cumulative_reference(CountRow& row, CountRow& cumulative) {
  const bool halved = rebuild_with_halving(row, cumulative, init_cumulative);
  // A total of 16383 leaves the halving loop; 16384 goes round again.
  assert(cumulative[TABLE_SIZE - 1] < HALVING_LIMIT);
  return halved;
}

}  // namespace ordpack
