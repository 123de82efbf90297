// The x86-64 variants of each family, for the lists in dispatch.cpp.
#ifndef ORDPACK_X86_VARIANTS_X86_H
#define ORDPACK_X86_VARIANTS_X86_H

#include <cstddef>
#include <cstdint>

#include "dispatch.h"

namespace ordpack {

// Reads the processor's features through CPUID.
CpuFeatures read_cpu_features_x86();

// Rebuilds (rebuild_x86.cpp).
bool rebuild_sse2(CountRow& row, CountRow& cumulative);
bool rebuild_avx2_shuffles(CountRow& row, CountRow& cumulative);
bool rebuild_avx2_window(CountRow& row, CountRow& cumulative);
bool rebuild_avx512_window(CountRow& row, CountRow& cumulative);

// The encoder's block loop with LZCNT (encoder_x86.cpp).
void encode_block_lzcnt(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size);

// Running sums and their symbol loops (decoder_x86.cpp).
extern const RunningSumsForms sse2_sums;
extern const RunningSumsForms avx2_sums;

}  // namespace ordpack

#endif  // ORDPACK_X86_VARIANTS_X86_H
