#!/usr/bin/env bash
# each libFuzzer target, built with clang, for 8,000 runs from its kept corpus
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need clang++

CXX=clang++ configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDPACK_FUZZ=ON \
  -DORDPACK_TESTS=OFF -DORDPACK_BENCH=OFF
cmake --build build-fuzz -j"$JOBS" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$f" _fuzzer)
  # New inputs go to a scratch folder; the kept corpus is only read.
  mkdir "$work/$name"
  "$f" -runs=8000 -max_len=4096 -seed=1 "$work/$name" "fuzz/corpus/$name"
done
