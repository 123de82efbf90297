"""OrdpackFile after a failed read: every byte or an error, never a gap.

A read that fails may have decoded bytes it could not hand back, so every
later read must raise again rather than go on past them."""

import errno
import io
import random

import pytest

import ordpack

# Random bytes barely compress, so the stream spans many of the reader's
# 64 KiB file reads; newlines among them give readline something to find.
DATA = random.Random(11).randbytes(700_000)
STREAM = ordpack.compress(DATA)


class FailingOnce(io.RawIOBase):
    """The stream, whose read number `fail_at` (from 1) raises EIO once."""

    def __init__(self, data: bytes, fail_at: int) -> None:
        self._data = io.BytesIO(data)
        self._reads = 0
        self._fail_at = fail_at

    def readable(self) -> bool:
        return True

    def readinto(self, buffer) -> int:
        self._reads += 1
        if self._reads == self._fail_at:
            raise OSError(errno.EIO, "Input/output error")
        return self._data.readinto(buffer)


def read_chunks(f):
    while True:
        data = f.read(65536)
        if not data:
            return
        yield data


def read_all(f):
    yield f.read()


def read_lines(f):
    while True:
        line = f.readline()
        if not line:
            return
        yield line


def iterate(f):
    yield from f


READS = {"read(n)": read_chunks, "read()": read_all, "readline()": read_lines, "iteration": iterate}
# The file's reads: the stream takes about 11 of 64 KiB.
FAILURES = {"early": 1, "middle": 6, "late": 11}


@pytest.mark.parametrize("when", list(FAILURES))
@pytest.mark.parametrize("how", list(READS))
def test_a_failed_read_is_never_followed_by_a_gap(how, when):
    assert len(STREAM) > 10 * 65536
    got = bytearray()
    with ordpack.open(io.BufferedReader(FailingOnce(STREAM, FAILURES[when]), 65536)) as f:
        with pytest.raises(OSError) as first:
            for piece in READS[how](f):
                got += piece
        assert first.value.errno == errno.EIO
        # The file's fault has passed, but reading on must not resume.
        for again in (lambda: f.read(), lambda: f.read(1), f.readline, f.peek, f.tell, lambda: next(f)):
            with pytest.raises(OSError) as later:
                again()
            assert later.value.errno == errno.EIO and later.value.__cause__ is first.value
    # What did come back is exactly the start of the data.
    assert bytes(got) == DATA[: len(got)]


def test_a_file_that_grows_after_a_cut_read_stays_refused(tmp_path):
    path = tmp_path / "growing.op"
    half = len(STREAM) // 2
    path.write_bytes(STREAM[:half])
    got = bytearray()
    with ordpack.open(path) as f:
        with pytest.raises(ordpack.CorruptStreamError) as cut:
            for piece in read_chunks(f):
                got += piece
        assert cut.value.kind == "cut"
        with open(path, "ab") as writer:
            writer.write(STREAM[half:])
        # The whole stream is there now; the bytes lost with the error are not.
        for again in (f.read, f.readline, lambda: f.seek(0)):
            with pytest.raises(ordpack.CorruptStreamError) as later:
                again()
            assert later.value.kind == "cut"
    assert bytes(got) == DATA[: len(got)]
    with ordpack.open(path) as f:
        assert f.read() == DATA

