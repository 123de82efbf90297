"""Type stubs of ordpack.trace and ordpack.trace_decoder.

The record types are built at import from the library's column table
(trace/trace_columns.cpp, and each trace's column list), which a type
checker cannot run: their fields are written out here, in the trace's TSV
order, each typed by its column's notation (number, hex4, symbol: int;
cost: float; flag: bool; bits: str). python/tests/test_trace.py holds them
to the table; the fields' docstrings are the table's, at run time.
"""

from typing import Iterator, NamedTuple, Optional

from _typeshed import ReadableBuffer as Buffer

class TraceRecord(NamedTuple):
    """What the encoder did for one symbol: a field per column of
    ``ordtrace --tsv``, in its order (docs/trace-format.md)."""

    position: int
    context: int
    symbol: int
    count: int
    total: int
    cost: float
    low: int
    high: int
    narrowed_low: int
    narrowed_high: int
    owed: int
    halved: bool
    bits: str
    cum_low: int
    cum_high: int
    range: int
    low_after: int
    high_after: int
    paid: int

class Trace:
    """Iterator over the TraceRecords of one input, END_OF_STREAM last."""

    def __init__(self, data: Buffer) -> None: ...
    def _repr_html_(self) -> str: ...
    def __iter__(self) -> Iterator[TraceRecord]: ...
    def __next__(self) -> TraceRecord: ...
    @property
    def termination(self) -> Optional[str]: ...
    @property
    def fill(self) -> Optional[str]: ...

def trace(data: Buffer) -> Trace:
    """Trace the coding of data (any bytes-like object), symbol by symbol."""

class DecoderRecord(NamedTuple):
    """What the decoder did for one symbol: a field per column of
    ``ordtrace --decoder --tsv``, in its order."""

    position: int
    context: int
    low: int
    high: int
    code: int
    range: int
    total: int
    target: int
    symbol: int
    cum_low: int
    cum_high: int
    count: int
    narrowed_low: int
    narrowed_high: int
    low_after: int
    high_after: int
    code_after: int
    halved: bool
    read: str

class DecoderTrace:
    """Iterator over the DecoderRecords of one stream, END_OF_STREAM last."""

    def __init__(self, stream: Buffer) -> None: ...
    def _repr_html_(self) -> str: ...
    def __iter__(self) -> Iterator[DecoderRecord]: ...
    def __next__(self) -> DecoderRecord: ...
    @property
    def end(self) -> Optional[dict]: ...

def trace_decoder(stream: Buffer) -> DecoderTrace:
    """Trace the decoding of stream (any bytes-like object), symbol by symbol."""
