// Prints the forms of the encoder's rebuild and of the decoder's running
// sums that this processor can run, and the one of each the coder chose, so
// that a run under an emulated processor shows which it got.
#include <cstdio>

#include "context_decoder.h"
#include "context_encoder.h"
#include "prefix_sum.h"

int main() {
  int count = 0;
  const ordpack::RebuildVariant* rebuilds = ordpack::rebuild_variants(&count);
  std::printf("rebuild available:");
  for (int i = 0; i < count; ++i) std::printf(" %s", rebuilds[i].name);
  std::printf("\nrebuild chosen: %s\n", rebuilds[count - 1].name);
  std::printf("encoder block loop: %s\n", ordpack::encode_bytes_form());

  const ordpack::RunningSumsVariant* sums = ordpack::running_sums_variants(&count);
  std::printf("decoder sums available:");
  for (int i = 0; i < count; ++i) std::printf(" %s", sums[i].name);
  std::printf("\ndecoder sums chosen: %s\n", sums[count - 1].name);
  std::printf("decoder target division: %s\n",
              ordpack::target_division_name(ordpack::chosen_target_division()));
  return 0;
}
