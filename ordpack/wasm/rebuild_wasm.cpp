// The rebuild of the cumulative table in WebAssembly's 128-bit SIMD, for
// builds that enable it (emcc -msimd128; every engine that runs the module
// has it). The same scheme as the x86 SSE2 rebuild: each vector of four
// counts gets its own running sums, and only the carry of the vectors
// before it forms a chain, one addition per vector instead of one per
// count. Counts and totals stay below 2^15, so no lane can overflow.
#include <wasm_simd128.h>

#include "variants_wasm.h"

namespace ordpack {

namespace {

void sum_row_simd128(const CountRow& row, CountRow& cumulative) {
  // cumulative[1..256] in 64 vectors, then cumulative[257] alone.
  const v128_t zero = wasm_i32x4_splat(0);
  v128_t carry = zero;
  cumulative[0] = 0;
  for (int k = 1; k + 4 <= TABLE_SIZE - 1; k += 4) {
    v128_t v = wasm_v128_load(&row[k]);
    // Lanes shifted up by one and by two, zeros coming in.
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(zero, v, 0, 4, 5, 6));
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(zero, v, 0, 1, 4, 5));
    const v128_t total = wasm_i32x4_shuffle(v, v, 3, 3, 3, 3);
    wasm_v128_store(&cumulative[k], wasm_i32x4_add(v, carry));
    carry = wasm_i32x4_add(carry, total);
  }
  cumulative[TABLE_SIZE - 1] = cumulative[TABLE_SIZE - 2] + row[TABLE_SIZE - 1];
}

}  // namespace

bool rebuild_simd128(CountRow& row, CountRow& cumulative) {
  return rebuild_with_halving(row, cumulative, sum_row_simd128);
}

}  // namespace ordpack
