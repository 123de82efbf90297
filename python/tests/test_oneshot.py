"""compress and decompress: the streams of the programs and the C
interface, and the refusal of cut, damaged and extended streams."""

import random

import pytest

import ordpack


@pytest.mark.parametrize(
    "data, stream",
    [
        (b"", "FF 00 00 00"),
        (b"abc", "61 00 9E D3 04 00 00"),
        (b"a", "61 9D 00 00 00"),
    ],
)
def test_golden_streams(data, stream):
    assert ordpack.compress(data) == bytes.fromhex(stream)
    assert ordpack.decompress(bytes.fromhex(stream)) == data


def test_round_trip(sample):
    assert ordpack.decompress(ordpack.compress(sample)) == sample


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview])
def test_any_bytes_like(kind):
    data = b"bytes-like input " * 50
    stream = ordpack.compress(kind(data))
    assert stream == ordpack.compress(data)
    assert ordpack.decompress(kind(stream)) == data


def test_text_is_refused():
    with pytest.raises(TypeError):
        ordpack.compress("text")


def test_same_stream_as_the_program(sample, run_program):
    assert ordpack.compress(sample) == run_program("ordpack", sample)


@pytest.mark.parametrize("in_step", [1, 7, 4096])
def test_same_stream_as_the_c_interface(sample, c_encode, in_step):
    assert ordpack.compress(sample) == c_encode(sample, in_step)


def test_stream_within_the_bound(sample):
    assert len(ordpack.compress(sample)) <= ordpack.compress_bound(len(sample))


STREAM = ordpack.compress(b"a short text to cut, damage and extend")


@pytest.mark.parametrize("length", range(len(STREAM)))
def test_every_cut_is_named(length):
    # Length 0 is the empty stream. EOFError, as bz2, lzma and gzip raise.
    with pytest.raises(EOFError, match="cut") as caught:
        ordpack.decompress(STREAM[:length])
    assert isinstance(caught.value, ordpack.CorruptStreamError)
    assert isinstance(caught.value, ordpack.CutStreamError)
    assert caught.value.kind == "cut"


@pytest.mark.parametrize(
    "extra", [b"\x00", b"junk", STREAM], ids=["zero byte", "junk", "second stream"]
)
def test_extension_is_named(extra):
    with pytest.raises(ordpack.CorruptStreamError, match="extended") as caught:
        ordpack.decompress(STREAM + extra)
    assert caught.value.kind == "extended"
    assert isinstance(caught.value, ValueError) and not isinstance(caught.value, EOFError)


@pytest.mark.parametrize(
    "stream",
    [STREAM[:-1] + bytes([STREAM[-1] | 1]), b"\xff" * 8],
    ids=["fill bit set", "no stream at all"],
)
def test_damage_is_named(stream):
    with pytest.raises(ordpack.CorruptStreamError, match="damaged") as caught:
        ordpack.decompress(stream)
    assert caught.value.kind == "damaged"


def _mutations():
    """Streams with one bit flipped, one byte dropped or one byte added."""
    rng = random.Random(5)
    stream = ordpack.compress(b"mutated streams, accepted or refused as the program does")
    for _ in range(40):
        i = rng.randrange(len(stream))
        yield stream[:i] + bytes([stream[i] ^ (1 << rng.randrange(8))]) + stream[i + 1 :]
        yield stream[:i] + stream[i + 1 :]
        yield stream[:i] + bytes([rng.randrange(256)]) + stream[i:]


def test_accepts_what_the_program_accepts(run_program):
    for stream in _mutations():
        expected = run_program("ordunpack", stream)
        try:
            restored = ordpack.decompress(stream)
        except ordpack.CorruptStreamError:
            restored = None
        assert restored == expected, stream.hex()
