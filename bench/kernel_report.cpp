// Prints the rebuild kernels this processor can run and the one the coder
// chose, so that a run under an emulated processor can show which it got.
#include <cstdio>

#include "prefix_sum.h"

int main() {
  int count = 0;
  const ordpack::RebuildVariant* variants = ordpack::rebuild_variants(&count);
  std::printf("available:");
  for (int i = 0; i < count; ++i) std::printf(" %s", variants[i].name);
  std::printf("\nchosen: %s\n", variants[count - 1].name);
  return 0;
}
