#!/usr/bin/env bash
# the JavaScript module, its npm package and the explorer page, built with emscripten: the module in Node against the programs and as a library, the package installed offline and its types checked by TypeScript, the page in headless Chromium from file://
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need emcc node npm chromium

# TypeScript for the package's type checks, from npm into a cache folder
# that later runs reuse: the one thing this step fetches.
typescript=${XDG_CACHE_HOME:-$HOME/.cache}/ordpack-ci/typescript-5.9.3
if [ ! -x "$typescript/node_modules/typescript/bin/tsc" ]; then
  mkdir -p "$typescript"
  npm install --prefix "$typescript" --no-audit --no-fund --silent typescript@5.9.3 ||
    fail "could not install TypeScript from npm into $typescript"
fi
export ORDPACK_TYPESCRIPT=$typescript

# A build of its own with the web target asked for by name, so that a
# missing emcc fails here rather than turning the target off.
configure_build build-web -DORDPACK_WEB=ON -DORDPACK_PYTHON=OFF -DORDPACK_BENCH=OFF
cmake --build build-web -j"$JOBS" --target ordpack_web ordpack_npm ordpack ordunpack ordtrace >/dev/null
version=$(sed -n 's/^project(ordpack VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for f in ordpack.js explorer.html "ordpack-$version.tgz"; do
  [ -s "build-web/web/$f" ] || fail "build-web/web/$f was not built"
done
# One file each: the WebAssembly inside, nothing fetched.
! has -E 'ordpack\.wasm|src="ordpack\.js"' "$(cat build-web/web/explorer.html)" ||
  fail "explorer.html refers to a file beside it"
echo "built: $(stat -c '%n %s bytes' build-web/web/ordpack.js build-web/web/explorer.html \
  "build-web/web/ordpack-$version.tgz" | tr '\n' ' ')"
# The explorer's test and the package's type checks must run here, not be skipped.
status=0
results=$(ctest --test-dir build-web -R '^web_' --output-on-failure --no-tests=error 2>&1) || status=$?
echo "$results"
[ "$status" = 0 ] || fail "the web tests failed"
has -E 'web_explorer.*Passed' "$results" || fail "the explorer's test did not pass in Chromium"
has -E 'web_package.*Passed' "$results" || fail "the package's test did not pass with TypeScript"
