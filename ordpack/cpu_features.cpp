// CPUID queries behind cpu_features.h.
#include "cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#define ORDPACK_CPUID 1
#endif

namespace ordpack {

bool cpu_has_lzcnt() {
#if ORDPACK_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 when the processor lacks the leaf, so ecx is tested only after it has
  // been filled.
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
#else
  return false;
#endif
}

bool cpu_is_amd_zen() {
#if ORDPACK_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
  // "AuthenticAMD" and "HygonGenuine", by their first four letters in ebx.
  const bool amd = ebx == 0x68747541u || ebx == 0x6F677948u;
  // Leaf 1 overwrites ebx, so the vendor must be settled before this call.
  if (!amd || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  unsigned family = (eax >> 8) & 0xF;
  // The four-bit field stops at 15, and only then does the extended family add to it: 0xF + 0x8 =
  // 0x17.
  if (family == 0xF) family += (eax >> 20) & 0xFF;
  return family >= 0x17;
#else
  return false;
#endif
}

}  // namespace ordpack
