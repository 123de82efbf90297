#!/usr/bin/env bash
# Times the ordpack program of two builds in turn, on one pinned processor,
# on the concatenation of the files given: ROUNDS interleaved rounds, so
# that a slow spell of a shared machine falls on both builds alike. Prints
# each build's times in order and their median.
#
#   bench/compare_builds.sh [-r ROUNDS] [-c CPU] BEFORE_BUILD AFTER_BUILD FILE...
#
#   -r ROUNDS  rounds (default 9)
#   -c CPU     the processor both builds run on (taskset); default: the
#              last one this process may use
#
# The files are the corpus (docs/performance.md says where to get it); one
# that cannot be read ends the run with status 2 before anything is timed.
set -euo pipefail
# shellcheck source=bench/corpus.sh
. "$(dirname "$0")/corpus.sh"

usage() {
  echo "usage: $0 [-r ROUNDS] [-c CPU] BEFORE_BUILD AFTER_BUILD FILE..." >&2
  exit 2
}

rounds=9
cpu=""
while getopts "r:c:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) cpu=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "$0: -r: '$rounds' is not a positive number" >&2; exit 2; }
builds=("$1" "$2")
shift 2
require_corpus "$0" "$@"
for b in "${builds[@]}"; do
  [ -x "$b/bin/ordpack" ] || { echo "$0: missing $b/bin/ordpack (build it first)" >&2; exit 2; }
done
command -v taskset >/dev/null || { echo "$0: needs taskset (Debian package util-linux)" >&2; exit 2; }
[ -n "$cpu" ] || cpu=$(taskset -pc $$ | sed 's/.*[ ,-]//')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$@" >"$work/input"
[ -s "$work/input" ] || { echo "$0: the files hold no byte: nothing to time" >&2; exit 2; }

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for b in "${builds[@]}"; do
    start=$EPOCHREALTIME
    taskset -c "$cpu" "$b/bin/ordpack" "$work/input" "$work/input.op" >/dev/null
    end=$EPOCHREALTIME
    times[$b]+=" $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')"
  done
done
echo "$(stat -c %s "$work/input") bytes, $rounds rounds on CPU $cpu, seconds in order:"
for b in "${builds[@]}"; do
  # shellcheck disable=SC2086  # the times are words
  median=$(printf '%s\n' ${times[$b]} | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  echo "$b:${times[$b]}  median $median"
done
