// Coding a block of input bytes at once, for drivers that read in blocks.
#ifndef ORDPACK_ENCODE_BLOCK_H
#define ORDPACK_ENCODE_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "context_encoder.h"

namespace ordpack {

// encoder.encode(data[i]) for i = 0..size-1, in order. Knowing the coming
// bytes, it fetches the count rows they will make current ahead of need.
void encode_block(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size);

}  // namespace ordpack

#endif  // ORDPACK_ENCODE_BLOCK_H
