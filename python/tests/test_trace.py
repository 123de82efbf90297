"""ordpack.trace: its bits are the stream, and its records are the lines of
ordtrace --tsv."""

import ast
import re
from pathlib import Path

import pytest

import ordpack
from ordpack import _trace
from ordpack._ordpack import _trace_names

# The type of a record's field, by its column's notation.
FIELD_TYPES = {"number": int, "hex4": int, "symbol": int, "cost": float, "flag": bool, "bits": str}


def _bits_to_bytes(bits: str) -> bytes:
    assert len(bits) % 8 == 0
    return int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""


def test_bits_are_the_stream(sample):
    t = ordpack.trace(sample)
    records = list(t)
    assert len(records) == len(sample) + 1
    assert records[-1].symbol == ordpack.END_OF_STREAM
    assert records[-1].position == len(sample)
    assert [r.symbol for r in records[:-1]] == list(sample)
    assert [r.context for r in records] == [0] + list(sample)
    bits = "".join(r.bits for r in records) + t.termination + t.fill
    assert _bits_to_bytes(bits) == ordpack.compress(sample)


def test_the_end_is_known_after_the_last_record():
    t = ordpack.trace(b"xy")
    assert (t.termination, t.fill) == (None, None)
    next(t)
    next(t)
    assert t.termination is None
    next(t)  # END_OF_STREAM
    assert len(t.termination) >= 16 and set(t.fill) == {"0"}
    with pytest.raises(StopIteration):
        next(t)


def test_a_long_run_halves():
    records = list(ordpack.trace(bytes(20000)))
    halved = [r.position for r in records if r.halved]
    assert halved
    # After a halving the context's total is about half what it was.
    after = records[halved[0] + 1]
    assert after.total < records[halved[0]].total


def _symbol_name(symbol: int) -> str:
    if symbol == ordpack.END_OF_STREAM:
        return "END_OF_STREAM"
    printable = 0x20 <= symbol <= 0x7E and chr(symbol) not in "#\""
    return f"'{chr(symbol)}'" if printable else f"0x{symbol:02X}"


def _as_tsv(record) -> list:
    return [
        str(record.position), _symbol_name(record.context), _symbol_name(record.symbol),
        str(record.count), str(record.total), f"{record.cost:.3f}",
        f"{record.low:04X}", f"{record.high:04X}",
        f"{record.narrowed_low:04X}", f"{record.narrowed_high:04X}",
        str(record.owed), "halved" if record.halved else "", record.bits,
        str(record.cum_low), str(record.cum_high), str(record.range),
        f"{record.low_after:04X}", f"{record.high_after:04X}", str(record.paid),
    ]


@pytest.mark.parametrize("name", ["abc", "text", "noise", "zero run", "all values"])
def test_records_match_ordtrace(name, run_program):
    from conftest import SAMPLES

    data = SAMPLES[name]
    output = run_program("ordtrace", data, "--tsv")
    lines = output.decode().split("\n")
    assert lines[0].split("\t")[0] == "pos"
    rows = [line.split("\t") for line in lines[1 : len(data) + 2]]
    t = ordpack.trace(data)
    assert [_as_tsv(r) for r in t] == rows
    ends = dict(line.split("\t")[:2] for line in lines[len(data) + 2 : len(data) + 4])
    assert ends == {"# termination": t.termination, "# fill": t.fill}


@pytest.mark.parametrize("data", [b"", b"abc", b'#"# "quoted" #\t\n' * 40, bytes(range(256))])
def test_tsv_read_without_comment_lines_is_one_row_per_symbol(data, run_program):
    """What follows the records starts with '#', and no cell holds '#' or
    a quote, so csv, and pandas with comment="#", read the records alone."""
    import csv
    import io

    text = run_program("ordtrace", data, "--tsv").decode()
    lines = [line for line in io.StringIO(text) if not line.startswith("#")]
    rows = list(csv.DictReader(lines, delimiter="\t"))
    assert [int(r["pos"]) for r in rows] == list(range(len(data) + 1))
    assert [r["sym"] for r in rows] == [_symbol_name(b) for b in data] + ["END_OF_STREAM"]
    assert all(None not in r and len(r) == 19 for r in rows)
    try:
        import pandas
    except ImportError:
        return
    frame = pandas.read_csv(io.StringIO(text), sep="\t", comment="#", keep_default_na=False)
    assert len(frame) == len(data) + 1
    assert list(frame["sym"]) == [r["sym"] for r in rows]


def _code_blocks(language: str) -> list:
    from pathlib import Path

    text = (Path(__file__).resolve().parents[2] / "docs" / "trace-format.md").read_text()
    blocks = text.split("```" + language + "\n")[1:]
    return [block.split("```")[0] for block in blocks]


def test_the_documented_programs_print_ordtraces_first_record(tmp_path, run_program):
    """docs/trace-format.md's Python and C programs print the header and the
    first record of abc exactly as ordtrace --tsv does."""
    import shutil
    import subprocess
    import sys

    lines = run_program("ordtrace", b"abc", "--tsv").decode().split("\n")
    expected = "\n".join(lines[:2]) + "\n"
    (python,) = _code_blocks("python")[-1:]
    done = subprocess.run([sys.executable, "-c", python], capture_output=True, text=True)
    assert done.stdout == expected
    (c,) = _code_blocks("c")
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler")
    (tmp_path / "record.c").write_text(c)
    subprocess.run([compiler, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-o",
                    str(tmp_path / "record"), str(tmp_path / "record.c")], check=True)
    done = subprocess.run([str(tmp_path / "record")], capture_output=True, text=True)
    assert done.stdout == expected


def _documented_columns(heading: str):
    """The (column, unit) rows of one of docs/trace-format.md's tables of
    columns, in its order; a row that names two columns gives both."""
    text = (Path(__file__).resolve().parents[2] / "docs" / "trace-format.md").read_text()
    section = text.split("## " + heading + "\n")[1].split("\n## ")[0]
    rows = []
    for line in section.split("\n"):
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        for name in re.findall(r"`(\w+)`", cells[0]):
            rows.append((name, cells[2]))
    return rows


@pytest.mark.parametrize(
    "heading,record",
    [("The encoder's columns", ordpack.TraceRecord), ("The decoder's columns", ordpack.DecoderRecord)],
)
def test_the_documented_columns_are_the_librarys(heading, record):
    """docs/trace-format.md lists each trace's columns in the order of its
    records, with the unit the library's column table gives."""
    from ordpack import _compare

    table = {name: (field, unit) for name, field, _, unit, _ in _compare._NAMES["columns"]}
    documented = _documented_columns(heading)
    assert [table[name][0] for name, _ in documented] == list(record._fields)
    assert [unit for _, unit in documented] == [table[name][1] for name, _ in documented]


def _stub_fields(tree, class_name):
    """The (field, type) of a NamedTuple class of the stub, in its order."""
    [record] = [n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == class_name]
    assert [base.id for base in record.bases] == ["NamedTuple"]
    return [(n.target.id, n.annotation.id) for n in record.body if isinstance(n, ast.AnnAssign)]


@pytest.mark.parametrize(
    "trace,record", [("encoder", ordpack.TraceRecord), ("decoder", ordpack.DecoderRecord)]
)
def test_the_record_types_and_their_stub_are_the_column_tables(trace, record):
    """The records are built from the library's table at import; the stub,
    which a type checker reads instead, must list the same fields."""
    names = _trace_names()
    table = {column[0]: column for column in names["columns"]}
    expected = [(table[c][1], FIELD_TYPES[table[c][2]].__name__) for c in names[trace]]
    stub = ast.parse(Path(_trace.__file__).with_name("_trace.pyi").read_text())
    assert _stub_fields(stub, record.__name__) == expected, (
        f"_trace.pyi's {record.__name__} should have these fields, in this order:\n"
        + "\n".join(f"    {field}: {kind}" for field, kind in expected)
    )
    assert [(f, record.__annotations__[f].__name__) for f in record._fields] == expected
    for column in names[trace]:
        _, field, _, unit, meaning = table[column]
        doc = getattr(record, field).__doc__
        assert doc.startswith(meaning), field
        rest = doc[len(meaning):]
        assert re.search(rf"\b{column}\b", rest) and unit in rest, (field, doc)
    # The stub declares everything the package takes from _trace.
    declared = {n.name for n in stub.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    assert declared == {name for name in ordpack.__all__ if hasattr(_trace, name)}


def test_records_hold_the_types_their_fields_declare(sample):
    stream = ordpack.compress(sample)
    for records, record in (
        (ordpack.trace(sample), ordpack.TraceRecord),
        (ordpack.trace_decoder(stream), ordpack.DecoderRecord),
    ):
        declared = [record.__annotations__[field] for field in record._fields]
        for r in records:
            assert type(r) is record
            assert [type(value) for value in r] == declared, r
