"""Every Python example in the documents runs as written. The examples of
one document run in order, in one interpreter, as a reader pastes them one
after another, in a folder with the files the documents name: notes.txt,
LICENSE, step 1's mine.tsv of check-your-coder.md, and (with ordtrace)
trace.tsv. A block fenced as "python fragment" is a piece of a program,
not run; one that needs a module that is not installed (pandas,
matplotlib), or ordtrace, is skipped, and the document says what it needs."""

import ast
import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md", ROOT / "CONTRIBUTING.md", ROOT / "python" / "README.md",
             ROOT / "web" / "README.md", *sorted((ROOT / "docs").glob("*.md"))]

FENCE = re.compile(r"^( *)```python([^\n]*)\n(.*?)^\1```", re.M | re.S)


def _blocks(document):
    """(line, info, code) of each python block, indentation removed."""
    text = document.read_text()
    found = []
    for match in FENCE.finditer(text):
        indent = len(match.group(1))
        code = "".join(line[indent:] for line in match.group(3).splitlines(keepends=True))
        found.append((text.count("\n", 0, match.start()) + 1, match.group(2).strip(), code))
    return found


def _runnable(document):
    return [b for b in _blocks(document) if "fragment" not in b[1]]


CASES = [
    pytest.param(document, index, id=f"{document.relative_to(ROOT)}:{line}")
    for document in DOCUMENTS
    for index, (line, _, _) in enumerate(_runnable(document))
]


def _missing(code):
    """What a block needs that is not here: modules it imports, ordtrace."""
    missing = []
    for node in ast.walk(ast.parse(code)):
        names = []
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            names = [node.module]
        missing += [n for n in names if importlib.util.find_spec(n.split(".")[0]) is None]
    if "trace.tsv" in code and not os.environ.get("ORDTRACE_PROGRAM"):
        missing.append("ordtrace (trace.tsv)")
    return missing


@pytest.fixture
def folder(tmp_path):
    """The reader's folder, with the files the documents' examples read."""
    (tmp_path / "notes.txt").write_text("Notes on the coder.\nThe interval narrows.\n" * 20)
    shutil.copy(ROOT / "LICENSE", tmp_path / "LICENSE")
    learner = ROOT / "test_support" / "learner_coder.py"
    columns = "pos,ctx,sym,count,total,cost,low,high,nlow,nhigh,owed,halved,bits"
    with open(tmp_path / "mine.tsv", "wb") as mine:
        subprocess.run([sys.executable, str(learner), "--mistake", "range-without-plus-one",
                        "--columns", columns, "--trace", "LICENSE"],
                       cwd=tmp_path, stdout=mine, check=True)
    ordtrace = os.environ.get("ORDTRACE_PROGRAM")
    if ordtrace:
        with open(tmp_path / "trace.tsv", "wb") as trace:
            subprocess.run([ordtrace, "--tsv", "notes.txt"], cwd=tmp_path, stdout=trace, check=True)
    return tmp_path


@pytest.mark.parametrize("document,index", CASES)
def test_the_example_runs(document, index, folder):
    blocks = _runnable(document)
    line, _, code = blocks[index]
    missing = _missing(code)
    if missing:
        pytest.skip(f"needs {', '.join(missing)}")
    # The blocks before it, which it may build on, then it; each under its
    # own line number, so that a failure names the block.
    script = "\n".join(
        f"exec(compile({c!r}, {f'{document.name}:{n}'!r}, 'exec'))"
        for n, _, c in blocks[: index + 1]
        if not _missing(c)
    )
    env = {**os.environ, "MPLBACKEND": "Agg"}
    done = subprocess.run([sys.executable, "-c", script], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, f"{document.name}:{line}\n{done.stderr[-3000:]}"


def test_the_documents_have_python_examples():
    assert len(CASES) >= 8
