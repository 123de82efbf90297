#!/usr/bin/env bash
# the JavaScript module and the explorer page, built with emscripten: the module in Node against the programs, the page in headless Chromium from file://
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need emcc node chromium

# A build of its own with the web target asked for by name, so that a
# missing emcc fails here rather than turning the target off.
configure_build build-web -DORDPACK_WEB=ON -DORDPACK_PYTHON=OFF -DORDPACK_BENCH=OFF
cmake --build build-web -j"$JOBS" --target ordpack_web ordpack ordunpack ordtrace >/dev/null
for f in ordpack.js explorer.html; do
  [ -s "build-web/web/$f" ] || fail "build-web/web/$f was not built"
done
# One file each: the WebAssembly inside, nothing fetched.
! has -E 'ordpack\.wasm|src="ordpack\.js"' "$(cat build-web/web/explorer.html)" ||
  fail "explorer.html refers to a file beside it"
echo "built: $(stat -c '%n %s bytes' build-web/web/ordpack.js build-web/web/explorer.html | tr '\n' ' ')"
# The explorer's test must run here, not be skipped.
status=0
results=$(ctest --test-dir build-web -R '^web_' --output-on-failure --no-tests=error 2>&1) || status=$?
echo "$results"
[ "$status" = 0 ] || fail "the web tests failed"
has -E 'web_explorer.*Passed' "$results" || fail "the explorer's test did not pass in Chromium"
