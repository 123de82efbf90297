#!/usr/bin/env bash
# the Python module installed by pip into a fresh venv of Debian's Python, and from its sdist alone in an empty folder; its tests, the notebook run by nbclient and the documents' examples
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
[ -x /usr/bin/python3 ] || fail "no /usr/bin/python3: run '.ci/run deps' as root first"
# The notebook's test and the examples that need pandas must run, not be skipped.
/usr/bin/python3 -c 'import nbclient, nbformat, ipykernel, pandas, matplotlib' 2>/dev/null ||
  fail "the notebook's or the examples' packages are missing: run '.ci/run deps' as root first"

repo=$PWD
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$venv/v"
ORDPACK_WERROR=ON "$venv/v/bin/pip" install -q --no-build-isolation ./python
# From outside the repository, so that the installed package is the one imported.
cd "$venv"
v/bin/python -c 'import ordpack, sys; sys.exit(ordpack.compress(b"abc") != bytes.fromhex("61009ed3040000"))'
v/bin/python -m pytest -q -p no:cacheprovider "$repo/python/tests"

# The sdist, built from the repository and installed from a folder that
# holds nothing else, into a venv of its own.
(cd "$repo/python" && /usr/bin/python3 setup.py -q sdist -d "$venv/dist" >/dev/null)
rm -rf "$repo/python/ordpack.egg-info"
version=$(sed -n 's/^project(ordpack VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
mkdir "$venv/alone"
mv "$venv/dist/ordpack-$version.tar.gz" "$venv/alone/"
cd "$venv/alone"
/usr/bin/python3 -m venv --system-site-packages v
ORDPACK_WERROR=ON v/bin/pip install -q --no-build-isolation "ordpack-$version.tar.gz"
cd /
"$venv/alone/v/bin/python" -c 'import ordpack, sys; sys.exit(ordpack.compress(b"abc") != bytes.fromhex("61009ed3040000") or "ordpack-figure" not in ordpack.worked_step(b"abc", 1)._repr_html_())'
echo "the sdist ordpack-$version.tar.gz installed alone: $(stat -c %s "$venv/alone/ordpack-$version.tar.gz") bytes"
