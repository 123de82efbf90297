#!/usr/bin/env bash
# CI: the library as other programs use it, installed and packaged.
#
#   .ci/install_check.sh [BUILD_DIR]
#
# From a fresh Release build in BUILD_DIR (default build-install):
# 1. The shared library exports exactly the functions ordpack.h declares,
#    each under the version node ORDPACK_1, under its SONAME.
# 2. cmake --install to a temporary prefix installs exactly the expected
#    files; the programs run from there; the version is the one in
#    project() everywhere; the man pages are clean and ordpack(3) shows the
#    example as it is.
# 3. The example, copied out of the source tree, is built against that
#    prefix with find_package (CMAKE_PREFIX_PATH) and with pkg-config
#    (PKG_CONFIG_PATH), each with the shared and the static library, and
#    run: the stream is the one bin/ordpack writes, the round trip is exact,
#    truncated streams and bytes after the stream are refused.
# 4. The README's install outside the system's folders, as written: in a
#    fresh HOME, cmake --install --prefix "$HOME/.local" and the README's
#    variables, and nothing else; the programs and their pages are found,
#    and the example built with pkg-config and with find_package runs.
# The Debian packages have their own check, .ci/package_check.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-install}
jobs=${JOBS:-$(nproc)}

# Installed, or installed with its triggers still to run (as another
# package installation can leave them), is installed.
is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE '^install ok (installed|triggers-)'
}

packages=(cmake g++ make pkg-config file man-db)
missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^project(ordpack VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
major=${version%%.*}

echo "== fresh build in $build (version $version)"
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORDPACK_TESTS=OFF -DORDPACK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

# Text, a run of zeros long enough to halve a row, and bytes of every value.
sample=$work/sample
{
  cat README.md ordpack/*.cpp ordpack/*.h
  head -c 20000 /dev/zero
  cat "$build/bin/ordpack"
} >"$sample"
empty=$work/empty
: >"$empty"
"$build/bin/ordpack" "$sample" "$work/sample.op" >/dev/null
"$build/bin/ordpack" "$empty" "$work/empty.op" >/dev/null
# A stream cut short, at its last byte and in the middle, and one with a
# byte after its end.
head -c -1 "$work/sample.op" >"$work/cut_last.op"
head -c 1000 "$work/sample.op" >"$work/cut_middle.op"
{
  cat "$work/sample.op"
  printf '\0'
} >"$work/trailing.op"

echo "== exported symbols"
lib=$build/ordpack/libordpack.so.$version
# nm -D shows the version node itself as an absolute symbol, ORDPACK_1,
# and each function as name@@ORDPACK_1.
versioned=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
strays=$(grep -v -e '^ordpack_[a-z0-9_]*@@ORDPACK_1$' -e '^ORDPACK_1$' <<<"$versioned" || true)
[ -z "$strays" ] || fail "libordpack.so exports symbols other than ordpack_ functions under ORDPACK_1: $strays"
exported=$(grep -v '^ORDPACK_1$' <<<"$versioned" | sed 's/@@ORDPACK_1$//')
declared=$(grep '^ORDPACK_API' "$build/ordpack/include/ordpack.h" | grep -o 'ordpack_[a-z0-9_]*(' |
  tr -d '(' | sort)
[ "$exported" = "$declared" ] ||
  fail "exports differ from the declarations: $(diff <(echo "$declared") <(echo "$exported") | tr '\n' ' ')"
has -F "Library soname: [libordpack.so.$major]" "$(readelf -d "$lib")" ||
  fail "SONAME of $lib is not libordpack.so.$major"
echo "$(wc -l <<<"$exported") functions, all declared in ordpack.h, version ORDPACK_1; SONAME libordpack.so.$major"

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

# check_example LABEL COMMAND...: the example program run by COMMAND codes
# the samples as bin/ordpack does, restores them, and refuses damaged ones.
check_example() {
  local label=$1 out=$work/$1
  shift
  "$@" c "$sample" "$out.op"
  cmp "$work/sample.op" "$out.op"
  "$@" d "$out.op" "$out.back"
  cmp "$sample" "$out.back"
  "$@" c "$empty" "$out.empty.op"
  cmp "$work/empty.op" "$out.empty.op"
  "$@" d "$out.empty.op" "$out.empty.back"
  cmp "$empty" "$out.empty.back"
  local bad expect
  for bad in cut_last cut_middle trailing empty; do
    case $bad in
      trailing) expect="bytes after the end of the stream" ;;
      *) expect="truncated stream" ;;
    esac
    local src=$work/$bad.op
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

echo "== install to a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
diff <(expected_files) <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the install holds other files than expected (< missing, > extra)"
[ "$(readlink "$prefix/lib/libordpack.so.$major")" = "libordpack.so.$version" ] || fail "soname link"
[ "$(readlink "$prefix/lib/libordpack.so")" = "libordpack.so.$major" ] || fail "development link"
has 'ELF.*shared object' "$(file -b "$prefix/lib/libordpack.so.$version")" || fail "not a shared library"
has 'ar archive' "$(file -b "$prefix/lib/libordpack.a")" || fail "not a static library"
for page in "$prefix"/share/man/man*/*; do
  has 'gzip compressed' "$(file -b "$page")" || fail "$page is not gzip-compressed"
  # gzip -n: no name or time stamp, so the package does not depend on the build's time.
  [ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || fail "$page has a time stamp"
  has -F "\"ordpack $version\"" "$(zcat "$page" | sed -n 1p)" || fail "$page: version in .TH"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
# ordpack(3) as a reader sees it: its example is examples/ordpack_file.c to
# the byte, no line wider than the terminal.
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man3/ordpack.3.gz" 2>/dev/null >"$work/ordpack.3.txt"
[ -z "$(awk 'length > 80' "$work/ordpack.3.txt")" ] || fail "ordpack(3) has lines over 80 columns"
awk '/^EXAMPLE/ {e = 1; next} /^[A-Z]/ {e = 0} e' "$work/ordpack.3.txt" |
  sed -n '/^       \/\* ordpack_file:/,$p' | sed 's/^       //' |
  sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/ordpack_file.from_man.c"
cmp "$work/ordpack_file.from_man.c" examples/ordpack_file.c || fail "the example in ordpack(3)"
for f in examples/ordpack_file.c examples/CMakeLists.txt examples/Makefile README.md docs/format.md \
  docs/files-and-failures.md docs/performance.md; do
  cmp "$f" "$prefix/share/doc/ordpack/${f#docs/}"
done
cmp packaging/debian/changelog <(zcat "$prefix/share/doc/ordpack/changelog.gz")
grep -q "ORDPACK_VERSION_STRING \"$version\"" "$prefix/include/ordpack.h" || fail "header version"
[ "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion ordpack)" = "$version" ] ||
  fail "pkg-config version"
grep -qF "set(PACKAGE_VERSION \"$version\")" "$prefix/lib/cmake/ordpack/ordpackConfigVersion.cmake" ||
  fail "CMake package version"
# The programs link the static library: nothing to find at run time.
for p in ordpack ordunpack ordtrace checkreg; do
  ! has -E 'libordpack|RPATH|RUNPATH' "$(readelf -d "$prefix/bin/$p")" ||
    fail "$p needs libordpack or a run path"
done
"$prefix/bin/ordpack" "$sample" "$work/prefix.op" >/dev/null
cmp "$work/sample.op" "$work/prefix.op"
"$prefix/bin/ordunpack" "$work/prefix.op" "$work/prefix.back" >/dev/null
cmp "$sample" "$work/prefix.back"
"$prefix/bin/checkreg" >/dev/null
"$prefix/bin/ordtrace" --limit 5 "$sample" >/dev/null
echo "installed files as expected, version $version throughout, programs run from the prefix"

echo "== the example against the prefix"
src=$work/examples
cp -r examples "$src"
cmake -S "$src" -B "$work/cmake-shared" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build "$work/cmake-shared" >/dev/null
has -F "libordpack.so.$major => $prefix/lib/libordpack.so.$major" "$(ldd "$work/cmake-shared/ordpack_file")" ||
  fail "find_package: not linked with the prefix's shared library"
check_example find_package-shared "$work/cmake-shared/ordpack_file"

cmake -S "$src" -B "$work/cmake-static" -DCMAKE_PREFIX_PATH="$prefix" -DORDPACK_FILE_STATIC=ON \
  -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build "$work/cmake-static" >/dev/null
! has libordpack "$(readelf -d "$work/cmake-static/ordpack_file")" || fail "find_package static: needs libordpack.so"
check_example find_package-static "$work/cmake-static/ordpack_file"

mkdir "$work/pc-shared" "$work/pc-static"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$work/pc-shared" -f "$src/Makefile" CFLAGS="-O2 -Werror"
has -F "libordpack.so.$major => $prefix/lib/libordpack.so.$major" \
  "$(LD_LIBRARY_PATH=$prefix/lib ldd "$work/pc-shared/ordpack_file")" ||
  fail "pkg-config: not linked with the prefix's shared library"
check_example pkg-config-shared env LD_LIBRARY_PATH="$prefix/lib" "$work/pc-shared/ordpack_file"

# Fully static, so Libs.private must name all that the library needs.
PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$work/pc-static" -f "$src/Makefile" \
  CFLAGS="-O2 -Werror" LDFLAGS=-static PKG_CONFIG="pkg-config --static"
has -E 'statically linked|static-pie linked' "$(file -b "$work/pc-static/ordpack_file")" ||
  fail "pkg-config --static: not a static program"
check_example pkg-config-static "$work/pc-static/ordpack_file"

echo "== the README's install outside the system's folders, as written"
# A fresh HOME and an environment with nothing but what a login has and the
# README's variables, taken from the README itself.
home=$work/home
mkdir "$home"
readme_block=$(awk '/^prefix="\$HOME\/\.local"$/ {b = 1} b && /^```$/ {exit} b' README.md)
[ -n "$readme_block" ] || fail "README.md: no block that sets prefix=\"\$HOME/.local\""
# in_home SCRIPT ARGS...: SCRIPT run by bash with ARGS, in the fresh HOME,
# after the block.
in_home() {
  env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LC_ALL=C.UTF-8 bash -euo pipefail -c \
    "$readme_block
$1" in_home "${@:2}"
}
in_home "cmake --install '$build' --prefix \"\$HOME/.local\" >/dev/null"
has -x "$home/.local/bin/ordpack" "$(in_home 'command -v ordpack')" || fail "ordpack is not on PATH"
[ "$(in_home 'man -w ordpack')" = "$home/.local/share/man/man1/ordpack.1.gz" ] || fail "man ordpack"
[ "$(in_home 'man -w 3 ordpack')" = "$home/.local/share/man/man3/ordpack.3.gz" ] || fail "man 3 ordpack"
in_home "cp -r \"\$HOME/.local/share/doc/ordpack/examples\" \"\$HOME/src\"
  cd \"\$HOME\" && cmake -S src -B cmake-build >/dev/null && cmake --build cmake-build >/dev/null
  mkdir pc-build && make -s -C pc-build -f ../src/Makefile"
for b in cmake-build pc-build; do
  has -F "libordpack.so.$major => $home/.local/lib/libordpack.so.$major" \
    "$(in_home "ldd \"\$HOME/$b/ordpack_file\"")" || fail "$b: not linked with the prefix's library"
  check_example "home-$b" in_home "\"\$HOME/$b/ordpack_file\" \"\$@\""
done
echo "in a fresh HOME with the README's variables: programs, pages and both builds of the example"

echo "install check passed"
