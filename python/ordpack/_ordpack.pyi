"""Type stubs of the extension behind the ordpack package."""

from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple

from _typeshed import ReadableBuffer as Buffer

END_OF_STREAM: int
"""The symbol that ends every stream, after the byte values 0..255."""
library_version: str
"""The version of the coder library the module was built from."""

class CorruptStreamError(ValueError):
    """The data is not a stream ordpack writes."""

    kind: str
    """'cut', 'damaged' or 'extended'."""

class CutStreamError(CorruptStreamError, EOFError):
    """A stream cut short (kind 'cut'): an EOFError too, as in bz2."""

def compress(data: Buffer) -> bytes:
    """The stream the ordpack program writes for data."""

def decompress(data: Buffer) -> bytes:
    """The bytes of the one stream data holds; CorruptStreamError if data
    is cut (CutStreamError), damaged or extended."""

def compress_bound(size: int, /) -> int:
    """The largest stream that size input bytes can give."""

class Compressor:
    """Incremental encoder: compress() pieces, then flush() once."""

    def __init__(self) -> None: ...
    def compress(self, data: Buffer, /) -> bytes: ...
    def flush(self) -> bytes: ...

class Decompressor:
    """Incremental decoder of one stream, as bz2.BZ2Decompressor."""

    def __init__(self) -> None: ...
    def decompress(self, data: Buffer, max_length: int = -1) -> bytes: ...
    @property
    def eof(self) -> bool: ...
    @property
    def needs_input(self) -> bool: ...
    @property
    def unused_data(self) -> bytes: ...

class Tracer(Iterator[Any]):
    def __init__(self, data: Buffer, record_type: Callable[..., Any]) -> None: ...
    def __next__(self) -> Any: ...
    @property
    def termination(self) -> Optional[str]: ...
    @property
    def fill(self) -> Optional[str]: ...

class DecoderTracer(Iterator[Any]):
    def __init__(self, stream: Buffer, record_type: Callable[..., Any]) -> None: ...
    def __next__(self) -> Any: ...
    @property
    def end(self) -> Optional[dict]: ...

def _compare(
    ours: Buffer, theirs: Buffer, mode: int, /
) -> Tuple[int, int, Tuple[str, ...], Tuple[str, ...], Tuple[str, ...], str, str, Tuple[str, ...]]: ...
def _worked_step(data: Buffer, position: int, /) -> str: ...
def _page_style() -> str: ...
def _check_cases(decoder: bool, /) -> List[Tuple[str, str, bytes]]: ...
def _check_case(
    decoder: bool, index: int, accepted: bool, output: Buffer, trace: Optional[bytes], /
) -> Tuple[int, str, str, Optional[tuple]]: ...
def _trace_names() -> Dict[str, Tuple[Any, ...]]: ...
