"""ordpack.trace and ordpack.trace_decoder: one record per coded or
decoded symbol, with the fields of the ordtrace program's --tsv and
--decoder --tsv output (docs/trace-format.md), ready for pandas or
matplotlib."""

from typing import Any, Iterator, NamedTuple, Optional

from ._display import decoder_trace_html, trace_html
from ._ordpack import DecoderTracer, Tracer, _trace_names

# The library's column table, from which the records' types are built.
_NAMES = _trace_names()
_COLUMNS = {column[0]: column for column in _NAMES["columns"]}
# Each notation as a record's field holds it.
_FIELD_TYPE = {"number": int, "hex4": int, "symbol": int, "cost": float, "bits": str, "flag": bool}


def _field_doc(column: str, unit: str, meaning: str) -> str:
    return f"{meaning}. The column {column} of the TSV; unit: {unit}."


def _record_type(name: str, trace: str, doc: str) -> Any:
    """The NamedTuple of one trace's records: a field per column, in the
    trace's TSV order (the order in which the extension fills them), named,
    typed and described as the library's column table says."""
    columns = [_COLUMNS[column] for column in _NAMES[trace]]
    fields = [(field, _FIELD_TYPE[notation]) for _, field, notation, _, _ in columns]
    record = NamedTuple(name, fields)
    record.__doc__ = doc
    record.__module__ = __name__
    for column, field, _, unit, meaning in columns:
        getattr(record, field).__doc__ = _field_doc(column, unit, meaning)
    return record


TraceRecord = _record_type(
    "TraceRecord",
    "encoder",
    """What the encoder did for one symbol: a field per column of
    ``ordtrace --tsv``, in its order (docs/trace-format.md).""",
)


class Trace:
    """Iterator over the TraceRecords of one input, END_OF_STREAM last.

    Once the END_OF_STREAM record has been produced, ``termination`` holds
    the termination's bits and ``fill`` the zero bits after it, so that
    ``"".join(r.bits for r in records) + termination + fill`` is the stream
    ``compress(data)`` gives, bit for bit. Before that both are None.
    """

    __slots__ = ("_tracer", "_data")

    def __init__(self, data) -> None:
        self._tracer = Tracer(data, TraceRecord)
        self._data = data

    def _repr_html_(self) -> str:
        """The records as a table in a notebook, from a trace of its own
        of the same data: showing a trace does not use it up."""
        return trace_html(Trace(self._data), memoryview(self._data).nbytes)

    def __iter__(self) -> Iterator[TraceRecord]:
        return self

    def __next__(self) -> TraceRecord:
        return next(self._tracer)

    @property
    def termination(self) -> Optional[str]:
        """The 16 termination bits with the owed bits paid after the first."""
        return self._tracer.termination

    @property
    def fill(self) -> Optional[str]:
        """The 1 to 8 zero bits that end the stream on a byte boundary."""
        return self._tracer.fill


def trace(data) -> Trace:
    """Trace the coding of data (any bytes-like object), symbol by symbol.

    The records come from the library's own encoder, watched around each
    symbol as the ordtrace program watches it. The input is read as the
    records are taken, so a long input can be traced without holding all
    its records.
    """
    return Trace(data)


DecoderRecord = _record_type(
    "DecoderRecord",
    "decoder",
    """What the decoder did for one symbol: a field per column of
    ``ordtrace --decoder --tsv``, in its order. The fields it shares with
    TraceRecord are equal to the encoder's for the same data.""",
)


class DecoderTrace:
    """Iterator over the DecoderRecords of one stream, END_OF_STREAM last.

    A stream that the decoder refuses (cut, damaged or extended) yields the
    records up to the step where the decoder finds out, and then raises
    CorruptStreamError, whose message says why. ``end`` then holds a dict
    with the verdict ('accepted', 'cut', 'damaged' or 'extended'), the
    reason, the first 16 bits ('start') and the fill; before, None.
    """

    __slots__ = ("_tracer", "_data")

    def __init__(self, stream) -> None:
        self._tracer = DecoderTracer(stream, DecoderRecord)
        self._data = stream

    def _repr_html_(self) -> str:
        """The records as a table in a notebook, with the stream's verdict
        below them, from a trace of its own of the same stream."""
        return decoder_trace_html(DecoderTrace(self._data), memoryview(self._data).nbytes)

    def __iter__(self) -> Iterator[DecoderRecord]:
        return self

    def __next__(self) -> DecoderRecord:
        return next(self._tracer)

    @property
    def end(self) -> Optional[dict]:
        return self._tracer.end


def trace_decoder(stream) -> DecoderTrace:
    """Trace the decoding of stream (any bytes-like object), symbol by
    symbol, as ``ordtrace --decoder`` shows it. The records come from the
    library's own decoder, run one symbol at a time."""
    return DecoderTrace(stream)
