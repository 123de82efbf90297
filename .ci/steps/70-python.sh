#!/usr/bin/env bash
# the Python module installed by pip into a fresh venv of Debian's Python, and its tests
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"
[ -x /usr/bin/python3 ] || fail "no /usr/bin/python3: run '.ci/run deps' as root first"

repo=$PWD
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$venv/v"
ORDPACK_WERROR=ON "$venv/v/bin/pip" install -q --no-build-isolation ./python
# From outside the repository, so that the installed package is the one imported.
cd "$venv"
v/bin/python -c 'import ordpack, sys; sys.exit(ordpack.compress(b"abc") != bytes.fromhex("61009ed3040000"))'
v/bin/python -m pytest -q -p no:cacheprovider "$repo/python/tests"
