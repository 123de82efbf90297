"""ordpack.compare and ordtrace --compare against a learner's encoder with
mistakes switched on one at a time, and ordpack.trace_decoder."""

import os
import re
import subprocess
import sys
import warnings
from pathlib import Path

import pytest

import ordpack
from conftest import SAMPLES

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "test_support"))
import learner_coder  # noqa: E402

INPUTS = {
    "text": SAMPLES["text"],
    "30000 a": b"a" * 30000,
    # Its termination pays an owed bit.
    "owing end": b"aa daeeaaa",
}

OLD_COLUMNS = learner_coder.COLUMNS[:13]

# The first difference, as (position, fields), for the learner's trace with
# every column, with the 13 original columns only, and for its stream.
MISTAKES = [
    ("range-without-plus-one", "text", (0, "range"), (2, "nhigh"), (4, "bits")),
    ("range-without-plus-one", "owing end", (0, "range"), (4, "nlow,nhigh"), (6, "bits")),
    ("high-from-new-low", "text",
     (0, "nhigh,bits,low_after,high_after"), (0, "nhigh,bits"), (0, "bits")),
    ("halving-floor", "30000 a",
     (16128, "total,cost,nlow,nhigh,cum_low,cum_high,low_after,high_after"),
     (16128, "total,cost,nlow,nhigh"), (16209, "bits")),
    ("halving-floor", "text", None, None, None),  # no row reaches 16384
    ("halving-at-16383", "30000 a", (16126, "halved"), (16126, "halved"), (16490, "bits")),
    ("counted-before-coding", "text",
     (0, "count,total,cost,nlow,nhigh,bits,cum_high,low_after,high_after"),
     (0, "count,total,cost,nlow,nhigh,bits"), (2, "bits")),
    ("owed-as-the-settled-bit", "text", (2, "bits"), (2, "bits"), (2, "bits")),
    # Only the stream shows what the records do not hold.
    ("owed-after-termination", "owing end", None, None, (10, "bits")),
    ("owed-after-termination", "text", None, None, None),  # nothing owed at the end
    ("fill-of-a-whole-byte", "text", None, None, (20000, "bits")),
    (None, "text", None, None, None),
    (None, "30000 a", None, None, None),
]


def _ordtrace():
    path = os.environ.get("ORDTRACE_PROGRAM")
    if not path or not os.path.exists(path):
        pytest.skip("ORDTRACE_PROGRAM is not set to a built program")
    return path


def _compare_program(tmp_path, theirs: bytes, data: bytes, *options: str):
    (tmp_path / "theirs").write_bytes(theirs)
    (tmp_path / "data").write_bytes(data)
    return subprocess.run(
        [_ordtrace(), *options, "--compare", str(tmp_path / "theirs"), str(tmp_path / "data")],
        capture_output=True,
    )


def _line(expected):
    return "same" if expected is None else "differ at symbol %d: %s" % expected


def _compared(*args, **kwargs):
    """ordpack.compare, taking the notes on the rows after the records
    (termination, fill, stream) that records cannot repeat, and only them."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        difference = ordpack.compare(*args, **kwargs)
    assert all("was not compared" in str(w.message) for w in caught)
    return difference


def _as_pair(difference):
    return None if difference is None else (difference.position, ",".join(difference.fields))


@pytest.mark.parametrize("mistake,name,full,old,stream", MISTAKES)
def test_the_first_difference_of_each_mistake(mistake, name, full, old, stream, tmp_path):
    data = INPUTS[name]
    records, their_stream = learner_coder.records(data, mistake)
    old_records = [{column: r[column] for column in OLD_COLUMNS} for r in records]
    cases = [
        (records, learner_coder.trace_text(data, mistake).encode(), full),
        (old_records, learner_coder.trace_text(data, mistake, OLD_COLUMNS).encode(), old),
        (their_stream, their_stream, stream),
    ]
    for theirs, _, expected in cases:
        if expected is None and theirs is not their_stream:
            # Records that all agree: the termination and the fill, which
            # records do not hold, are noted as not compared.
            with pytest.warns(UserWarning, match="^the trace has no line '# termination'"):
                assert ordpack.compare(data, theirs) is None
        else:
            assert _as_pair(ordpack.compare(data, theirs)) == expected
    # The program says the same (where it is built).
    # A trace without the termination and the fill is told so, when its
    # records all agree; a stream has nothing to note.
    not_compared = "".join(
        f"{tmp_path / 'theirs'}: the trace has no line '# {row}': the {row} was not compared\n"
        for row in ("termination", "fill")
    ).encode()
    for _, theirs_file, expected in cases:
        done = _compare_program(tmp_path, theirs_file, data)
        assert done.stdout.decode().split("\n")[0] == _line(expected)
        assert done.returncode == (0 if expected is None else 1)
        trace = theirs_file is not their_stream
        assert done.stderr == (not_compared if trace and expected is None else b"")


def test_a_difference_gives_both_cells_and_the_worked_value(tmp_path):
    data = INPUTS["text"]
    records, _ = learner_coder.records(data, "range-without-plus-one")
    d = ordpack.compare(data, records)
    assert (d.ours, d.theirs) == ({"range": "65536"}, {"range": "65535"})
    assert "range = high - low + 1 = 0xFFFF - 0x0000 + 1 = 65535 - 0 + 1 = 65536" in d.explanation
    # On the same text the module's answer is the program's, line for line.
    text = learner_coder.trace_text(data, "range-without-plus-one")
    done = _compare_program(tmp_path, text.encode(), data)
    assert done.stdout.decode() == str(ordpack.compare(data, text))


def test_a_stream_difference_names_the_symbol_that_sent_the_bit():
    data = INPUTS["30000 a"]
    their_stream = learner_coder.stream(data, "halving-floor")
    d = ordpack.compare(data, their_stream)
    ours = list(ordpack.trace(data))
    offset = sum(len(r.bits) for r in ours[: d.position])
    assert d.ours == {"bits": ours[d.position].bits}
    # Every bit before the symbol's agrees; one of its bits does not.
    ours_bits = "".join(r.bits for r in ours)
    theirs_bits = "".join(f"{b:08b}" for b in their_stream)
    assert ours_bits[:offset] == theirs_bits[:offset]
    assert ours_bits[: offset + len(d.ours["bits"])] != theirs_bits[: offset + len(d.ours["bits"])]
    assert "compare it: ordtrace --compare YOUR-TRACE from-file" in d.explanation


def test_records_as_csv_dicts_decimal_and_0x_are_read():
    data = INPUTS["owing end"]
    text = learner_coder.trace_text(data, None, ["pos", "sym", "ctx", "nlow", "nhigh", "cost"],
                                    decimal=True, hex_prefix=True)
    import csv
    import io

    rows = list(csv.DictReader(io.StringIO(text), delimiter="\t"))
    assert rows[0]["sym"] == "97" and rows[0]["nlow"].startswith("0x")
    assert _compared(data, rows) is None
    assert _compared(data, text) is None
    rows[3]["nhigh"] = "0x1"
    assert _as_pair(ordpack.compare(data, rows)) == (3, "nhigh")


def test_columns_that_are_not_the_traces_are_ignored_with_a_warning():
    records = [{"pos": i, "colour": "blue"} for i in range(3)]
    with pytest.warns(UserWarning, match="'colour', is not one of the trace's; it is ignored"):
        assert ordpack.compare(b"ab", records) is None


def test_malformed_records_raise_naming_the_line_and_cell():
    with pytest.raises(ValueError, match=r"^line 3, cell 2 \(sym\): 'zz' is not a symbol"):
        ordpack.compare(b"ab", [{"pos": 0, "sym": 97}, {"pos": 1, "sym": "zz"}])
    with pytest.raises(ValueError, match="no column 'pos'"):
        ordpack.compare(b"ab", [{"sym": 97}])


@pytest.mark.parametrize(
    "records,message",
    [
        ([{"pos": 0, "sym": 97}, {"pos": "", "sym": ""}], "record 1, field pos: empty where a number is due"),
        ([{"pos": 0, "nlow": 0x609F}, {"pos": 1, "nlow": None}], "record 1, field nlow: None where a hex4 is due"),
        ([{"pos": 0, "count": 1}, {"pos": 1, "count": True}], "record 1, field count: a boolean where a number is due"),
        ([{"pos": 0, "sym": 97}, {"pos": 1}], "record 1 has no field 'sym'"),
    ],
)
def test_empty_missing_and_boolean_values_are_errors_never_dropped(records, message):
    # A record of empty cells is a blank line, which a trace skips: one
    # record too many would compare "same".
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        ordpack.compare(b"a", records)


def test_the_librarys_column_lists_are_the_traces_and_keep_pythons_names():
    from ordpack import _compare

    names = _compare._NAMES
    # Each trace's columns in TSV order, as a learner prints them.
    assert list(names["encoder"]) == learner_coder.COLUMNS
    assert list(names["decoder"]) == learner_coder.DECODER_COLUMNS
    # The records' fields, which callers use by name, come from the table:
    # a renamed record name in the table would break them.
    assert ordpack.TraceRecord._fields == (
        "position", "context", "symbol", "count", "total", "cost", "low", "high",
        "narrowed_low", "narrowed_high", "owed", "halved", "bits", "cum_low", "cum_high",
        "range", "low_after", "high_after", "paid",
    )
    assert ordpack.DecoderRecord._fields == (
        "position", "context", "low", "high", "code", "range", "total", "target", "symbol",
        "cum_low", "cum_high", "count", "narrowed_low", "narrowed_high", "low_after",
        "high_after", "code_after", "halved", "read",
    )
    assert _compare._MODES == ("encoder", "encoder_stream", "encoder_trace", "decoder")
    assert names["verdicts"] == ("decoding", "accepted", "cut", "damaged", "extended")


def test_decoder_records_share_the_encoders_fields(sample):
    stream = ordpack.compress(sample)
    decoded = ordpack.trace_decoder(stream)
    records = list(decoded)
    assert decoded.end["verdict"] == "accepted"
    encoded = list(ordpack.trace(sample))
    assert len(records) == len(encoded)
    shared = [f for f in ordpack.DecoderRecord._fields if f in ordpack.TraceRecord._fields]
    assert len(shared) == 15
    for d, e in zip(records, encoded):
        assert [getattr(d, f) for f in shared] == [getattr(e, f) for f in shared]
    bits = decoded.end["start"] + "".join(r.read for r in records) + decoded.end["fill"]
    assert bits == "".join(f"{b:08b}" for b in stream)
    assert _compared(stream, records, decoder=True) is None


@pytest.mark.parametrize(
    "change,kind,records",
    [
        (lambda s: s[:-2], "cut", 23),
        (lambda s: s + b"\0", "extended", 25),
        (lambda s: s[:-1] + b"\x01", "damaged", 25),
    ],
)
def test_a_refused_stream_yields_its_records_then_raises(change, kind, records):
    stream = change(ordpack.compress(b"hello world, hello there"))
    decoded = ordpack.trace_decoder(stream)
    got = []
    with pytest.raises(ordpack.CorruptStreamError) as error:
        for record in decoded:
            got.append(record)
    assert error.value.kind == kind
    assert str(error.value) == f"ordpack stream {kind}: " + decoded.end["reason"]
    assert len(got) == records
    with pytest.raises(StopIteration):
        next(decoded)


DECODER_MISTAKES = [
    ("target-without-minus-one", "text", (624, "target")),
    ("target-without-minus-one", "30000 a", (18860, "target")),
    ("code-not-flipped", "text", (1, "code_after")),
    (None, "text", None),
    (None, "30000 a", None),
]


@pytest.mark.parametrize("mistake,name,expected", DECODER_MISTAKES)
def test_the_first_difference_of_each_decoder_mistake(mistake, name, expected, tmp_path):
    stream = ordpack.compress(INPUTS[name])
    text = learner_coder.decoder_trace_text(stream, mistake)
    records = learner_coder.decoder_records(stream, mistake)
    assert _as_pair(_compared(stream, records, decoder=True)) == expected
    assert _as_pair(_compared(stream, text, decoder=True)) == expected
    # The program says the same (where it is built).
    done = _compare_program(tmp_path, text.encode(), stream, "--decoder")
    assert done.stdout.decode().split("\n")[0] == _line(expected)
    assert done.returncode == (0 if expected is None else 1)
