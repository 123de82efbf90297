// The decoder's symbol loop compiled for SSE2 (the x86-64 baseline) and for
// AVX2, each with its running sums inlined.
#include "context_decoder.h"
#include "decode_loop.h"
#include "running_sums_x86.h"
#include "variants_x86.h"

namespace ordpack {

namespace {

template <typename Quotient>
LoopStop loop_sse2(ContextDecoder& d, BitReader& reader, std::uint8_t*& out,
                   std::uint8_t* out_end) {
  return decode_symbols<Sse2Sums, Quotient>(d, reader, out, out_end);
}

// The AVX2 loop also counts the settled and straddling bits with LZCNT,
// which every AVX2 processor has (dispatch.h).
template <typename Quotient>
__attribute__((target("avx2,popcnt,lzcnt"), flatten)) LoopStop loop_avx2(ContextDecoder& d,
                                                                         BitReader& reader,
                                                                         std::uint8_t*& out,
                                                                         std::uint8_t* out_end) {
  return decode_symbols<Avx2Sums, Quotient>(d, reader, out, out_end);
}

__attribute__((target("avx2,popcnt"))) int find_avx2(const RunningSums& sums, std::int32_t target) {
  return Avx2Sums::find(sums, target);
}
__attribute__((target("avx2"))) void add_avx2(RunningSums& sums, int s) {
  Avx2Sums::add(sums, s);
}

}  // namespace

const RunningSumsForms sse2_sums = {
    Sse2Sums::find, Sse2Sums::add, {loop_sse2<TableQuotient>, loop_sse2<DividerQuotient>}};
const RunningSumsForms avx2_sums = {
    find_avx2, add_avx2, {loop_avx2<TableQuotient>, loop_avx2<DividerQuotient>}};

}  // namespace ordpack
