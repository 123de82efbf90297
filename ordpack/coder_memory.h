// coder_memory.h: what a coder of the C interface allocates when it is
// created, in KiB (rounded to the nearest), the one place these figures are
// kept. CMake reads them from here into ordpack(3), which states them;
// c_api.cpp holds them against sizeof when it is compiled, so that a change
// of the coders' state that moves them cannot go unnoticed.
#ifndef ORDPACK_CODER_MEMORY_H
#define ORDPACK_CODER_MEMORY_H

#include <cstddef>

namespace ordpack {

constexpr std::size_t ENCODER_KIB = 262;
constexpr std::size_t DECODER_KIB = 140;

}  // namespace ordpack

#endif  // ORDPACK_CODER_MEMORY_H
