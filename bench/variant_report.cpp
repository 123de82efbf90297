// Prints, for each family of variants, those this processor can run and the
// one the coder chose, so that a run under an emulated processor shows what
// it got.
#include <cstdio>

#include "dispatch.h"

namespace {

template <typename Function>
void report(const char* family, const ordpack::VariantList<Function>& list,
            const ordpack::Variant<Function>& chosen) {
  std::printf("%s variants:", family);
  for (const auto& v : list) {
    if (v.runs_on(ordpack::cpu_features())) std::printf(" %s", v.name);
  }
  std::printf("\n%s chosen: %s\n", family, chosen.name);
}

}  // namespace

int main() {
  report("rebuild", ordpack::rebuild_variants(), ordpack::chosen_rebuild());
  report("block encoder", ordpack::block_encoder_variants(), ordpack::chosen_block_encoder());
  report("running sums", ordpack::running_sums_variants(), ordpack::chosen_running_sums());
  report("target division", ordpack::target_division_variants(), ordpack::chosen_target_division());
  return 0;
}
