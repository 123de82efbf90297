# shellcheck shell=bash
# Helpers shared by the CI steps (.ci/steps/*.sh), which source this file.
# Sourcing it moves to the repository's root and stops at the first failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Parallel jobs for builds and tests: every processor unless JOBS says less.
JOBS=${JOBS:-$(nproc)}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# has OPTIONS PATTERN TEXT: grep on text gathered first, since grep -q at the
# end of a pipe can stop the writer with SIGPIPE, which pipefail reports.
has() {
  local text=${*: -1}
  grep -q "${@:1:$#-1}" <<<"$text"
}

# Installed, or installed with its triggers still to run (as another
# package installation can leave them), is installed.
is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE '^install ok (installed|triggers-)'
}

# The Debian packages CI needs: .ci/packages without its comments.
ci_packages() {
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' .ci/packages
}

# need COMMAND...: each command is on PATH, or the step cannot run.
need() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null || fail "$c is not installed: run '.ci/run deps' as root first"
  done
}

# configure_build DIR CMAKE_ARGS...: every CI build treats warnings as errors.
configure_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DORDPACK_WERROR=ON "$@" >/dev/null
}

# native_build: the Release build in build/ that the check step makes and
# the cross step reads; made here when that step runs alone.
native_build() {
  configure_build build
  cmake --build build -j"$JOBS" >/dev/null
}

# release_build DIR [CMAKE_ARGS...]: the programs and the library alone, as
# installed (no tests, benchmarks, Python module or web module).
release_build() {
  configure_build "$1" -DCMAKE_BUILD_TYPE=Release -DORDPACK_TESTS=OFF -DORDPACK_BENCH=OFF \
    -DORDPACK_PYTHON=OFF -DORDPACK_WEB=OFF "${@:2}"
  cmake --build "$1" -j"$JOBS" >/dev/null
}

# The version of project() in CMakeLists.txt, and its major number.
version=$(sed -n 's/^project(ordpack VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
major=${version%%.*}

# make_sample FILE BUILD: text, a run of zeros long enough to halve a row,
# and bytes of every value (the programs of BUILD).
make_sample() {
  {
    cat README.md ordpack/*.cpp ordpack/*.h cli/*.cpp man/*.1.in
    head -c 20000 /dev/zero
    cat "$2/bin/ordpack" "$2/bin/ordunpack"
  } >"$1"
}

# make_streams WORK BUILD: in WORK, the sample and an empty file with the
# streams BUILD's ordpack writes for them (sample.op, empty.op), and damaged
# streams: cut at the last byte and in the middle, and with a byte after its
# end. Sets sample and empty to the two files.
make_streams() {
  local work=$1 build=$2
  sample=$work/sample
  empty=$work/empty
  make_sample "$sample" "$build"
  : >"$empty"
  "$build/bin/ordpack" "$sample" "$work/sample.op" >/dev/null
  "$build/bin/ordpack" "$empty" "$work/empty.op" >/dev/null
  head -c -1 "$work/sample.op" >"$work/cut_last.op"
  head -c 1000 "$work/sample.op" >"$work/cut_middle.op"
  {
    cat "$work/sample.op"
    printf '\0'
  } >"$work/trailing.op"
}

# check_example WORK LABEL COMMAND...: the example program run by COMMAND
# codes the streams of make_streams WORK as bin/ordpack does, restores
# them, and refuses the damaged ones.
check_example() {
  local work=$1 label=$2 out=$1/$2
  shift 2
  "$@" c "$sample" "$out.op"
  cmp "$work/sample.op" "$out.op"
  "$@" d "$out.op" "$out.back"
  cmp "$sample" "$out.back"
  "$@" c "$empty" "$out.empty.op"
  cmp "$work/empty.op" "$out.empty.op"
  "$@" d "$out.empty.op" "$out.empty.back"
  cmp "$empty" "$out.empty.back"
  local bad expect src
  for bad in cut_last cut_middle trailing empty; do
    case $bad in
      trailing) expect="bytes after the end of the stream" ;;
      *) expect="truncated stream" ;;
    esac
    src=$work/$bad.op
    [ "$bad" = empty ] && src=$empty
    if "$@" d "$src" "$out.refused" 2>"$out.err"; then
      fail "$label: accepted $bad"
    fi
    grep -q "$expect" "$out.err" || fail "$label: $bad: expected '$expect', got '$(cat "$out.err")'"
    [ ! -e "$out.refused" ] || fail "$label: left the output of $bad behind"
  done
  has -F "(ordpack library $version)" "$("$@" 2>&1 || true)" ||
    fail "$label: ordpack_version_string() is not $version"
  echo "$label: same streams as bin/ordpack, round trips exact, damaged streams refused"
}

# The files an install holds, relative to its prefix.
expected_files() {
  printf '%s\n' bin/ordpack bin/ordunpack bin/ordtrace bin/checkreg include/ordpack.h \
    "lib/libordpack.so.$version" "lib/libordpack.so.$major" lib/libordpack.so lib/libordpack.a \
    lib/cmake/ordpack/ordpackConfig.cmake lib/cmake/ordpack/ordpackConfigVersion.cmake \
    lib/cmake/ordpack/ordpackTargets.cmake lib/cmake/ordpack/ordpackTargets-release.cmake \
    lib/pkgconfig/ordpack.pc share/man/man1/ordpack.1.gz share/man/man1/ordunpack.1.gz \
    share/man/man1/ordtrace.1.gz share/man/man1/checkreg.1.gz share/man/man3/ordpack.3.gz \
    share/doc/ordpack/copyright share/doc/ordpack/changelog.gz share/doc/ordpack/README.md \
    share/doc/ordpack/format.md share/doc/ordpack/files-and-failures.md share/doc/ordpack/performance.md \
    share/doc/ordpack/examples/ordpack_file.c share/doc/ordpack/examples/CMakeLists.txt \
    share/doc/ordpack/examples/Makefile | sort
}
