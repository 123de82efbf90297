#!/usr/bin/env bash
# the C interface's tests, coders in many threads at once, under ThreadSanitizer
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"

configure_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORDPACK_TSAN=ON -DORDPACK_BENCH=OFF
cmake --build build-tsan -j"$JOBS" --target ordpack_tests >/dev/null
build-tsan/tests/ordpack_tests --gtest_filter='CApi.*' --gtest_brief=1
