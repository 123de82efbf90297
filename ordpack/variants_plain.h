// The portable variant of each family, for the lists in dispatch.cpp: the
// entries every processor runs, which the others are held against. The
// x86-64 ones are declared in x86/variants_x86.h.
#ifndef ORDPACK_VARIANTS_PLAIN_H
#define ORDPACK_VARIANTS_PLAIN_H

#include <cstddef>
#include <cstdint>

#include "dispatch.h"
#include "order1_model.h"

namespace ordpack {

// The rebuild is the model's own rule, rebuild_cumulative_reference
// (order1_model.h).

// The encoder's block loop without LZCNT (context_encoder.cpp).
void encode_block_plain(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size);

// Running sums rebuilt from the row, and their symbol loops (context_decoder.cpp).
extern const RunningSumsForms plain_sums;

}  // namespace ordpack

#endif  // ORDPACK_VARIANTS_PLAIN_H
