#!/usr/bin/env bash
# the Debian package: its fields and files; installed, used and removed (that part as root)
#
# cpack -G DEB from the Release build in build-install (made if missing):
# the package's fields and files. Then, as root: dpkg -i; the installed
# programs and the installed example built against /usr both ways run;
# dpkg -r and the purge leave nothing behind. Not as root, that part is
# left out with a note (status 77, which .ci/run reports as a part skipped),
# except in CI, which runs it as root.
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
need cpack dpkg-deb pkg-config

build="build-install"
root=1
if [ "$(id -u)" -ne 0 ]; then
  root=0
  [ "${CI:-}" != true ] || fail "in CI this step runs as root: it installs and removes the package"
fi
if [ "$root" = 1 ] && is_installed ordpack; then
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

release_build "$build"
make_streams "$work" "$build"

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

if [ "$root" = 0 ]; then
  echo "SKIPPED, not root: installing, using and removing the package (run this step as root for that)"
  exit 77
fi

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
check_example "$work" system-find_package env -i "$work/system-cmake/ordpack_file"
mkdir "$work/system-pc"
env -u PKG_CONFIG_PATH make -s -C "$work/system-pc" -f "$installed_examples/Makefile" CFLAGS="-O2 -Werror"
has -E "libordpack.so.$major => (/usr)?/lib/libordpack.so.$major" "$(env -i ldd "$work/system-pc/ordpack_file")" ||
  fail "pkg-config: not linked with /usr/lib/libordpack.so.$major"
check_example "$work" system-pkg-config env -i "$work/system-pc/ordpack_file"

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

echo "package check passed"
