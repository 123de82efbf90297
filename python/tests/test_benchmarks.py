"""The benchmarks as a fresh clone runs them: without the corpus they say
where to get it and end with status 2 before measuring anything; on
generated input they measure."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BENCH = ROOT / "python" / "bench"

# Each command given a corpus that is not there.
WITHOUT_CORPUS = [
    [sys.executable, str(BENCH / "bench_speed.py"), "{missing}", "{bin}", "--runs", "1"],
    [sys.executable, str(BENCH / "bench_max_length.py"), "{missing}", "--runs", "1"],
    [sys.executable, str(BENCH / "bench_max_length.py"), "{empty}", "--runs", "1"],
    ["bash", str(ROOT / "bench" / "compare_tools.sh"), "{missing}/canterbury/alice29.txt"],
    ["bash", str(ROOT / "bench" / "compare_builds.sh"), "{bin}/..", "{bin}/..", "{missing}/large/bible.txt"],
    ["{bin}/../bench/flip_survey", "gen:two", "{missing}/large/bible.txt"],
]


def _run(command, tmp_path):
    (tmp_path / "empty").mkdir(exist_ok=True)
    program = os.environ.get("ORDPACK_PROGRAM", "build/bin/ordpack")
    values = {"missing": str(tmp_path / "corpus"), "empty": str(tmp_path / "empty"),
              "bin": str(Path(program).parent)}
    command = [part.format(**values) for part in command]
    if "/" in command[0] and not Path(command[0]).exists():  # flip_survey of a CMake build
        pytest.skip(f"{command[0]} is not built")
    return subprocess.run(command, capture_output=True, text=True, timeout=300, cwd=tmp_path)


@pytest.mark.parametrize("command", WITHOUT_CORPUS, ids=lambda c: " ".join(Path(part).name for part in c[:3]))
def test_without_the_corpus_a_benchmark_says_where_to_get_it(command, tmp_path):
    done = _run(command, tmp_path)
    assert done.returncode == 2, done.stderr
    assert "corpus.canterbury.ac.nz" in done.stderr
    assert done.stdout == ""


def test_on_generated_text_the_speed_benchmark_measures(tmp_path):
    program = os.environ.get("ORDPACK_PROGRAM")
    if not program:
        pytest.skip("ORDPACK_PROGRAM is not set to a built program")
    command = [sys.executable, str(BENCH / "bench_speed.py"), "gen:1", "{bin}", "--runs", "1"]
    done = _run(command, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("1 MB of generated text, 1000000 bytes")
    rates = [float(line.split()[-2]) for line in done.stdout.splitlines() if line.endswith("MB/s")]
    assert len(rates) == 6 and all(rate > 0 for rate in rates)
