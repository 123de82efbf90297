// The processor features the coder's choice of forms depends on beyond what
// __builtin_cpu_supports reports, read once from CPUID. On other
// architectures every answer is false and the portable forms run.
#ifndef ORDPACK_CPU_FEATURES_H
#define ORDPACK_CPU_FEATURES_H

namespace ordpack {

// LZCNT (CPUID 8000_0001h, ECX bit 5), which every AVX2 processor of AMD
// and Intel has. Tested directly: not every compiler's __builtin_cpu_supports
// knows it.
bool cpu_has_lzcnt();

// An AMD Zen core (family 17h or later, including Hygon's): its integer
// divider is quick enough to beat a table in the second-level cache.
bool cpu_is_amd_zen();

}  // namespace ordpack

#endif  // ORDPACK_CPU_FEATURES_H
