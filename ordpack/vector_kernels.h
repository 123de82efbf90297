// Interchangeable implementations of the two per-symbol table scans, the
// cumulative-table rebuild and the decoder's symbol search, so that tests
// can hold each one against the plain reference on the same tables.
#ifndef ORDPACK_VECTOR_KERNELS_H
#define ORDPACK_VECTOR_KERNELS_H

#include <cstdint>

#include "order1_model.h"

namespace ordpack {

using RebuildFunction = void (*)(CountRow& row, CountRow& cumulative);

struct RebuildVariant {
  const char* name;
  RebuildFunction function;
};

// Every implementation this build has that the running CPU can execute,
// the plain reference first. rebuild_cumulative uses the last one.
const RebuildVariant* rebuild_variants(int* count);

using SearchFunction = int (*)(const CountRow& cumulative, std::int32_t target);

struct SearchVariant {
  const char* name;
  SearchFunction function;
};

// Likewise for find_symbol (context_decoder.h): the plain search first,
// the one find_symbol uses last.
const SearchVariant* search_variants(int* count);

// The plain symbol search: a branch-free binary search over cumulative.
int find_symbol_reference(const CountRow& cumulative, std::int32_t target);

}  // namespace ordpack

#endif  // ORDPACK_VECTOR_KERNELS_H
