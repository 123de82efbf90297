#!/usr/bin/env bash
# every test in a Debug build (assertions on) under AddressSanitizer and UndefinedBehaviorSanitizer
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"

configure_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DORDPACK_SANITIZE=ON -DORDPACK_BENCH=OFF
cmake --build build-sanitize -j"$JOBS" >/dev/null
ctest --test-dir build-sanitize --output-on-failure -j"$JOBS"
