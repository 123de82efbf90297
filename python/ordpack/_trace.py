"""ordpack.trace and ordpack.trace_decoder: one record per coded or
decoded symbol, with the fields of the ordtrace program's --tsv and
--decoder --tsv output (docs/trace-format.md), ready for pandas or
matplotlib."""

from typing import Iterator, NamedTuple, Optional

from ._display import decoder_trace_html, trace_html
from ._ordpack import DecoderTracer, Tracer


class TraceRecord(NamedTuple):
    """What the encoder did for one symbol (a column of ``ordtrace --tsv``
    each; the column's name there in brackets)."""

    position: int
    """Offset of the byte in the input; END_OF_STREAM's is the input's length (pos)."""
    context: int
    """The previous byte, 0 before the first (ctx)."""
    symbol: int
    """The byte, or END_OF_STREAM (256) (sym)."""
    count: int
    """The symbol's count in its context before it was coded (count)."""
    total: int
    """The context's total count before the symbol was coded (total)."""
    cost: float
    """log2(total / count): the model's ideal cost in bits (cost)."""
    low: int
    """The coding interval before the symbol, inclusive (low)."""
    high: int
    """(high)"""
    narrowed_low: int
    """The symbol's share of the interval, before settled bits shift out (nlow)."""
    narrowed_high: int
    """(nhigh)"""
    owed: int
    """Owed bits after the symbol: straddles not yet paid (owed)."""
    halved: bool
    """Whether the new context's counts were halved (halved)."""
    bits: str
    """The bits the symbol appended to the stream, owed ones paid included,
    as '0' and '1' (bits)."""
    cum_low: int
    """The counts below the symbol's in its context: it owns [cum_low,
    cum_high) of total (cum_low)."""
    cum_high: int
    """cum_low + count (cum_high)."""
    range: int
    """high - low + 1, the interval's width before the symbol (range)."""
    low_after: int
    """The interval once the settled bits are shifted out and any straddle
    is expanded: the next record's low and high (low_after)."""
    high_after: int
    """(high_after)"""
    paid: int
    """How many of the bits paid owed bits: they follow the first bit, each
    its opposite (paid)."""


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


class DecoderRecord(NamedTuple):
    """What the decoder did for one symbol (a column of ``ordtrace --decoder
    --tsv`` each; the column's name there in brackets). The fields it shares
    with TraceRecord are equal to the encoder's for the same data."""

    position: int
    """Offset of the byte it restores; END_OF_STREAM's is the output's length (pos)."""
    context: int
    """The previous byte, 0 before the first (ctx)."""
    low: int
    """The interval before the symbol, inclusive (low)."""
    high: int
    """(high)"""
    code: int
    """The code register: the next 16 stream bits, in [low, high] (code)."""
    range: int
    """high - low + 1 (range)."""
    total: int
    """The context's total count (total)."""
    target: int
    """((code - low + 1) * total - 1) // range: the count it searches for (target)."""
    symbol: int
    """The byte found, or END_OF_STREAM (256): cum_low <= target < cum_high (sym)."""
    cum_low: int
    """The counts below the symbol's in its context (cum_low)."""
    cum_high: int
    """cum_low + count (cum_high)."""
    count: int
    """The symbol's count before it is counted (count)."""
    narrowed_low: int
    """The symbol's share of the interval, as the encoder narrows it (nlow)."""
    narrowed_high: int
    """(nhigh)"""
    low_after: int
    """The interval after the renormalisation (low_after)."""
    high_after: int
    """(high_after)"""
    code_after: int
    """The code register after it, the bits read shifted in (code_after)."""
    halved: bool
    """Whether the new context's counts were halved (halved)."""
    read: str
    """The stream bits the renormalisation shifted in, as '0' and '1' (read)."""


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
