#!/usr/bin/env bash
# CI: the library as other programs use it, installed and packaged.
#
#   .ci/install_check.sh [BUILD_DIR]    (as root: it installs a package)
#
# From a fresh Release build in BUILD_DIR (default build-install):
# 1. The shared library exports exactly the functions ordpack.h declares,
#    under its SONAME.
# 2. cmake --install to a temporary prefix installs exactly the expected
#    files; the programs run from there; the version is the one in
#    project() everywhere; the man pages are clean and ordpack(3) shows the
#    example as it is.
# 3. The example, copied out of the source tree, is built against that
#    prefix with find_package (CMAKE_PREFIX_PATH) and with pkg-config
#    (PKG_CONFIG_PATH), each with the shared and the static library, and
#    run: the stream is the one bin/ordpack writes, the round trip is exact,
#    truncated streams and bytes after the stream are refused.
# 4. cpack -G DEB: the package's fields and files; dpkg -i; the installed
#    programs and the installed example built against /usr both ways run;
#    dpkg -r leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-install}
jobs=${JOBS:-$(nproc)}

# Installed, or installed with its triggers still to run (as another
# package installation can leave them), is installed.
is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE '^install ok (installed|triggers-)'
}

packages=(cmake g++ make pkg-config dpkg-dev file man-db)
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

[ "$(id -u)" -eq 0 ] || fail "run as root: the check installs and removes the Debian package"
if is_installed ordpack; then
  fail "a package named ordpack is installed already; remove it first"
fi

# dpkg ARGS...: dpkg, waiting while another installation holds its lock.
dpkg_waiting() {
  local tries=0 err
  until err=$(dpkg "$@" 2>&1 >/dev/null); do
    if [[ $err != *lock* ]] || ((++tries > 120)); then
      echo "$err" >&2
      return 1
    fi
    sleep 5
  done
}

work=$(mktemp -d)
package_installed=0
cleanup() {
  if [ "$package_installed" = 1 ]; then dpkg_waiting --purge ordpack || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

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
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
strays=$(grep -v '^ordpack_' <<<"$exported" || true)
[ -z "$strays" ] || fail "libordpack.so exports symbols without the ordpack_ prefix: $strays"
declared=$(grep '^ORDPACK_API' "$build/ordpack/include/ordpack.h" | grep -o 'ordpack_[a-z0-9_]*(' |
  tr -d '(' | sort)
[ "$exported" = "$declared" ] ||
  fail "exports differ from the declarations: $(diff <(echo "$declared") <(echo "$exported") | tr '\n' ' ')"
has -F "Library soname: [libordpack.so.$major]" "$(readelf -d "$lib")" ||
  fail "SONAME of $lib is not libordpack.so.$major"
echo "$(wc -l <<<"$exported") functions, all declared in ordpack.h; SONAME libordpack.so.$major"

# The files an install holds, relative to its prefix.
expected_files() {
  printf '%s\n' bin/ordpack bin/ordunpack bin/ordtrace bin/checkreg include/ordpack.h \
    "lib/libordpack.so.$version" "lib/libordpack.so.$major" lib/libordpack.so lib/libordpack.a \
    lib/cmake/ordpack/ordpackConfig.cmake lib/cmake/ordpack/ordpackConfigVersion.cmake \
    lib/cmake/ordpack/ordpackTargets.cmake lib/cmake/ordpack/ordpackTargets-release.cmake \
    lib/pkgconfig/ordpack.pc share/man/man1/ordpack.1.gz share/man/man1/ordunpack.1.gz \
    share/man/man1/ordtrace.1.gz share/man/man1/checkreg.1.gz share/man/man3/ordpack.3.gz \
    share/doc/ordpack/copyright share/doc/ordpack/examples/ordpack_file.c \
    share/doc/ordpack/examples/CMakeLists.txt share/doc/ordpack/examples/Makefile | sort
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
for f in ordpack_file.c CMakeLists.txt Makefile; do
  cmp "examples/$f" "$prefix/share/doc/ordpack/examples/$f"
done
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

echo "== Debian package"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack -G DEB"
}
deb=$build/ordpack_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = ordpack ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no long description"
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for d in libc6 libstdc++6; do
  has -Fx "$d" "$depends_names" || fail "Depends lacks $d: $depends"
done
has -x "libordpack $major ordpack (>= $version)" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs)" ||
  fail "shlibs"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$work/deb.files"
diff <(expected_files) "$work/deb.files" || fail "the package holds other files than expected"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ {print $6}' | sed 's|^\.||; s|/$||' >"$work/deb.dirs"
echo "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version): $(wc -l <"$work/deb.files") files; Depends: $depends"

# Nothing of the package may be on the system before, or removing it would
# take away what was there.
sed 's|^|/usr/|' "$work/deb.files" >"$work/deb.paths"
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f exists before the package is installed"; fi
done <"$work/deb.paths"
: >"$work/new.dirs"
while read -r d; do
  [ -d "$d" ] || echo "$d" >>"$work/new.dirs"
done <"$work/deb.dirs"

dpkg_waiting -i "$deb"
package_installed=1
dpkg -L ordpack | sort >"$work/dpkg-L"
while read -r f; do
  grep -qx "$f" "$work/dpkg-L" || fail "dpkg -L does not list $f"
  [ -e "$f" ] || fail "$f is not installed"
done <"$work/deb.paths"
has "libordpack.so.$major " "$(ldconfig -p)" || fail "libordpack.so.$major not in the linker cache"
[ "$(man -w 3 ordpack)" = /usr/share/man/man3/ordpack.3.gz ] || fail "man 3 ordpack"
env -i PATH=/usr/bin:/bin /usr/bin/ordpack "$sample" "$work/system.op" >/dev/null
cmp "$work/sample.op" "$work/system.op"
env -i PATH=/usr/bin:/bin /usr/bin/ordunpack "$work/system.op" "$work/system.back" >/dev/null
cmp "$sample" "$work/system.back"
echo "/usr/bin/ordpack and /usr/bin/ordunpack: same stream, round trip exact"

installed_examples=/usr/share/doc/ordpack/examples
env -u CMAKE_PREFIX_PATH cmake -S "$installed_examples" -B "$work/system-cmake" -DCMAKE_C_FLAGS=-Werror \
  >/dev/null
grep -qx 'ordpack_DIR:PATH=/usr/lib/cmake/ordpack' "$work/system-cmake/CMakeCache.txt" ||
  fail "find_package did not take /usr/lib/cmake/ordpack"
cmake --build "$work/system-cmake" >/dev/null
check_example system-find_package env -i "$work/system-cmake/ordpack_file"
mkdir "$work/system-pc"
env -u PKG_CONFIG_PATH make -s -C "$work/system-pc" -f "$installed_examples/Makefile" CFLAGS="-O2 -Werror"
has -E "libordpack.so.$major => (/usr)?/lib/libordpack.so.$major" "$(env -i ldd "$work/system-pc/ordpack_file")" ||
  fail "pkg-config: not linked with /usr/lib/libordpack.so.$major"
check_example system-pkg-config env -i "$work/system-pc/ordpack_file"

dpkg_waiting -r ordpack
package_installed=0
! is_installed ordpack || fail "ordpack is still installed"
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after dpkg -r"; fi
done <"$work/deb.paths"
while read -r d; do
  [ ! -d "$d" ] || fail "directory $d is left after dpkg -r"
done <"$work/new.dirs"
! has libordpack "$(ldconfig -p)" || fail "libordpack is still in the linker cache"
echo "dpkg -r ordpack: its $(wc -l <"$work/deb.paths") files and $(wc -l <"$work/new.dirs") new directories are gone"
# dpkg keeps a removed package that has maintainer scripts in its database
# (config-files) until it is purged; the purge leaves the machine as it was.
dpkg_waiting --purge ordpack
status=$(dpkg-query -W -f='${db:Status-Status}' ordpack 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still records ordpack after the purge: $status"

echo "install check passed"
