#!/usr/bin/env bash
# Times ordpack/ordunpack beside gzip -6, bzip2 -9, xz -6, zstd -3 and lz4
# (each when installed) on the concatenation of the files given, and prints
# the medians as one Markdown table, headed by what was measured where.
#
#   bench/compare_tools.sh [-r ROUNDS] [-b BUILD_DIR] [-c CPU] [-n NAME] FILE...
#
#   -r ROUNDS     rounds (default 5); each round runs every tool once,
#                 compress then decompress, so that a slow spell of the
#                 machine falls on all tools alike; the table shows medians
#   -b BUILD_DIR  where bin/ordpack and bin/ordunpack are (default: build)
#   -c CPU        the processor every tool runs on (taskset); it must be one
#                 this process may use; default: the last of those
#   -n NAME       the corpus's name for the heading (default: the files')
#
# Timings come from hyperfine when it is installed (Debian package
# "hyperfine"), otherwise from bash's clock; a command that takes less than
# 50 ms is repeated within each round, so short inputs still give usable
# figures. Peak memory comes from one more run of each tool under
# /usr/bin/time (Debian package "time"), when installed.
set -euo pipefail
# shellcheck source=bench/corpus.sh
. "$(dirname "$0")/corpus.sh"

usage() {
  echo "usage: $0 [-r ROUNDS] [-b BUILD_DIR] [-c CPU] [-n NAME] FILE..." >&2
  exit 2
}

here=$(cd "$(dirname "$0")/.." && pwd)
script="$here/bench/$(basename "$0")"
args=("$@")
rounds=5
build="$here/build"
cpu=""
name=""
while getopts "r:b:c:n:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    c) cpu=$OPTARG ;;
    n) name=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || usage
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "$0: -r: '$rounds' is not a positive number" >&2; exit 2; }
require_corpus "$0" "$@"
for t in "$build/bin/ordpack" "$build/bin/ordunpack"; do
  [ -x "$t" ] || { echo "$0: missing $t (build first, or give -b BUILD_DIR)" >&2; exit 2; }
done

# The processors this process may run on, from taskset's list ("0-3,8").
pinned="not pinned (taskset is not installed)"
if command -v taskset >/dev/null; then
  allowed=()
  IFS=, read -ra ranges <<<"$(taskset -pc $$ | sed 's/.*: *//')"
  for r in "${ranges[@]}"; do
    if [[ $r == *-* ]]; then
      for ((i = ${r%-*}; i <= ${r#*-}; i++)); do allowed+=("$i"); done
    else
      allowed+=("$r")
    fi
  done
  if [ -z "$cpu" ]; then
    cpu=${allowed[${#allowed[@]} - 1]}
  else
    ok=0
    for i in "${allowed[@]}"; do [ "$i" = "$cpu" ] && ok=1; done
    [ $ok = 1 ] || {
      echo "$0: -c: CPU '$cpu' is not one this process may use ($(taskset -pc $$ | sed 's/.*: *//'); nproc: $(nproc))" >&2
      exit 2
    }
  fi
  # Everything from here on, the timer included, runs on that one processor.
  if [ "${ORDPACK_COMPARE_CPU:-}" != "$cpu" ]; then
    ORDPACK_COMPARE_CPU=$cpu exec taskset -c "$cpu" bash "$script" "${args[@]}"
  fi
  pinned="every tool pinned to CPU $cpu (taskset)"
elif [ -n "$cpu" ]; then
  echo "$0: -c needs taskset (Debian package util-linux)" >&2
  exit 2
fi

started=$(date -u '+%Y-%m-%d %H:%M UTC')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$@" >"$work/input"
input="$work/input"
bytes=$(stat -c %s "$input")
if [ -z "$name" ]; then
  if [ $# -le 3 ]; then
    name=$(printf '%s, ' "$@")
  else
    name="$# files in $(for f in "$@"; do dirname "$f"; done | sort -u | sed 's/$/, /' | tr -d '\n')"
  fi
  name=${name%, }
fi

# Each tool as "label|program|compress options|decompress options". The
# label "ordpack / ordunpack" takes from-file to-file; the others write to
# standard output.
tools=("ordpack / ordunpack|$build/bin/ordpack||")
missing=()
add_tool() {  # program label compress-options decompress-options
  if command -v "$1" >/dev/null; then
    tools+=("$2|$1|$3|$4")
  else
    missing+=("$1")
  fi
}
add_tool gzip "gzip -6" "-6" "-d"
add_tool bzip2 "bzip2 -9" "-9" "-d"
add_tool xz "xz -6" "-6" "-d"
add_tool zstd "zstd -3" "-3 -q" "-d -q"
add_tool lz4 "lz4 -1" "-1 -q" "-d -q"

if command -v hyperfine >/dev/null; then
  timer="hyperfine $(hyperfine --version | cut -d' ' -f2)"
else
  timer="bash's clock (hyperfine is not installed)"
fi

# One run of tool i in direction c (compress) or d (decompress), with the
# words to put before it (a timer).
run() {  # i direction src dst [prefix...]
  local label prog copts dopts i=$1 dir=$2 src=$3 dst=$4
  shift 4
  IFS='|' read -r label prog copts dopts <<<"${tools[$i]}"
  if [ -z "$copts" ]; then
    [ "$dir" = c ] || prog=${prog%ordpack}ordunpack
    "$@" "$prog" "$src" "$dst" >/dev/null
  else
    local opts=$copts
    [ "$dir" = c ] || opts=$dopts
    # shellcheck disable=SC2086  # the options are words
    "$@" "$prog" $opts -c "$src" >"$dst"
  fi
}

# Seconds per run: the median of `repeat` runs.
seconds() {  # i direction src dst repeat
  local label prog copts dopts
  IFS='|' read -r label prog copts dopts <<<"${tools[$1]}"
  if command -v hyperfine >/dev/null; then
    local command output=$4
    if [ -z "$copts" ]; then
      [ "$2" = c ] || prog=${prog%ordpack}ordunpack
      command="'$prog' '$3' '$4'"
      output=null
    elif [ "$2" = c ]; then
      command="'$prog' $copts -c '$3'"
    else
      command="'$prog' $dopts -c '$3'"
    fi
    hyperfine -N --runs "$5" --output="$output" --export-json "$work/hf.json" --style none \
      -- "$command" >/dev/null 2>&1
    sed -n 's/^ *"median": *\([0-9.e+-]*\),*$/\1/p' "$work/hf.json" | head -n 1
  else
    local times=() start end k
    for ((k = 0; k < $5; k++)); do
      start=$EPOCHREALTIME
      run "$1" "$2" "$3" "$4"
      end=$EPOCHREALTIME
      times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')")
    done
    printf '%s\n' "${times[@]}" | median
  fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A warm-up round, not counted: fills the caches, checks every tool, and
# sets how often a command runs per round (at least 50 ms of it).
declare -A repeat
for i in "${!tools[@]}"; do
  label=${tools[$i]%%|*}
  for dir in c d; do
    src=$input dst=$work/$i.packed
    [ $dir = d ] && src=$work/$i.packed dst=$work/$i.restored
    start=$EPOCHREALTIME
    run "$i" "$dir" "$src" "$dst"
    end=$EPOCHREALTIME
    repeat[$i$dir]=$(awk -v a="$start" -v b="$end" \
      'BEGIN { t = b - a; n = (t > 0) ? int(0.05 / t) + 1 : 50; print (n > 50) ? 50 : n }')
  done
  cmp -s "$input" "$work/$i.restored" || { echo "$0: $label did not restore the input" >&2; exit 1; }
done

for ((r = 1; r <= rounds; r++)); do
  for i in "${!tools[@]}"; do
    seconds "$i" c "$input" "$work/$i.packed" "${repeat[${i}c]}" >>"$work/$i.c"
    seconds "$i" d "$work/$i.packed" "$work/$i.restored" "${repeat[${i}d]}" >>"$work/$i.d"
    cmp -s "$input" "$work/$i.restored" || { echo "$0: ${tools[$i]%%|*} did not restore the input" >&2; exit 1; }
  done
done

# Peak resident size of the tool itself, in KiB.
peak() {  # i direction src dst
  if [ -x /usr/bin/time ]; then
    run "$1" "$2" "$3" "$4" /usr/bin/time -f %M -o "$work/mem"
    awk '{ printf "%.1f", $1 / 1024 }' "$work/mem"
  else
    printf 'n/a'
  fi
}

model=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1)
printf 'Corpus: %s (%s bytes, concatenated)\n' "$name" "$bytes"
printf 'Machine: %s, %s processors online; %s\n' "${model:-unknown processor}" \
  "$(getconf _NPROCESSORS_ONLN)" "$pinned"
if [ -x "$build/bench/variant_report" ]; then
  printf 'ordpack variants (variant_report): %s\n' \
    "$("$build/bench/variant_report" | sed -n 's/ chosen: /: /p' | paste -sd ';' | sed 's/;/; /g')"
fi
printf 'Date: %s; timings by %s; %s rounds, medians\n' "$started" "$timer" "$rounds"
[ ${#missing[@]} -eq 0 ] || printf 'Not installed, left out: %s\n' "${missing[*]}"
printf '\n| tool | size | ratio | compress s | compress MB/s | decompress s | decompress MB/s | peak memory (compress / decompress) |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
for i in "${!tools[@]}"; do
  label=${tools[$i]%%|*}
  size=$(stat -c %s "$work/$i.packed")
  cs=$(median <"$work/$i.c")
  ds=$(median <"$work/$i.d")
  cm=$(peak "$i" c "$input" "$work/$i.packed")
  dm=$(peak "$i" d "$work/$i.packed" "$work/$i.restored")
  awk -v l="$label" -v s="$size" -v b="$bytes" -v cs="$cs" -v ds="$ds" -v cm="$cm" -v dm="$dm" '
    # Three significant digits, in plain notation.
    function sig(x) {
      if (x >= 100) return sprintf("%.0f", x)
      if (x >= 10) return sprintf("%.1f", x)
      if (x >= 1) return sprintf("%.2f", x)
      if (x >= 0.1) return sprintf("%.3f", x)
      if (x >= 0.01) return sprintf("%.4f", x)
      return sprintf("%.5f", x)
    }
    BEGIN {
      printf "| %s | %d | %.3f | %s | %s | %s | %s | %s / %s MiB |\n", l, s, (b > 0 ? s / b : 0),
        sig(cs), (cs > 0 ? sig(b / cs / 1e6) : "-"), sig(ds), (ds > 0 ? sig(b / ds / 1e6) : "-"), cm, dm
    }'
done
