# shellcheck shell=bash
# Sourced by the benchmark scripts: the files they time must all be there.
# require_corpus SCRIPT FILE... ends the script with status 2, naming the
# public corpus, at the first file that is not a readable file, so that a
# clone without the corpus says so instead of timing nothing.
require_corpus() {
  local script=$1 f
  shift
  for f in "$@"; do
    if [ ! -f "$f" ] || [ ! -r "$f" ]; then
      echo "$script: $f: not a readable file; the corpus is the Canterbury and large corpora" \
        "(https://corpus.canterbury.ac.nz/, see docs/performance.md)" >&2
      exit 2
    fi
  done
}
