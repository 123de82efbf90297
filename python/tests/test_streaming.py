"""Compressor and Decompressor: any split gives the one-shot result, and
eof, needs_input and unused_data mean what they mean in
bz2.BZ2Decompressor at every step."""

import random

import pytest

import ordpack


def _pieces(data: bytes, sizes, seed: int):
    rng = random.Random(seed)
    i = 0
    while i < len(data):
        n = rng.choice(sizes)
        yield data[i : i + n]
        i += n


@pytest.mark.parametrize("sizes", [[1], list(range(1, 100)), [65536]], ids=["1", "1-99", "64k"])
def test_compressor_any_split(sample, sizes):
    c = ordpack.Compressor()
    stream = b"".join(c.compress(p) for p in _pieces(sample, sizes, 3)) + c.flush()
    assert stream == ordpack.compress(sample)


@pytest.mark.parametrize("call", ["compress", "flush"])
def test_compressor_after_flush(call):
    c = ordpack.Compressor()
    c.compress(b"data")
    c.flush()
    with pytest.raises(ValueError):
        getattr(c, call)(*([b"more"] if call == "compress" else []))


def _decode_in_steps(data: bytes, stream_size: int, sizes, max_length: int, seed: int):
    """Feeds data (a stream, then perhaps other bytes) to a Decompressor in
    pieces, checking its attributes after every call. Returns what came out
    and the number of bytes fed."""
    rng = random.Random(seed)
    d = ordpack.Decompressor()
    assert (d.eof, d.needs_input, d.unused_data) == (False, True, b"")
    out = bytearray()
    fed = 0
    while not d.eof:
        if d.needs_input:
            assert fed < len(data), "wants input after the whole stream"
            chunk = data[fed : fed + rng.choice(sizes)]
            fed += len(chunk)
        else:
            chunk = b""
        got = d.decompress(chunk, max_length)
        if max_length >= 0:
            assert len(got) <= max_length
        if not chunk:
            # Without input it said it could give more: so it did, or ended.
            assert got or d.eof
        out += got
        if not d.eof:
            assert d.unused_data == b""
            if d.needs_input:
                # It really cannot give more without input.
                assert d.decompress(b"", max_length) == b""
    assert not d.needs_input
    assert d.unused_data == data[stream_size:fed]
    with pytest.raises(EOFError):
        d.decompress(b"")
    return bytes(out), fed


@pytest.mark.parametrize("max_length", [-1, 1, 7, 1000])
@pytest.mark.parametrize("sizes", [[1], list(range(1, 50)), [4096]], ids=["1", "1-49", "4k"])
def test_decompressor_any_split(sample, sizes, max_length):
    stream = ordpack.compress(sample)
    out, _ = _decode_in_steps(stream, len(stream), sizes, max_length, seed=len(sample))
    assert out == sample


@pytest.mark.parametrize("max_length", [-1, 3])
def test_decompressor_bytes_after_the_stream(max_length):
    data = b"the stream, then something else " * 20
    stream = ordpack.compress(data)
    trailing = b"\x00 another file's bytes"
    out, fed = _decode_in_steps(stream + trailing, len(stream), [1, 5, 9], max_length, seed=1)
    assert out == data
    assert fed > len(stream)


def test_decompressor_whole_input_at_once():
    stream = ordpack.compress(b"one call")
    d = ordpack.Decompressor()
    assert d.decompress(stream + b"rest") == b"one call"
    assert (d.eof, d.needs_input, d.unused_data) == (True, False, b"rest")


def test_decompressor_max_length_zero_keeps_the_input():
    stream = ordpack.compress(b"kept for later")
    d = ordpack.Decompressor()
    assert d.decompress(stream, max_length=0) == b""
    assert (d.eof, d.needs_input) == (False, False)
    assert d.decompress(b"") == b"kept for later"
    assert d.eof


def test_decompressor_cut_stream_waits_for_input():
    stream = ordpack.compress(b"cut before the end")
    d = ordpack.Decompressor()
    d.decompress(stream[:-2])
    assert (d.eof, d.needs_input) == (False, True)


def test_decompressor_damage_is_lasting():
    d = ordpack.Decompressor()
    for _ in range(2):
        with pytest.raises(ordpack.CorruptStreamError) as caught:
            d.decompress(b"\xff" * 8)
        assert caught.value.kind == "damaged"
