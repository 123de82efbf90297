// The WebAssembly SIMD variants, for the lists in dispatch.cpp. WebAssembly
// has no run-time feature test: a module either is built with SIMD
// (__wasm_simd128__) and then needs an engine that has it, or is not.
#ifndef ORDPACK_WASM_VARIANTS_WASM_H
#define ORDPACK_WASM_VARIANTS_WASM_H

#include "dispatch.h"

namespace ordpack {

// Rebuilds (rebuild_wasm.cpp).
bool rebuild_simd128(CountRow& row, CountRow& cumulative);

}  // namespace ordpack

#endif  // ORDPACK_WASM_VARIANTS_WASM_H
