"""ordpack: order-1 adaptive arithmetic coding, with the interface of the
standard library's compression modules (bz2, lzma).

    compress(data) / decompress(data)     one-shot, exactly the programs' streams
    Compressor / Decompressor             incremental, in pieces of any size
    open(file, mode) -> OrdpackFile       files, binary or text, streamed
    trace(data)                           the coder's work, symbol by symbol
    trace_decoder(stream)                 the decoder's work, symbol by symbol
    compare(data, theirs)                 another coder's trace or stream against ours
    worked_step(data, position)           one step as the worked figure of ordtrace's page
    check_coder(encode)                   their encoder on every case of ordtrace --check-coder
    check_decoder(decode)                 their decoder on our streams and damaged ones
    CorruptStreamError                    a cut, damaged or extended stream
    CutStreamError                        a cut one: an EOFError too

In a notebook, traces, decoder traces and comparisons' answers show as
tables, and a worked step as the page's figure.

The coding runs in C++ with the GIL released.
"""

from ._ordpack import (
    END_OF_STREAM,
    Compressor,
    CorruptStreamError,
    CutStreamError,
    Decompressor,
    compress,
    compress_bound,
    decompress,
    library_version,
)
from ._file import OrdpackFile, open
from ._trace import DecoderRecord, DecoderTrace, Trace, TraceRecord, trace, trace_decoder
from ._compare import Difference, compare
from ._display import WorkedStep, worked_step
from ._check import CaseResult, CheckReport, check_coder, check_decoder

__version__ = library_version

# Shown, and pickled, under the package's name rather than the private
# modules they live in.
for _public in (
    OrdpackFile, open, Trace, TraceRecord, trace, DecoderTrace, DecoderRecord, trace_decoder,
    Difference, compare, WorkedStep, worked_step,
    CaseResult, CheckReport, check_coder, check_decoder,
):
    _public.__module__ = __name__
del _public

__all__ = [
    "END_OF_STREAM",
    "Compressor",
    "CaseResult",
    "CheckReport",
    "CorruptStreamError",
    "CutStreamError",
    "DecoderRecord",
    "DecoderTrace",
    "Decompressor",
    "Difference",
    "OrdpackFile",
    "Trace",
    "TraceRecord",
    "WorkedStep",
    "check_coder",
    "check_decoder",
    "compare",
    "compress",
    "compress_bound",
    "decompress",
    "open",
    "trace",
    "trace_decoder",
    "worked_step",
]
