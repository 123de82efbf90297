// The ordered variant lists and the selectors over them (dispatch.h).
#include "dispatch.h"

#if defined(__x86_64__) || defined(_M_X64)
#define ORDPACK_X86 1
#include "x86/variants_x86.h"
#endif
// WebAssembly has no run-time feature test: a module built with SIMD
// (emcc -msimd128, as web/ builds it) runs only on engines that have it.
#if defined(__wasm_simd128__)
#define ORDPACK_WASM_SIMD 1
#include "wasm/variants_wasm.h"
#endif

#include "context_decoder.h"
#include "context_encoder.h"
#include "variants_plain.h"

namespace ordpack {

namespace {

bool everywhere(const CpuFeatures&) {
  return true;
}
[[maybe_unused]] bool with_sse2(const CpuFeatures& cpu) {
  return cpu.sse2;
}
[[maybe_unused]] bool with_lzcnt(const CpuFeatures& cpu) {
  return cpu.lzcnt;
}
[[maybe_unused]] bool with_avx2(const CpuFeatures& cpu) {
  return cpu.avx2;
}
[[maybe_unused]] bool with_avx512_at_full_clock(const CpuFeatures& cpu) {
  return cpu.avx512 && cpu.wide_vectors_at_full_clock;
}
bool with_fast_divider(const CpuFeatures& cpu) {
  return cpu.fast_divider;
}

template <typename Function, std::size_t N>
VariantList<Function> list_of(const Variant<Function> (&entries)[N]) {
  return {entries, N};
}

}  // namespace

const CpuFeatures& cpu_features() {
#if ORDPACK_X86
  static const CpuFeatures cpu = read_cpu_features_x86();
#else
  static const CpuFeatures cpu;
#endif
  return cpu;
}

CpuFeatures with_every_policy(CpuFeatures cpu) {
  cpu.fast_divider = true;
  cpu.wide_vectors_at_full_clock = true;
  return cpu;
}

// The AVX-512 window variant first, where the policy says 512-bit work runs
// at full clock (dispatch.h: Zen 4 on; its figures there). Then the AVX2
// window variant: on AMD Zen 3 and Intel Skylake-SP alike it beat the
// shuffle variant, which queues on the one shuffle port some Intel cores
// have, and it is what AVX-512 processors outside the policy run. The
// shuffle variant stays in the list, below it, as the measure it is
// compared with.
VariantList<RebuildFunction> rebuild_variants() {
  static const Variant<RebuildFunction> entries[] = {
#if ORDPACK_X86
    {"avx512-window", with_avx512_at_full_clock, rebuild_avx512_window},
    {"avx2-window", with_avx2, rebuild_avx2_window},
    {"avx2-shuffles", with_avx2, rebuild_avx2_shuffles},
    {"sse2", with_sse2, rebuild_sse2},
#endif
#if ORDPACK_WASM_SIMD
    {"simd128", everywhere, rebuild_simd128},
#endif
    {"plain", everywhere, rebuild_cumulative_reference},
  };
  return list_of(entries);
}

// The same loop body either way; LZCNT only shortens the bit counts.
VariantList<BlockEncoder> block_encoder_variants() {
  static const Variant<BlockEncoder> entries[] = {
#if ORDPACK_X86
    {"lzcnt", with_lzcnt, encode_block_lzcnt},
#endif
    {"plain", everywhere, encode_block_plain},
  };
  return list_of(entries);
}

// The widest the processor runs: AVX2's gain is in half the loads, compares
// and stores, not in a unit one family lacks, and it needs no shuffles.
VariantList<RunningSumsForms> running_sums_variants() {
  static const Variant<RunningSumsForms> entries[] = {
#if ORDPACK_X86
    {"avx2", with_avx2, avx2_sums},
    {"sse2", with_sse2, sse2_sums},
#endif
    {"plain", everywhere, plain_sums},
  };
  return list_of(entries);
}

// The divider only where the policy says it is quick (dispatch.h).
VariantList<TargetDivision> target_division_variants() {
  static const Variant<TargetDivision> entries[] = {
      {"divider", with_fast_divider, TargetDivision::divider},
      {"table", everywhere, TargetDivision::table},
  };
  return list_of(entries);
}

namespace {

// The entry of a family's list that this process uses, chosen on the first
// call. Each family has a function type of its own, so each instance holds
// one family's choice.
template <typename Function>
const Variant<Function>& chosen_from(VariantList<Function> (*variants)()) {
  static const Variant<Function>& chosen = variants().first_fitting(cpu_features());
  return chosen;
}

}  // namespace

const Variant<RebuildFunction>& chosen_rebuild() {
  return chosen_from(rebuild_variants);
}
const Variant<BlockEncoder>& chosen_block_encoder() {
  return chosen_from(block_encoder_variants);
}
const Variant<RunningSumsForms>& chosen_running_sums() {
  return chosen_from(running_sums_variants);
}
const Variant<TargetDivision>& chosen_target_division() {
  return chosen_from(target_division_variants);
}

DecodeLoop chosen_decode_loop() {
  return chosen_running_sums().function.loop[static_cast<int>(chosen_target_division().function)];
}

namespace {

// What rebuild_in_use holds until the choice is made: constant-initialised,
// so a rebuild is served even before static initialisation has run.
bool choose_and_rebuild(CountRow& row, CountRow& cumulative) {
  rebuild_in_use = chosen_rebuild().function;
  return rebuild_in_use(row, cumulative);
}

}  // namespace

RebuildFunction rebuild_in_use = choose_and_rebuild;

namespace {
// The choice is made while the program or library loads, so that threads
// started later only ever read rebuild_in_use.
const bool chosen_at_load = (rebuild_in_use = chosen_rebuild().function, true);
}  // namespace

}  // namespace ordpack
