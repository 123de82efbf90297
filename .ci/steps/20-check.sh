#!/usr/bin/env bash
# with every warning an error in every target: the build, clang-format, shellcheck, the README's test command as .ci/run has it
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/../lib.sh"

# The quick start's test command is the one .ci/run runs as its test step.
readme_test=$(grep -x 'cmake -S \. -B build && .* ctest --test-dir build --output-on-failure' README.md || true)
[ -n "$readme_test" ] || fail "README.md's quick start gives no test command"
has -Fx "  $readme_test" "$(cat .ci/run)" || fail ".ci/run does not run the README's test command: $readme_test"
need clang-format-14 shellcheck git

echo "== build (every warning an error, in every target)"
configure_build build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
commands=$(grep '"command":' build/compile_commands.json)
without=$(grep -v -- ' -Werror ' <<<"$commands" || true)
[ -z "$without" ] || fail "compiled without -Werror: $(sed 's/.* -o //; s/ .*//' <<<"$without" | tr '\n' ' ')"
echo "$(wc -l <<<"$commands") sources, each compiled with -Werror"
# Built with JOBS jobs, so that the test step's command, which builds with
# as many jobs as make likes, finds it done.
cmake --build build -j"$JOBS" >/dev/null

echo "== clang-format: every C and C++ source"
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' '*.h.in')
clang-format-14 --dry-run --Werror "${sources[@]}"
echo "${#sources[@]} sources formatted as .clang-format says"

echo "== shellcheck: every shell script"
scripts=()
while IFS= read -r f; do
  case ${f##*/} in
    *.sh) scripts+=("$f") ;;
    *.*) ;;
    *) if has -E '^#!.*[/ ](ba|da)?sh$' "$(head -n 1 "$f")"; then scripts+=("$f"); fi ;;
  esac
done < <(git ls-files -- ':!fuzz/corpus')
shellcheck -x "${scripts[@]}"
echo "${#scripts[@]} scripts clean: ${scripts[*]}"

echo "== CONTRIBUTING.md lists the steps of .ci/run"
# The table's rows, | `NAME` | WHAT |, in the form of --list (the
# backquotes are Markdown's, not the shell's).
# shellcheck disable=SC2016
documented=$(awk '/^## What CI checks/ {s = 1; next} /^## / {s = 0} s' CONTRIBUTING.md |
  sed -n 's/^| `\([a-z0-9-]*\)` | \(.*\) |$/\1: \2/p')
listed=$(.ci/run --list)
[ "$documented" = "$listed" ] ||
  fail "CONTRIBUTING.md's table of steps is not .ci/run --list (< table, > script):
$(diff <(echo "$documented") <(echo "$listed"))"
echo "$(wc -l <<<"$listed") steps, as .ci/run --list gives them"
