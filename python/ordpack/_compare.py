"""ordpack.compare: someone's coder against ours, as ``ordtrace --compare``
compares it (docs/check-your-coder.md)."""

import html
import warnings
from typing import Any, Dict, Iterable, NamedTuple, Tuple, Union

from ._ordpack import _compare, _trace_names


class Difference(NamedTuple):
    """The first step where their coder and ours differ."""

    position: int
    """The symbol's position: the byte's offset, END_OF_STREAM's the input's length."""
    fields: Tuple[str, ...]
    """The columns that differ there, in the trace's column order: "pos" when
    their records end early or run on, "bits" for a stream."""
    ours: Dict[str, str]
    """Our cell of each differing field, as ``ordtrace --tsv`` writes it ("" if
    we have no record there). For a stream: the bits our symbol sent."""
    theirs: Dict[str, str]
    """Their cell of each differing field, as they wrote it. For a stream:
    their bits in the same places."""
    explanation: str
    """What ``ordtrace --compare`` prints after its first line."""

    @property
    def line(self) -> str:
        """The first line of ``ordtrace --compare``."""
        return f"differ at symbol {self.position}: {','.join(self.fields)}"

    def __str__(self) -> str:
        return self.line + "\n" + self.explanation

    def _repr_html_(self) -> str:
        """In a notebook: the first line, the differing cells, ours beside
        theirs, and the explanation."""
        rows = "".join(
            f"<tr><td>{html.escape(field)}</td><td>{html.escape(self.ours[field])}</td>"
            f"<td>{html.escape(self.theirs[field])}</td></tr>"
            for field in self.fields
        )
        return (
            '<div class="ordpack-difference">'
            f"<p><strong>{html.escape(self.line)}</strong></p>"
            '<table style="font-family:monospace"><thead><tr><th>field</th><th>ours</th>'
            f"<th>theirs</th></tr></thead><tbody>{rows}</tbody></table>"
            f'<pre style="white-space:pre-wrap">{html.escape(self.explanation)}</pre></div>'
        )


_NAMES = _trace_names()
# The trace's columns as the library declares them: a record's field names
# (TraceRecord's, or the columns' own) to the column, and each column's
# notation.
_COLUMN_OF = {record: name for name, record, *_ in _NAMES["columns"]}
_NOTATION = {name: notation for name, _, notation, *_ in _NAMES["columns"]}
_MODES = _NAMES["modes"]


def _cell(number: int, column: str, value: Any) -> str:
    notation = _NOTATION.get(column)
    # A value that writes an empty cell, or a mark where a number is due,
    # is an error: a record of empty cells would be read as a blank line.
    if value is None or (value == "" and notation not in ("flag", "bits")) or (
        isinstance(value, bool) and notation != "flag"
    ):
        due = f"a {notation}" if notation else "a value"
        shown = "a boolean" if isinstance(value, bool) else "empty" if value == "" else repr(value)
        raise ValueError(f"record {number}, field {column}: {shown} where {due} is due")
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "halved" if value else ""
    if notation == "hex4" and isinstance(value, int):
        return f"0x{value:X}"
    if isinstance(value, float):
        return repr(value)
    return str(value)


def _as_mapping(record: Any) -> Dict[str, Any]:
    if isinstance(record, dict):
        return record
    if hasattr(record, "_asdict"):
        return record._asdict()
    raise TypeError(f"a record must be a dict or a named tuple, not {type(record).__name__}")


def _trace_text(records: Iterable[Any]) -> bytes:
    """Their records as the text of a trace: the first record's keys are the
    columns, in its order."""
    lines = []
    columns = None
    for number, record in enumerate(records):
        fields = _as_mapping(record)
        if columns is None:
            keys = list(fields)
            columns = [_COLUMN_OF.get(key, key) for key in keys]
            lines.append("\t".join(columns))
        try:
            cells = [_cell(number, c, fields[k]) for c, k in zip(columns, keys)]
        except KeyError as missing:
            raise ValueError(f"record {number} has no field {missing}") from None
        if any("\t" in cell or "\n" in cell for cell in cells):
            raise ValueError(f"record {number} has a tab or a line break in a field")
        lines.append("\t".join(cells))
    if columns is None:
        lines.append("pos")
    return ("\n".join(lines) + "\n").encode()


def compare(
    data, theirs: Union[bytes, bytearray, memoryview, str, Iterable[Any]], *, decoder: bool = False
):
    """Compare their coder with ours on data (any bytes-like object).

    theirs is their stream (bytes-like), the text of their trace (str), or
    their records: an iterable of dicts or named tuples keyed by the trace's
    column names (pos, ctx, sym, ...) or by TraceRecord's field names, any
    subset of them with ``pos`` among them. Values may be numbers or cells
    as ``ordtrace --tsv`` writes them; ``cost`` is compared to 0.001 bits.

    With decoder=True, data is a stream and theirs their decoder's trace
    (str or records), compared with ordpack.trace_decoder(data).

    Returns None when they agree, else the Difference at the first step
    that differs. A malformed trace raises ValueError, naming the line and
    the cell, as does a record with an empty, missing or boolean value where
    a number is due, naming the record and the field; columns that are not
    the trace's are ignored with a warning, as are the rows after the
    records (termination, fill) that a trace does not repeat.
    """
    if isinstance(theirs, (bytes, bytearray, memoryview)):
        if decoder:
            raise TypeError("with decoder=True, theirs must be a trace, not a stream")
        text, mode = theirs, "encoder_stream"
    elif isinstance(theirs, str):
        text, mode = theirs.encode(), "decoder" if decoder else "encoder_trace"
    else:
        text, mode = _trace_text(theirs), "decoder" if decoder else "encoder_trace"
    status, position, fields, ours, their_cells, _, explanation, notes = _compare(
        data, text, _MODES.index(mode)
    )
    for note in notes:  # columns of theirs that are not the trace's
        warnings.warn(note, stacklevel=2)
    if status == 0:
        return None
    return Difference(
        position,
        fields,
        dict(zip(fields, ours)),
        dict(zip(fields, their_cells)),
        explanation,
    )
