#!/usr/bin/env bash
# Peak memory and time of `ordtrace --compare` on a correct trace of a
# file, and on hostile THEIRS (endless zero bytes, endless rows, a correct
# trace followed by endless records, endless comment lines, alone or after
# a correct trace), each run under a memory cap and a timeout. Prints one
# Markdown table.
#
#   bench/compare_memory.sh [-b BUILD_DIR] [-m MB] FILE...
#
#   -b BUILD_DIR  where bin/ordtrace is (default: build)
#   -m MB         the input: the first MB megabytes of the files given,
#                 concatenated (default 10)
#
# Needs /usr/bin/time (Debian package "time"). The trace of 10 MB of text
# is about 900 MB; it is written to a temporary folder and removed.
set -euo pipefail

usage() {
  echo "usage: $0 [-b BUILD_DIR] [-m MB] FILE..." >&2
  exit 2
}

build=build
megabytes=10
while getopts "b:m:" option; do
  case $option in
    b) build=$OPTARG ;;
    m) megabytes=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || usage
ordtrace=$(cd "$build" && pwd)/bin/ordtrace
[ -x "$ordtrace" ] || { echo "$0: no $ordtrace" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ cat "$@" || true; } | head -c $((megabytes * 1000000)) >"$work/data"
"$ordtrace" --tsv "$work/data" >"$work/ours.tsv"
grep -v '^#' "$work/ours.tsv" | tail -n 1 >"$work/last"

# One run: its label and the shell command that writes THEIRS.
measure() {
  local label=$1 theirs=$2
  (
    ulimit -v 4000000
    /usr/bin/time -f '%M %e %x' -o "$work/time" \
      sh -c "($theirs) | exec timeout 60 '$ordtrace' --compare /dev/stdin '$work/data'" \
      >/dev/null 2>&1 || true
  )
  read -r kilobytes seconds status < <(tail -n 1 "$work/time")
  printf '| %s | %s | %.1f | %s |\n' "$label" "$status" "$((kilobytes / 1024))" "$seconds"
}

echo "ordtrace --compare on $(($(stat -c %s "$work/data") / 1000000)) MB of $(basename "$1")...," \
  "trace $(($(stat -c %s "$work/ours.tsv") / 1000000)) MB"
echo
echo "| THEIRS | status | peak MiB | seconds |"
echo "|---|---|---|---|"
measure "the correct trace" "cat '$work/ours.tsv'"
measure "endless zero bytes" "cat /dev/zero"
measure "endless rows" "printf 'pos\\tsym\\n'; yes \"0	'x'\""
measure "the trace, then endless records" \
  "grep -v '^#' '$work/ours.tsv'; while cat '$work/last'; do :; done"
measure "endless comment lines" "yes '# more'"
measure "the trace, then endless comment lines" "cat '$work/ours.tsv'; yes '# more'"
