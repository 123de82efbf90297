"""ordpack.trace: one record per coded symbol, with the fields of the
ordtrace program's --tsv output, ready for pandas or matplotlib."""

from typing import Iterator, NamedTuple, Optional

from ._ordpack import Tracer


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

    __slots__ = ("_tracer",)

    def __init__(self, data) -> None:
        self._tracer = Tracer(data, TraceRecord)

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
