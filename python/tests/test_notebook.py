"""The teaching notebook, python/notebooks/learn.ipynb, run headless as a
reader runs it: every cell without an error, and its tables and figures
shown (the HTML of traces, of worked steps and of compare's answer)."""

import os
from pathlib import Path

import pytest

import ordpack

nbformat = pytest.importorskip("nbformat", reason="Debian: apt-get install python3-nbformat")
nbclient = pytest.importorskip("nbclient", reason="Debian: apt-get install python3-nbclient")
pytest.importorskip("ipykernel", reason="Debian: apt-get install python3-ipykernel")

NOTEBOOK = Path(__file__).resolve().parents[1] / "notebooks" / "learn.ipynb"

# What each kind of display puts in the cell's HTML.
SHOWN = {
    "ordpack.trace(sentence)": '<table class="ordpack-trace"',
    "ordpack.trace_decoder(stream)": '<table class="ordpack-trace"',
    "ordpack.worked_step(sentence, cheap.position)": '<div class="ordpack-figure">',
    "difference\n": '<div class="ordpack-difference">',
    "ordpack.worked_step(text, difference.position)": '<div class="ordpack-figure">',
}


def test_the_notebook_runs_and_shows_its_figures(tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel imports the ordpack this interpreter imports.
    package = str(Path(ordpack.__file__).resolve().parents[1])
    env_path = os.pathsep.join([package] + [p for p in [os.environ.get("PYTHONPATH")] if p])
    client = nbclient.NotebookClient(
        notebook, timeout=300, kernel_name="python3", resources={"metadata": {"path": str(tmp_path)}}
    )
    client.execute(env={**os.environ, "PYTHONPATH": env_path, "PYDEVD_DISABLE_FILE_VALIDATION": "1"})
    shown = {}
    for cell in notebook.cells:
        if cell.cell_type != "code":
            continue
        assert not [o for o in cell.outputs if o.output_type == "error"], cell.source
        html = "".join(o.get("data", {}).get("text/html", "") for o in cell.outputs)
        for call, mark in SHOWN.items():
            if cell.source.rstrip().endswith(call.rstrip()):
                shown[call] = mark in html
    assert shown == {call: True for call in SHOWN}
