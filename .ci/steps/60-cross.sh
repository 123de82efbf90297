#!/usr/bin/env bash
# under qemu: the variant each x86-64 processor kind chooses, their tests, and aarch64 and s390x builds
#
# 1. Under qemu-x86_64 as an SSE2-only processor (qemu64), as an AVX2
#    processor without AVX-512 (Haswell), as a Zen model (EPYC) and as a
#    family 19h model without AVX-512 (EPYC-Milan, Zen 3): which variants
#    the coder chooses; for the first two, the variants' tests and a round
#    trip of a sample whose stream must equal the native build's. qemu's
#    TCG runs no AVX-512 (its Icelake-Server and max models drop it), so the
#    AVX-512 rebuild is held by the variant tests natively, wherever the
#    processor has it; EPYC-Milan shows that the family alone does not
#    choose it.
# 2. Cross builds of the programs for aarch64 and s390x (big-endian), where
#    only the plain code exists, with the same round trip under qemu.
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need qemu-x86_64 qemu-aarch64 qemu-s390x aarch64-linux-gnu-g++ s390x-linux-gnu-g++

native=build
native_build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=$work/sample
make_sample "$sample" "$native"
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
  local report line
  report=$(qemu-x86_64 -cpu "$1" "$native/bench/variant_report" 2>/dev/null)
  while IFS= read -r line; do echo "$1: $line"; done <<<"$report"
  has -x "rebuild chosen: $2" "$report" || fail "$1: rebuild is not $2"
  has -x "block encoder chosen: $3" "$report" || fail "$1: block encoder is not $3"
  has -x "running sums chosen: $4" "$report" || fail "$1: running sums are not $4"
  has -x "target division chosen: $5" "$report" || fail "$1: target division is not $5"
}

echo "== x86-64 variants under qemu"
bin=$native/bin
expect_variants qemu64 sse2 plain sse2 table
expect_variants Haswell avx2-window lzcnt avx2 table
expect_variants EPYC avx2-window lzcnt avx2 divider
expect_variants EPYC-Milan avx2-window lzcnt avx2 divider
for cpu in qemu64 Haswell; do
  qemu-x86_64 -cpu "$cpu" "$native/tests/ordpack_tests" --gtest_filter='Variants.*' \
    --gtest_brief=1 2>/dev/null
  round_trip "x86-64 $cpu" qemu-x86_64 -cpu "$cpu"
done

for arch in aarch64 s390x; do
  echo "== $arch cross build under qemu"
  CXX=$arch-linux-gnu-g++ configure_build "build-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DORDPACK_TESTS=OFF -DORDPACK_BENCH=OFF
  cmake --build "build-$arch" -j"$JOBS" --target ordpack ordunpack >/dev/null
  bin=build-$arch/bin
  round_trip "$arch" "qemu-$arch" -L "/usr/$arch-linux-gnu"
done
