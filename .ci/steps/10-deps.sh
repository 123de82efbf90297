#!/usr/bin/env bash
# install the Debian packages of .ci/packages that are missing (the only step that needs root)
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"

mapfile -t packages < <(ci_packages)
missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "all ${#packages[@]} packages of .ci/packages are installed"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "missing packages: ${missing[*]}; run '.ci/run deps' as root"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
