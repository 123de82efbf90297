// The x86-64 processor features, from CPUID (their reasons are in
// dispatch.h).
#include <cpuid.h>

#include "variants_x86.h"

namespace ordpack {

namespace {

bool has_lzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

// The family of an AMD or Hygon processor (Zen is 17h on), 0 for any other
// vendor's.
unsigned amd_family() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return 0;
  // "AuthenticAMD" and "HygonGenuine", by their first four letters in ebx.
  const bool amd = ebx == 0x68747541u || ebx == 0x6F677948u;
  if (!amd || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  unsigned family = (eax >> 8) & 0xF;
  if (family == 0xF) family += (eax >> 20) & 0xFF;
  return family;
}

}  // namespace

CpuFeatures read_cpu_features_x86() {
  __builtin_cpu_init();
  CpuFeatures cpu;
  cpu.sse2 = true;
  cpu.lzcnt = has_lzcnt();
  cpu.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && cpu.lzcnt;
  // __builtin_cpu_supports reports AVX-512 only where the operating system
  // saves its registers too.
  cpu.avx512 = cpu.avx2 && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  const unsigned family = amd_family();
  cpu.fast_divider = family >= 0x17;
  cpu.wide_vectors_at_full_clock = family >= 0x19;
  return cpu;
}

}  // namespace ordpack
