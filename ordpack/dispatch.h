// The one place that decides which variant of each operation this process
// runs: the processor's features and the policies read off them, each with
// its reason, and one ordered list per family of variants.
//
// A family is an operation with interchangeable variants that give the same
// result to the bit: the rebuild of the cumulative table, the encoder's
// block loop, the decoder's running sums (with its symbol loop) and the
// division of the decoder's symbol target. Each list is in order of
// preference and ends with a variant that runs everywhere; the selector
// takes the first entry whose requirement the processor meets. So adding a
// variant is one line in its list, and supporting a new processor is one
// policy here. Tests walk every entry the processor can run and hold it
// against the plain one.
#ifndef ORDPACK_DISPATCH_H
#define ORDPACK_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "order1_model.h"
#include "running_sums.h"

namespace ordpack {

class ContextEncoder;
struct ContextDecoder;
struct BitReader;

// What the processor offers, read once from CPUID (all false elsewhere).
struct CpuFeatures {
  // SSE2: the baseline of every x86-64 processor, so true on all of them.
  bool sse2 = false;
  // LZCNT counts the settled and straddling bits, two steps on the path
  // from one symbol to the next, in 1 cycle where the baseline's BSR takes
  // 4 on AMD Zen 3 (both 3 on Intel, where it costs nothing). Read from
  // CPUID 8000_0001h ECX bit 5: not every compiler's
  // __builtin_cpu_supports knows it.
  bool lzcnt = false;
  // AVX2 together with POPCNT: sixteen 16-bit or eight 32-bit lanes per
  // instruction, which halves the loads, compares and stores of the rebuild
  // and the running sums. Every AVX2 processor of AMD and Intel also has
  // LZCNT; the AVX2 decoder loop is compiled with all three.
  bool avx2 = false;
  // AVX-512 F, BW and VL, with the operating system saving the registers:
  // sixteen 32-bit lanes, and valignd, which joins two vectors at any lane.
  bool avx512 = false;
  // A policy, not a feature: 512-bit instructions run at the core's full
  // clock. Where they lower it, a rebuild's gain is lost to the code around
  // it. AMD's cores from family 19h (Zen 4) on run them without a penalty;
  // on Zen 5 the AVX-512 rebuild takes 12.1 ns against avx2-window's 22.8,
  // and the whole of ordpack 0.70 of its time on text. Intel's cores are
  // left out until measured there: on Skylake-SP any 512-bit instruction
  // lowered the clock from about 2.4 to 1.8 GHz, which cost more than the
  // wider rebuild saved.
  bool wide_vectors_at_full_clock = false;
  // A policy, not a feature: the integer divider is quick enough that the
  // decoder's target is better estimated from the narrowed width's
  // reciprocal, divided while the renormalisation runs, than divided
  // exactly through a reciprocal table of 196 KB once the range is known,
  // a load from the second-level cache on the path from one symbol to the
  // next. No flag says how quick a divider is; AMD's Zen cores (family 17h
  // on, Hygon's included) are where it wins: on Zen 5, 13.8 ns a symbol
  // against 16.4 on text (variant_bench). Elsewhere the table stays: on
  // Intel's Skylake-SP a 32-bit division takes about 26 cycles, longer than
  // the renormalisation it runs beside (not measured there since).
  bool fast_divider = false;
};

// The features of the processor this process runs on, read once.
const CpuFeatures& cpu_features();
// The same with every policy granted: what the processor can run at all,
// quick or not, which the tests and the benchmarks walk.
CpuFeatures with_every_policy(CpuFeatures cpu);

// One entry of a family: its name (as variant_report and test messages show
// it), what it needs, and its function.
template <typename Function>
struct Variant {
  const char* name;
  bool (*runs_on)(const CpuFeatures&);
  Function function;
};

// A family's entries in order of preference. The last one runs everywhere.
template <typename Function>
struct VariantList {
  const Variant<Function>* entries;
  std::size_t size;
  const Variant<Function>* begin() const { return entries; }
  const Variant<Function>* end() const { return entries + size; }
  // The first entry that runs on cpu: the one a process with it uses.
  const Variant<Function>& first_fitting(const CpuFeatures& cpu) const {
    for (const Variant<Function>& v : *this) {
      if (v.runs_on(cpu)) return v;
    }
    return entries[size - 1];
  }
};

// The rebuild: cumulative table from a row, halving while needed.
VariantList<RebuildFunction> rebuild_variants();

// The encoder's block loop behind encode_bytes.
using BlockEncoder = void (*)(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size);
VariantList<BlockEncoder> block_encoder_variants();

// What the decoder's symbol loop reports when it stops.
enum class LoopStop { end_of_stream, need_input, need_output };
// The decoder's symbol loop: decodes symbols into [out, out_end) until
// END_OF_STREAM, the input in reader runs short or out is full.
using DecodeLoop = LoopStop (*)(ContextDecoder& decoder, BitReader& reader, std::uint8_t*& out,
                                std::uint8_t* out_end);

// How the decoder reaches the symbol target's quotient by the range: by
// the exact reciprocal table of interval.h once the range is known, or by
// the processor's divider, which forms the narrowed width's reciprocal
// beside the renormalisation for an estimate that the loop corrects. Same
// symbol.
enum class TargetDivision { table = 0, divider = 1 };
VariantList<TargetDivision> target_division_variants();

// The decoder's running sums: the search for a target's symbol, the
// update after one more symbol, and the symbol loop built on both, one
// instance per target division.
struct RunningSumsForms {
  int (*find)(const RunningSums& sums, std::int32_t target);
  void (*add)(RunningSums& sums, int s);
  DecodeLoop loop[2];  // indexed by TargetDivision
};
VariantList<RunningSumsForms> running_sums_variants();

// What this process runs, chosen once from the lists above.
const Variant<RebuildFunction>& chosen_rebuild();
const Variant<BlockEncoder>& chosen_block_encoder();
const Variant<RunningSumsForms>& chosen_running_sums();
const Variant<TargetDivision>& chosen_target_division();
// The decoder's symbol loop for the chosen running sums and division.
DecodeLoop chosen_decode_loop();

}  // namespace ordpack

#endif  // ORDPACK_DISPATCH_H
