// Interchangeable implementations of the cumulative-table rebuild, so tests
// can hold each one against the plain reference on the same rows.
#ifndef ORDPACK_PREFIX_SUM_H
#define ORDPACK_PREFIX_SUM_H

#include "order1_model.h"

namespace ordpack {

struct RebuildVariant {
  const char* name;
  RebuildFunction function;
};

// Every implementation this build has that the running CPU can execute,
// the plain reference first. rebuild_cumulative uses the last one.
const RebuildVariant* rebuild_variants(int* count);

}  // namespace ordpack

#endif  // ORDPACK_PREFIX_SUM_H
