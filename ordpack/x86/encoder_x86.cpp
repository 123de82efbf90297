// The encoder's block loop compiled with LZCNT for the settled and
// straddling bits, where the baseline has BSR.
#include "encode_loop.h"
#include "variants_x86.h"

namespace ordpack {

// flatten keeps encode's steps and put_bit inlined into the byte loop, so
// that the encoder's addresses and the rebuild's entry stay in registers.
__attribute__((flatten, target("lzcnt"))) void encode_block_lzcnt(ContextEncoder& encoder,
                                                                  const std::uint8_t* data,
                                                                  std::size_t size) {
  encode_block(encoder, data, size);
}

}  // namespace ordpack
