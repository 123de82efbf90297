#!/usr/bin/env bash
# CI: the variants and builds this machine cannot run natively.
#
#   .ci/cross_check.sh [NATIVE_BUILD_DIR]
#
# 1. Under qemu-x86_64 as an SSE2-only processor (qemu64) and as an AVX2
#    processor without AVX-512 (Haswell): check which variants the coder
#    chooses, run the differential tests of the variants, and round-trip a
#    sample whose stream must equal the native build's.
# 2. Cross-build the programs for aarch64 (and s390x, big-endian), where only
#    the plain code exists, and check the same under qemu.
# Uses the native Release build that .ci/run made (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}

packages=(qemu-user g++-aarch64-linux-gnu g++-s390x-linux-gnu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text, a run of zeros long enough to halve a row, and bytes of every value.
sample=$work/sample
{
  cat README.md ordpack/*.cpp ordpack/*.h cli/*.cpp man/*.1.in
  head -c 20000 /dev/zero
  cat "$native/bin/ordpack" "$native/bin/ordunpack"
} >"$sample"
"$native/bin/ordpack" "$sample" "$work/native.op" >/dev/null

# round_trip LABEL RUNNER...: packs and unpacks the sample with the programs
# of $bin under the runner; the stream must be the native one.
round_trip() {
  local label=$1
  shift
  "$@" "$bin/ordpack" "$sample" "$work/$label.op" >/dev/null
  cmp "$work/native.op" "$work/$label.op"
  "$@" "$bin/ordunpack" "$work/$label.op" "$work/$label.back" >/dev/null
  cmp "$sample" "$work/$label.back"
  echo "$label: same stream as the native build, round trip complete"
}

# expect_variants CPU REBUILD BLOCK SUMS DIVISION: the variants the coder
# chooses under qemu.
expect_variants() {
  local report
  report=$(qemu-x86_64 -cpu "$1" "$native/bench/variant_report" 2>/dev/null)
  local line
  while IFS= read -r line; do echo "$1: $line"; done <<<"$report"
  echo "$report" | grep -qx "rebuild chosen: $2"
  echo "$report" | grep -qx "block encoder chosen: $3"
  echo "$report" | grep -qx "running sums chosen: $4"
  echo "$report" | grep -qx "target division chosen: $5"
}

echo "== x86-64 variants under qemu"
bin=$native/bin
expect_variants qemu64 sse2 plain sse2 table
expect_variants Haswell avx2-window lzcnt avx2 table
# An AMD Zen model: the divider for the target.
expect_variants EPYC avx2-window lzcnt avx2 divider
for cpu in qemu64 Haswell; do
  qemu-x86_64 -cpu "$cpu" "$native/tests/ordpack_tests" --gtest_filter='Variants.*' \
    --gtest_brief=1 2>/dev/null
  round_trip "x86-64 $cpu" qemu-x86_64 -cpu "$cpu"
done

for arch in aarch64 s390x; do
  echo "== $arch cross build under qemu"
  CXX=$arch-linux-gnu-g++ cmake -S . -B "build-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DORDPACK_TESTS=OFF -DORDPACK_BENCH=OFF >/dev/null
  cmake --build "build-$arch" -j"$(nproc)" --target ordpack ordunpack >/dev/null
  bin=build-$arch/bin
  round_trip "$arch" "qemu-$arch" -L "/usr/$arch-linux-gnu"
done
