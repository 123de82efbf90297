#!/usr/bin/env bash
# the library installed to a prefix: its exports, files, versions and man pages, the example built against it, docs/install.md's install outside the system's folders
#
# From a fresh Release build in build-install:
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
# 4. docs/install.md's install outside the system's folders, as written:
#    in a fresh HOME, cmake --install --prefix "$HOME/.local" and its
#    variables, and nothing else; the programs and their pages are found,
#    and the example built with pkg-config and with find_package runs.
# The Debian packages have their own step, package.
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need pkg-config file man readelf nm

build="build-install"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== fresh build in $build (version $version)"
rm -rf "$build"
release_build "$build"
make_streams "$work" "$build"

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
check_example "$work" find_package-shared "$work/cmake-shared/ordpack_file"

cmake -S "$src" -B "$work/cmake-static" -DCMAKE_PREFIX_PATH="$prefix" -DORDPACK_FILE_STATIC=ON \
  -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build "$work/cmake-static" >/dev/null
! has libordpack "$(readelf -d "$work/cmake-static/ordpack_file")" || fail "find_package static: needs libordpack.so"
check_example "$work" find_package-static "$work/cmake-static/ordpack_file"

mkdir "$work/pc-shared" "$work/pc-static"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$work/pc-shared" -f "$src/Makefile" CFLAGS="-O2 -Werror"
has -F "libordpack.so.$major => $prefix/lib/libordpack.so.$major" \
  "$(LD_LIBRARY_PATH=$prefix/lib ldd "$work/pc-shared/ordpack_file")" ||
  fail "pkg-config: not linked with the prefix's shared library"
check_example "$work" pkg-config-shared env LD_LIBRARY_PATH="$prefix/lib" "$work/pc-shared/ordpack_file"

# Fully static, so Libs.private must name all that the library needs.
PKG_CONFIG_PATH=$prefix/lib/pkgconfig make -s -C "$work/pc-static" -f "$src/Makefile" \
  CFLAGS="-O2 -Werror" LDFLAGS=-static PKG_CONFIG="pkg-config --static"
has -E 'statically linked|static-pie linked' "$(file -b "$work/pc-static/ordpack_file")" ||
  fail "pkg-config --static: not a static program"
check_example "$work" pkg-config-static "$work/pc-static/ordpack_file"

echo "== docs/install.md's install outside the system's folders, as written"
# A fresh HOME and an environment with nothing but what a login has and the
# variables of docs/install.md, taken from the document itself.
home=$work/home
mkdir "$home"
install_block=$(awk '/^prefix="\$HOME\/\.local"$/ {b = 1} b && /^```$/ {exit} b' docs/install.md)
[ -n "$install_block" ] || fail "docs/install.md: no block that sets prefix=\"\$HOME/.local\""
# in_home SCRIPT ARGS...: SCRIPT run by bash with ARGS, in the fresh HOME,
# after the block.
in_home() {
  env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LC_ALL=C.UTF-8 bash -euo pipefail -c \
    "$install_block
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
  check_example "$work" "home-$b" in_home "\"\$HOME/$b/ordpack_file\" \"\$@\""
done
echo "in a fresh HOME with docs/install.md's variables: programs, pages and both builds of the example"

echo "install check passed"
