#!/usr/bin/env bash
# Times ordpack/ordunpack beside gzip -6, bzip2 -9, xz -6 and zstd -3 on the
# same files, alternating the tools over several rounds, and prints the
# medians as one Markdown table.
#
#   bench/compare_tools.sh [-r ROUNDS] [-b BUILD_DIR] [-c CPU] [FILE...]
#
# -c pins every tool to that processor (taskset), so that neighbours' load
# and migrations between cores disturb the comparison less.
# Without files it concatenates the files of ../shared/corpus (beside the
# checkout) into one. Needs /usr/bin/time (Debian package "time").
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
build="$here/build"
pin=()
while getopts "r:b:c:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    b) build=$OPTARG ;;
    c) pin=(taskset -c "$OPTARG") ;;
    *) echo "usage: $0 [-r ROUNDS] [-b BUILD_DIR] [-c CPU] [FILE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  corpus="$here/../shared/corpus"
  [ -d "$corpus" ] || { echo "no files given and no $corpus" >&2; exit 2; }
  find "$corpus" -type f ! -name SHA1SUM ! -name README.md -print0 | sort -z |
    xargs -0 cat > "$work/input"
else
  cat "$@" > "$work/input"
fi
input="$work/input"
bytes=$(stat -c %s "$input")

for t in /usr/bin/time "$build/bin/ordpack" "$build/bin/ordunpack"; do
  [ -x "$t" ] || { echo "missing $t (build first, or install 'time')" >&2; exit 2; }
done

tools=(ordpack gzip bzip2 xz zstd)
for t in gzip bzip2 xz zstd; do
  command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 2; }
done

# Each runs one tool under /usr/bin/time, which writes "seconds kilobytes"
# (wall time, peak resident memory of the tool itself) to $work/time.
timed=("${pin[@]}" /usr/bin/time -f '%e %M' -o "$work/time")
compress() {  # tool in out
  case $1 in
    ordpack) "${timed[@]}" "$build/bin/ordpack" "$2" "$3" >/dev/null ;;
    gzip) "${timed[@]}" gzip -6 -c "$2" >"$3" ;;
    bzip2) "${timed[@]}" bzip2 -9 -c "$2" >"$3" ;;
    xz) "${timed[@]}" xz -6 -c "$2" >"$3" ;;
    zstd) "${timed[@]}" zstd -3 -q -c "$2" >"$3" ;;
  esac
  cat "$work/time"
}
decompress() {  # tool in out
  case $1 in
    ordpack) "${timed[@]}" "$build/bin/ordunpack" "$2" "$3" >/dev/null ;;
    gzip) "${timed[@]}" gzip -d -c "$2" >"$3" ;;
    bzip2) "${timed[@]}" bzip2 -d -c "$2" >"$3" ;;
    xz) "${timed[@]}" xz -d -c "$2" >"$3" ;;
    zstd) "${timed[@]}" zstd -d -q -c "$2" >"$3" ;;
  esac
  cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((r = 1; r <= rounds; r++)); do
  for t in "${tools[@]}"; do
    compress "$t" "$input" "$work/$t.packed" >>"$work/$t.c"
    decompress "$t" "$work/$t.packed" "$work/$t.restored" >>"$work/$t.d"
    cmp -s "$input" "$work/$t.restored" || { echo "$t did not restore the input" >&2; exit 1; }
  done
done

printf 'Input: %s bytes; %s rounds, medians.\n\n' "$bytes" "$rounds"
printf '| tool | size | ratio | compress s | compress MB/s | decompress s | decompress MB/s | peak memory (compress / decompress) |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
for t in "${tools[@]}"; do
  size=$(stat -c %s "$work/$t.packed")
  cs=$(cut -d' ' -f1 "$work/$t.c" | median)
  ds=$(cut -d' ' -f1 "$work/$t.d" | median)
  cm=$(cut -d' ' -f2 "$work/$t.c" | median)
  dm=$(cut -d' ' -f2 "$work/$t.d" | median)
  label=$t
  case $t in
    ordpack) label="ordpack / ordunpack" ;;
    gzip) label="gzip -6" ;;
    bzip2) label="bzip2 -9" ;;
    xz) label="xz -6" ;;
    zstd) label="zstd -3" ;;
  esac
  awk -v l="$label" -v s="$size" -v b="$bytes" -v cs="$cs" -v ds="$ds" -v cm="$cm" -v dm="$dm" 'BEGIN {
    printf "| %s | %d | %.3f | %.2f | %.1f | %.2f | %.1f | %.1f / %.1f MiB |\n",
      l, s, s / b, cs, (cs > 0 ? b / cs / 1e6 : 0), ds, (ds > 0 ? b / ds / 1e6 : 0), cm / 1024, dm / 1024 }'
done
