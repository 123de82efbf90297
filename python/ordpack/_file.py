"""ordpack.open and OrdpackFile: a stream in a file, read or written in
constant memory, with the interface of bz2.open and bz2.BZ2File."""

import builtins
import copy
import io
import os
from typing import IO, Any, List, Optional, Union

from ._ordpack import Compressor, CorruptStreamError, Decompressor

# Stream bytes taken from the file at a time, and the reader's buffer.
_CHUNK = 64 * 1024
# Decoded bytes per step when reading everything or skipping ahead.
_SKIP = 1024 * 1024

_CLOSED, _READ, _WRITE = 0, 1, 2

_MODES = {
    "": ("rb", _READ),
    "r": ("rb", _READ),
    "rb": ("rb", _READ),
    "w": ("wb", _WRITE),
    "wb": ("wb", _WRITE),
    "x": ("xb", _WRITE),
    "xb": ("xb", _WRITE),
    "a": ("ab", _WRITE),
    "ab": ("ab", _WRITE),
}

FileName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _corrupt(kind: str, message: str) -> CorruptStreamError:
    error = CorruptStreamError(message)
    error.kind = kind
    return error


class _StreamReader(io.RawIOBase):
    """The decoded bytes of the one stream in fp, as a raw stream.

    The stream must end the file: bytes after it are refused, as the
    ordunpack program refuses them. Seeking goes forward by decoding and
    back by decoding again from where the stream starts in fp.
    """

    def __init__(self, fp: IO[bytes]) -> None:
        self._fp = fp
        try:
            self._start: Optional[int] = fp.tell() if fp.seekable() else None
        except (AttributeError, OSError):
            self._start = None
        self._restart()
        self._size = -1  # the decoded length, once the end has been seen

        # The first error a read met: from then on every read raises it
        # again, since the bytes decoded for the failed call are gone.
        self.failure: Optional[BaseException] = None

    def _restart(self) -> None:
        self._decompressor = Decompressor()
        self._pos = 0
        self._at_end = False

    def check_not_failed(self) -> None:
        """Raises, again, the error that an earlier read met."""
        if self.failure is not None:
            again = copy.copy(self.failure)
            raise again.with_traceback(None) from self.failure

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return self._start is not None

    def readinto(self, buffer: Any) -> int:
        with memoryview(buffer) as view, view.cast("B") as target:
            data = self._read(len(target))
            target[: len(data)] = data
        return len(data)

    def readall(self) -> bytes:
        chunks = []
        while True:
            data = self._read(_SKIP)
            if not data:
                return b"".join(chunks)
            chunks.append(data)

    def _read(self, size: int) -> bytes:
        """Up to size decoded bytes; b"" only at the end of the stream."""
        self.check_not_failed()
        try:
            return self._decode(size)
        except BaseException as error:
            # Whatever the cause (the file, the stream, an interrupt), the
            # caller above may drop bytes this reader has already counted.
            self.failure = error
            raise

    def _decode(self, size: int) -> bytes:
        if self._at_end or size == 0:
            return b""
        decompressor = self._decompressor
        while not decompressor.eof:
            if decompressor.needs_input:
                chunk = self._fp.read(_CHUNK)
                if not chunk:
                    raise _corrupt(
                        "cut", "ordpack stream cut short: the file ends before the end of the stream"
                    )
            else:
                chunk = b""
            data = decompressor.decompress(chunk, size)
            if data:
                self._pos += len(data)
                return data
        if decompressor.unused_data or self._fp.read(1):
            raise _corrupt(
                "extended", "ordpack stream extended: bytes follow the end of the stream"
            )
        self._at_end = True
        self._size = self._pos
        return b""

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        self.check_not_failed()
        if whence == io.SEEK_SET:
            target = offset
        elif whence == io.SEEK_CUR:
            target = self._pos + offset
        elif whence == io.SEEK_END:
            if self._size < 0:
                while self._read(_SKIP):
                    pass
            target = self._size + offset
        else:
            raise ValueError(f"invalid whence ({whence}, should be 0, 1 or 2)")
        if target < 0:
            raise ValueError(f"negative seek position {target}")
        if target < self._pos:
            # Back: decode again from the start of the stream.
            self._fp.seek(self._start)
            self._restart()
        # Forward by decoding; past the end stops at the end.
        while self._pos < target and self._read(min(target - self._pos, _SKIP)):
            pass
        return self._pos

    def tell(self) -> int:
        self.check_not_failed()
        return self._pos


class OrdpackFile(io.BufferedIOBase):
    """A file of one ordpack stream, opened for reading or for writing.

    ``filename`` is a path (str, bytes or os.PathLike) or a binary file
    object, which is then neither closed nor rewound except to seek back.
    ``mode`` is ``"r"``/``"rb"`` to read, ``"w"``/``"wb"`` to write anew,
    ``"x"``/``"xb"`` to create a file that must not exist, and
    ``"a"``/``"ab"`` to append. A file written and closed holds exactly the
    stream the ordpack program writes. Appending to a file that holds a
    stream already adds a second stream, which reading (like ordunpack)
    refuses as extended data; "a" only suits a new or empty file, or data
    that is read back with Decompressor and its unused_data.

    Reading decodes as it goes, in constant memory. A cut, damaged or
    extended stream raises CorruptStreamError, at the latest when the read
    reaches the end. ``seek`` works forward by decoding and backward by
    decoding again from the start, so it can be slow; it needs a seekable
    file. ``tell`` counts decoded bytes.

    A read that fails, for any reason (the underlying file's read raising,
    a cut or damaged stream, an interrupt), may have decoded bytes that it
    could not hand back. So after it every read, ``peek``, ``seek`` and
    ``tell`` raise the same error again, even if the file has since grown
    or the fault has passed: a reader gets every byte, or an error, never a
    shorter result. Open the file again to start over.
    """

    def __init__(self, filename: Union[FileName, IO[bytes]], mode: str = "r") -> None:
        self._fp: Optional[IO[bytes]] = None
        self._close_fp = False
        self._mode = _CLOSED
        if mode not in _MODES:
            raise ValueError(f"Invalid mode: {mode!r}")
        file_mode, self._mode_kind = _MODES[mode]
        if isinstance(filename, (str, bytes, os.PathLike)):
            self._fp = builtins.open(filename, file_mode)
            self._close_fp = True
        elif hasattr(filename, "read") or hasattr(filename, "write"):
            self._fp = filename
        else:
            raise TypeError("filename must be a str, bytes, os.PathLike or file object")
        self._file_mode = "rb" if self._mode_kind == _READ else "wb"
        if self._mode_kind == _READ:
            self._reader = _StreamReader(self._fp)
            self._buffer = io.BufferedReader(self._reader, buffer_size=_CHUNK)
        else:
            self._compressor = Compressor()
            self._written = 0
        self._mode = self._mode_kind

    # -------------------------------------------------------------- state

    def close(self) -> None:
        """End the stream when writing, and close the file if it was opened
        here. Calling it again does nothing."""
        if self._mode == _CLOSED:
            return
        try:
            if self._mode == _READ:
                self._buffer.close()
            else:
                self._fp.write(self._compressor.flush())
                self._compressor = None
        finally:
            try:
                if self._close_fp:
                    self._fp.close()
            finally:
                self._fp = None
                self._close_fp = False
                self._mode = _CLOSED
                self._buffer = None
                self._reader = None

    @property
    def closed(self) -> bool:
        """True once the file is closed."""
        return self._mode == _CLOSED

    @property
    def name(self) -> Any:
        """The name of the underlying file."""
        self._check_not_closed()
        return self._fp.name

    @property
    def mode(self) -> str:
        """'rb' or 'wb'."""
        return self._file_mode

    def fileno(self) -> int:
        """The file descriptor of the underlying file."""
        self._check_not_closed()
        return self._fp.fileno()

    def readable(self) -> bool:
        self._check_not_closed()
        return self._mode == _READ

    def writable(self) -> bool:
        self._check_not_closed()
        return self._mode == _WRITE

    def seekable(self) -> bool:
        """Whether seek works: reading from a seekable file."""
        return self.readable() and self._buffer.seekable()

    def _check_not_closed(self) -> None:
        if self.closed:
            raise ValueError("I/O operation on closed file")

    def _check_can_read(self) -> None:
        if not self.readable():
            raise io.UnsupportedOperation("File not open for reading")
        self._reader.check_not_failed()

    def _check_can_write(self) -> None:
        if not self.writable():
            raise io.UnsupportedOperation("File not open for writing")

    # ------------------------------------------------------------ reading

    def peek(self, n: int = 0) -> bytes:
        """Decoded bytes ahead of the position, without moving it: at least
        one unless at the end, maybe fewer or more than n."""
        self._check_can_read()
        return self._buffer.peek(n)

    def read(self, size: Optional[int] = -1) -> bytes:
        """Up to size decoded bytes, or all to the end if size is negative
        or None; b"" at the end."""
        self._check_can_read()
        return self._buffer.read(size)

    def read1(self, size: int = -1) -> bytes:
        """Up to size decoded bytes with at most one read of the file."""
        self._check_can_read()
        if size < 0:
            size = _CHUNK
        return self._buffer.read1(size)

    def readinto(self, b: Any) -> int:
        """Reads into the writable buffer b; returns the number of bytes."""
        self._check_can_read()
        return self._buffer.readinto(b)

    def readline(self, size: Optional[int] = -1) -> bytes:
        """One line, with its b"\\n", of at most size bytes if size >= 0."""
        self._check_can_read()
        return self._buffer.readline(size)

    def readlines(self, hint: Optional[int] = -1) -> List[bytes]:
        """Lines to the end, or until their length passes hint."""
        self._check_can_read()
        return self._buffer.readlines(hint)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        """Moves to a decoded offset (whence 0: from the start, 1: from the
        position, 2: from the end) and returns it. Forward decodes up to the
        offset, backward decodes again from the start."""
        self._check_can_read()
        if not self.seekable():
            raise io.UnsupportedOperation("The underlying file object does not support seeking")
        return self._buffer.seek(offset, whence)

    def tell(self) -> int:
        """The position in the decoded bytes: read, or written."""
        self._check_not_closed()
        if self._mode == _READ:
            self._reader.check_not_failed()
            return self._buffer.tell()
        return self._written

    # ------------------------------------------------------------ writing

    def write(self, data: Any) -> int:
        """Codes data (any bytes-like object) into the stream and returns its
        length in bytes. Bytes reach the file as the encoder completes them;
        close ends the stream."""
        self._check_can_write()
        with memoryview(data) as view:
            length = view.nbytes
        self._fp.write(self._compressor.compress(data))
        self._written += length
        return length


def open(
    filename: Union[FileName, IO[bytes]],
    mode: str = "rb",
    encoding: Optional[str] = None,
    errors: Optional[str] = None,
    newline: Optional[str] = None,
) -> Union[OrdpackFile, io.TextIOWrapper]:
    """Opens an ordpack stream in binary or text mode, like bz2.open.

    ``mode`` is one of "r", "rb", "w", "wb", "x", "xb", "a", "ab" for an
    OrdpackFile, or "rt", "wt", "xt", "at" for an io.TextIOWrapper around
    one, which takes ``encoding``, ``errors`` and ``newline``; binary modes
    refuse those three. ``filename`` is a path or a file object.

    Reading gives every byte of the stream or an error, never less: once a
    read has failed (the file's own read raising, a cut or damaged stream),
    every later read of that file raises the same error again.
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"Invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("Argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("Argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("Argument 'newline' not supported in binary mode")
    binary = OrdpackFile(filename, mode.replace("t", ""))
    if "t" not in mode:
        return binary
    if hasattr(io, "text_encoding"):
        encoding = io.text_encoding(encoding)
    try:
        return io.TextIOWrapper(binary, encoding, errors, newline)
    except BaseException:
        binary.close()
        raise
