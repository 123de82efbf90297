#!/usr/bin/env bash
# the Debian packages libordpack1, libordpack-dev and ordpack: fields, files, lintian; installed, used and removed (that part as root)
#
# From a fresh Release build for /usr in build-deb:
# 1. cpack -G DEB makes libordpack1, libordpack-dev and ordpack: their
#    fields (Multi-Arch, Section, Depends), their files (the library in the
#    multiarch folder), the library's shlibs, symbols and trigger naming
#    libordpack1 and no maintainer scripts; lintian --fail-on error passes.
# Then, as root:
# 2. libordpack1 and libordpack-dev alone installed: the example, built
#    against /usr with find_package and with pkg-config, runs, and a package
#    of it would depend on libordpack1 (dpkg-shlibdeps).
# 3. ordpack installed too: the programs run from /usr/bin.
# 4. The three removed and purged leave nothing behind.
# Not as root, 2 to 4 are left out with a note (status 77, which .ci/run
# reports as a part skipped), except in CI, which runs them as root.
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need cpack dpkg-deb dpkg-shlibdeps dpkg-gensymbols dpkg-architecture lintian pkg-config nm man

build="build-deb"
root=1
if [ "$(id -u)" -ne 0 ]; then
  root=0
  [ "${CI:-}" != true ] || fail "in CI this step runs as root: it installs and removes the packages"
fi
lib_package=libordpack$major
deb_packages=("$lib_package" libordpack-dev ordpack)
for p in "${deb_packages[@]}"; do
  [ "$root" = 0 ] || ! is_installed "$p" || fail "a package named $p is installed already; remove it first"
done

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
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg_waiting --purge "${deb_packages[@]}" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== fresh build for /usr in $build (version $version)"
rm -rf "$build"
release_build "$build" -DCMAKE_INSTALL_PREFIX=/usr
make_streams "$work" "$build"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch

# package_files PACKAGE: the files and links of its .deb, without ./
package_files() {
  dpkg-deb -c "$build/$1_${version}_$(dpkg --print-architecture).deb" | awk '$1 !~ /^d/ {print $6}' |
    sed 's|^\./||' | sort
}

# The files each package must hold, relative to /.
package_files_expected() {
  case $1 in
    "$lib_package")
      printf '%s\n' "$libdir/libordpack.so.$version" "$libdir/libordpack.so.$major" \
        "usr/share/doc/$lib_package/copyright" "usr/share/doc/$lib_package/changelog.gz"
      ;;
    libordpack-dev)
      printf '%s\n' usr/include/ordpack.h "$libdir/libordpack.so" "$libdir/libordpack.a" \
        "$libdir/cmake/ordpack/ordpackConfig.cmake" "$libdir/cmake/ordpack/ordpackConfigVersion.cmake" \
        "$libdir/cmake/ordpack/ordpackTargets.cmake" "$libdir/cmake/ordpack/ordpackTargets-release.cmake" \
        "$libdir/pkgconfig/ordpack.pc" usr/share/man/man3/ordpack.3.gz \
        usr/share/doc/libordpack-dev/copyright usr/share/doc/libordpack-dev/changelog.gz \
        usr/share/doc/libordpack-dev/format.md usr/share/doc/libordpack-dev/examples/ordpack_file.c \
        usr/share/doc/libordpack-dev/examples/CMakeLists.txt usr/share/doc/libordpack-dev/examples/Makefile
      ;;
    ordpack)
      printf '%s\n' usr/bin/ordpack usr/bin/ordunpack usr/bin/ordtrace usr/bin/checkreg \
        usr/share/man/man1/ordpack.1.gz usr/share/man/man1/ordunpack.1.gz usr/share/man/man1/ordtrace.1.gz \
        usr/share/man/man1/checkreg.1.gz usr/share/doc/ordpack/copyright usr/share/doc/ordpack/changelog.gz \
        usr/share/doc/ordpack/README.md usr/share/doc/ordpack/format.md \
        usr/share/doc/ordpack/files-and-failures.md usr/share/doc/ordpack/performance.md
      ;;
  esac | sort
}

# field PACKAGE FIELD: one field of the package's control file.
field() {
  dpkg-deb -f "$build/$1_${version}_$(dpkg --print-architecture).deb" "$2"
}

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack -G DEB"
}
arch=$(dpkg --print-architecture)
debs=()
for p in "${deb_packages[@]}"; do
  deb=$build/${p}_${version}_$arch.deb
  [ -f "$deb" ] || fail "cpack made no $deb"
  debs+=("$deb")
  [ "$(field "$p" Package)" = "$p" ] || fail "$deb: package name"
  [ "$(field "$p" Version)" = "$version" ] || fail "$p: version"
  [ -n "$(field "$p" Maintainer)" ] || fail "$p: no maintainer"
  [ "$(field "$p" Description | wc -l)" -gt 2 ] || fail "$p: no long description"
  diff <(package_files_expected "$p") <(package_files "$p") || fail "$p holds other files than expected"
  # The changelog is the project's, and its last entry is this version.
  changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$p/changelog.gz" | zcat)
  [ "$changelog" = "$(cat packaging/debian/changelog)" ] || fail "$p: changelog"
  has -x "ordpack ($version) .*" "$(head -n1 <<<"$changelog")" || fail "$p: changelog's last entry"
done
# name:multi-arch:section:dependencies (names, in order)
want_fields=("$lib_package:same:libs:libc6 libgcc-s1 libstdc++6"
  "libordpack-dev:same:libdevel:$lib_package"
  "ordpack:foreign:utils:libc6 libgcc-s1 libstdc++6")
for w in "${want_fields[@]}"; do
  IFS=: read -r p ma section deps <<<"$w"
  [ "$(field "$p" Multi-Arch)" = "$ma" ] || fail "$p: Multi-Arch is '$(field "$p" Multi-Arch)', not $ma"
  [ "$(field "$p" Section)" = "$section" ] || fail "$p: Section"
  got=$(field "$p" Depends | sed 's/ *([^)]*)//g; s/, */ /g')
  [ "$got" = "$deps" ] || fail "$p: Depends is '$(field "$p" Depends)'"
done
[ "$(field libordpack-dev Depends)" = "$lib_package (= $version)" ] || fail "libordpack-dev: Depends"

# The library package's control files: shlibs and symbols naming it, the
# trigger, no maintainer scripts.
lib_deb=$build/${lib_package}_${version}_$arch.deb
mkdir "$work/control"
dpkg-deb --control "$lib_deb" "$work/control"
[ "$(cd "$work/control" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')" = \
  "control md5sums shlibs symbols triggers " ] || fail "$lib_package: control files $(ls "$work/control")"
[ "$(cat "$work/control/shlibs")" = "libordpack $major $lib_package (>= 1.1.0)" ] ||
  fail "$lib_package: shlibs is '$(cat "$work/control/shlibs")'"
[ "$(cat "$work/control/triggers")" = "activate-noawait ldconfig" ] || fail "$lib_package: trigger"
has -x "libordpack.so.$major $lib_package #MINVER#" "$(cat "$work/control/symbols")" ||
  fail "$lib_package: symbols file does not name libordpack.so.$major and $lib_package"
for p in libordpack-dev ordpack; do
  ! has -E 'inst$|rm$' "$(dpkg-deb --ctrl-tarfile "$build/${p}_${version}_$arch.deb" | tar -t)" ||
    fail "$p has maintainer scripts"
done
# The symbols file lists exactly what the packaged library exports, with
# its version node (nm -D names the node itself without a version):
# compared directly, and dpkg-gensymbols, which finds no new symbol.
mkdir -p "$work/gensymbols/debian"
dpkg-deb -x "$lib_deb" "$work/gensymbols/root"
listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' packaging/debian/symbols | sort)
exported=$(nm -D --defined-only "$work/gensymbols/root/$libdir/libordpack.so.$version" |
  awk '{ n = $3; sub("@@", "@", n); if (n !~ /@/) n = n "@" n; print n }' | sort)
[ "$listed" = "$exported" ] ||
  fail "symbols file and exports differ: $(diff <(echo "$listed") <(echo "$exported") | tr '\n' ' ')"
(cd "$work/gensymbols" && dpkg-gensymbols -c4 -q -p"$lib_package" -v"$version" -P"root" \
  -I"$OLDPWD/packaging/debian/symbols" -O"$work/symbols.generated") ||
  fail "dpkg-gensymbols: the symbols file differs from the library's exports"
echo "${deb_packages[*]}: fields, files, changelogs; shlibs, symbols and trigger of $lib_package"

echo "== lintian --fail-on error"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.all" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.all" | tee "$work/lintian.txt" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"

if [ "$root" = 0 ]; then
  echo "SKIPPED, not root: installing, using and removing the packages (run this step as root for that)"
  exit 77
fi

# Nothing of the packages may be on the system before, or removing them
# would take away what was there.
: >"$work/paths"
: >"$work/new.dirs"
for p in "${deb_packages[@]}"; do
  package_files "$p" | sed 's|^|/|' >>"$work/paths"
  dpkg-deb -c "$build/${p}_${version}_$arch.deb" | awk '$1 ~ /^d/ {print $6}' | sed 's|^\.||; s|/$||' |
    while read -r d; do
      [ -z "$d" ] || [ -d "$d" ] || echo "$d"
    done >>"$work/new.dirs"
done
sort -u -o "$work/new.dirs" "$work/new.dirs"
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f exists before the packages are installed"; fi
done <"$work/paths"

echo "== $lib_package and libordpack-dev alone: a consumer built against them"
installed=1
dpkg_waiting -i "$lib_deb" "$build/libordpack-dev_${version}_$arch.deb"
! is_installed ordpack || fail "ordpack came with the library packages"
# The trigger has run ldconfig (which may name the folder by /lib, the same
# on a merged /usr).
has -E "libordpack.so.$major .* => (/usr)?/lib/$multiarch/libordpack.so.$major\$" "$(ldconfig -p)" ||
  fail "libordpack.so.$major not in the linker cache from /$libdir"
[ "$(man -w 3 ordpack)" = /usr/share/man/man3/ordpack.3.gz ] || fail "man 3 ordpack"
examples=/usr/share/doc/libordpack-dev/examples
env -u CMAKE_PREFIX_PATH cmake -S "$examples" -B "$work/consumer-cmake" -DCMAKE_C_FLAGS=-Werror >/dev/null
grep -qx "ordpack_DIR:PATH=/$libdir/cmake/ordpack" "$work/consumer-cmake/CMakeCache.txt" ||
  fail "find_package did not take /$libdir/cmake/ordpack"
cmake --build "$work/consumer-cmake" >/dev/null
check_example "$work" consumer-find_package env -i "$work/consumer-cmake/ordpack_file"
mkdir "$work/consumer-pc"
[ "$(env -u PKG_CONFIG_PATH pkg-config --variable=libdir ordpack)" = "/$libdir" ] || fail "pkg-config libdir"
env -u PKG_CONFIG_PATH make -s -C "$work/consumer-pc" -f "$examples/Makefile" CFLAGS="-O2 -Werror"
has -E "libordpack.so.$major => (/usr)?/lib/$multiarch/libordpack.so.$major " \
  "$(env -i ldd "$work/consumer-pc/ordpack_file")" ||
  fail "pkg-config: not linked with /$libdir/libordpack.so.$major"
check_example "$work" consumer-pkg-config env -i "$work/consumer-pc/ordpack_file"
# A package of the consumer would depend on the library package, through
# the symbols file.
mkdir -p "$work/shlibdeps/debian"
: >"$work/shlibdeps/debian/control"
deps=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$work/consumer-pc/ordpack_file" 2>/dev/null)
has -F "$lib_package (>= 1.1.0)" "$deps" || fail "dpkg-shlibdeps of the consumer: $deps"
echo "a package of the consumer: $deps"

echo "== ordpack too"
dpkg_waiting -i "$build/ordpack_${version}_$arch.deb"
while read -r f; do
  [ -e "$f" ] || fail "$f is not installed"
done <"$work/paths"
env -i /usr/bin/ordpack "$sample" "$work/system.op" >/dev/null
cmp "$work/sample.op" "$work/system.op"
env -i /usr/bin/ordunpack "$work/system.op" "$work/system.back" >/dev/null
cmp "$sample" "$work/system.back"
env -i /usr/bin/checkreg >/dev/null
env -i /usr/bin/ordtrace --limit 5 "$sample" >/dev/null
echo "/usr/bin/ordpack and /usr/bin/ordunpack: same stream, round trip exact"

echo "== removed and purged"
dpkg_waiting -r "${deb_packages[@]}"
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "$f is left after dpkg -r"; fi
done <"$work/paths"
while read -r d; do
  [ ! -d "$d" ] || fail "directory $d is left after dpkg -r"
done <"$work/new.dirs"
! has libordpack "$(ldconfig -p)" || fail "libordpack is still in the linker cache"
dpkg_waiting --purge "${deb_packages[@]}"
installed=0
for p in "${deb_packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still records $p after the purge"
done
echo "their $(wc -l <"$work/paths") files and $(wc -l <"$work/new.dirs") new directories are gone"

echo "package check passed"
