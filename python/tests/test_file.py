"""ordpack.open and OrdpackFile: every mode, paths and file objects, the
reading calls, seek and tell, text mode, and refused streams."""

import io

import pytest

import ordpack

LINES = [b"first line\n", b"\n", b"a third, longer line of the file\n", b"no newline at the end"]
DATA = b"".join(LINES) * 300


@pytest.fixture
def packed(tmp_path):
    path = tmp_path / "data.op"
    path.write_bytes(ordpack.compress(DATA))
    return path


@pytest.mark.parametrize("mode", ["w", "wb", "x", "xb", "a", "ab"])
def test_written_file_is_the_stream(tmp_path, mode):
    path = tmp_path / "new.op"
    with ordpack.open(path, mode) as f:
        assert isinstance(f, ordpack.OrdpackFile) and isinstance(f, io.BufferedIOBase)
        assert f.writable() and not f.readable() and not f.seekable()
        for line in LINES:
            assert f.write(line) == len(line)
        assert f.tell() == len(b"".join(LINES))
    assert path.read_bytes() == ordpack.compress(b"".join(LINES))


def test_exclusive_mode_refuses_an_existing_file(packed):
    with pytest.raises(FileExistsError):
        ordpack.open(packed, "x")


def test_append_adds_a_second_stream_that_reads_back_after_the_first(packed):
    with ordpack.open(packed, "a") as f:
        f.write(b"more")
    assert packed.read_bytes() == ordpack.compress(DATA) + ordpack.compress(b"more")
    with ordpack.open(packed) as f:
        assert f.read() == DATA + b"more"


@pytest.mark.parametrize(
    "parts",
    [[DATA, b"more"], [b"", DATA], [DATA, b"", b"x", DATA]],
    ids=["two", "an empty one first", "four with an empty one"],
)
@pytest.mark.parametrize("way", ["read", "small reads", "lines", "seek back and forth"])
def test_streams_one_after_another_read_as_one(tmp_path, parts, way):
    path = tmp_path / "streams.op"
    path.write_bytes(b"".join(ordpack.compress(p) for p in parts))
    whole = b"".join(parts)
    with ordpack.open(path) as f:
        if way == "read":
            assert f.read() == whole
        elif way == "small reads":
            got = bytearray()
            while piece := f.read(777):
                got += piece
            assert got == whole
        elif way == "lines":
            assert list(f) == whole.splitlines(keepends=True)
        else:
            assert f.seek(0, io.SEEK_END) == len(whole)
            middle = len(whole) // 2
            assert f.seek(middle) == middle
            assert f.read() == whole[middle:]
        assert f.read() == b""


@pytest.mark.parametrize("mode", ["r", "rb"])
def test_read_whole(packed, mode):
    with ordpack.open(packed, mode) as f:
        assert f.readable() and not f.writable() and f.seekable()
        assert f.read() == DATA
        assert f.read() == b""
    assert f.closed


def test_iteration_over_lines(packed):
    with ordpack.open(packed) as f:
        assert list(f) == DATA.splitlines(keepends=True)


def test_small_reads(packed):
    with ordpack.open(packed) as f:
        assert f.peek(1)[:1] == DATA[:1]
        assert f.read(1) == DATA[:1]
        assert f.readline() == LINES[0][1:]
        assert f.readline(3) == b"\n"
        buffer = bytearray(5)
        assert f.readinto(buffer) == 5 and bytes(buffer) == DATA[12:17]
        got = bytearray(f.read1(7))
        while len(got) < len(DATA) - 17:
            piece = f.read(1)
            assert piece
            got += piece
        assert bytes(got) == DATA[17:]
        assert f.read(1) == b""


def test_seek_and_tell(packed):
    with ordpack.open(packed) as f:
        assert f.seek(1000) == 1000 and f.tell() == 1000
        assert f.read(10) == DATA[1000:1010]
        assert f.seek(5) == 5  # backward: decodes again
        assert f.read(3) == DATA[5:8]
        assert f.seek(100, io.SEEK_CUR) == 108
        assert f.read(4) == DATA[108:112]
        assert f.seek(-6, io.SEEK_END) == len(DATA) - 6
        assert f.read() == DATA[-6:]
        assert f.seek(len(DATA) + 50) == len(DATA)  # past the end stops there
        assert f.read() == b""
        with pytest.raises(ValueError):
            f.seek(-1)


def test_file_objects_are_left_open(packed):
    stream = io.BytesIO(b"leading bytes" + packed.read_bytes())
    stream.seek(len(b"leading bytes"))
    with ordpack.open(stream) as f:
        assert f.read(50) == DATA[:50]
        assert f.seek(3) == 3  # back to where the stream starts in the file
        assert f.read(4) == DATA[3:7]
    assert not stream.closed

    target = io.BytesIO()
    with ordpack.open(target, "wb") as f:
        f.write(memoryview(DATA))
    assert target.getvalue() == ordpack.compress(DATA)


def test_seek_needs_a_seekable_file(packed):
    class Pipe(io.RawIOBase):
        def __init__(self, data):
            self._data = io.BytesIO(data)

        def readable(self):
            return True

        def readinto(self, b):
            return self._data.readinto(b)

    with ordpack.open(Pipe(packed.read_bytes())) as f:
        assert not f.seekable()
        assert f.read(10) == DATA[:10]
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)
        assert f.read() == DATA[10:]


def test_text_mode(tmp_path):
    path = tmp_path / "text.op"
    text = "première ligne\nzweite Zeile\r\nthird\n"
    with ordpack.open(path, "wt", encoding="utf-8", newline="") as f:
        f.write(text)
    assert ordpack.decompress(path.read_bytes()) == text.encode("utf-8")
    with ordpack.open(path, "rt", encoding="utf-8") as f:
        assert f.readlines() == ["première ligne\n", "zweite Zeile\n", "third\n"]
    with ordpack.open(path, "rt", encoding="ascii", errors="replace", newline="") as f:
        assert f.read().startswith("premi\ufffd\ufffdre ligne\n")


@pytest.mark.parametrize(
    "mode, options",
    [("rb", {"encoding": "utf-8"}), ("wb", {"errors": "strict"}), ("r", {"newline": ""}),
     ("rtb", {}), ("rw", {}), ("wx", {})],
)
def test_invalid_modes_and_options(tmp_path, mode, options):
    with pytest.raises(ValueError):
        ordpack.open(tmp_path / "never", mode, **options)


@pytest.mark.parametrize(
    "stream, kind",
    [
        (ordpack.compress(DATA)[:-3], "cut"),
        (b"", "cut"),
        (ordpack.compress(DATA) + b"\x00", "cut"),
        (ordpack.compress(DATA) + ordpack.compress(b"second")[:-2], "cut"),
        (b"\xff" * 64, "damaged"),
        (ordpack.compress(DATA) + b"\xff" * 64, "damaged"),
    ],
    ids=["cut", "empty", "a byte after the stream", "second stream cut", "damaged",
         "damaged bytes after the stream"],
)
def test_refused_file_raises_by_its_end(tmp_path, stream, kind):
    path = tmp_path / "bad.op"
    path.write_bytes(stream)
    with ordpack.open(path) as f, pytest.raises(ordpack.CorruptStreamError) as caught:
        while f.read(1000):
            pass
    assert caught.value.kind == kind
    # A cut stream is an EOFError, as bz2, lzma and gzip raise there.
    assert isinstance(caught.value, EOFError) == (kind == "cut")
    assert isinstance(caught.value, ordpack.CutStreamError) == (kind == "cut")


def test_cut_file_is_caught_as_eof_error(tmp_path):
    path = tmp_path / "cut.op"
    path.write_bytes(ordpack.compress(DATA)[:-3])
    with ordpack.open(path) as f, pytest.raises(EOFError, match="cut short"):
        f.read()


@pytest.mark.parametrize(
    "call",
    [
        lambda p: ordpack.open(p, "wb", 9),
        lambda p: ordpack.open(p, "w", compresslevel=9),
        lambda p: ordpack.open(p, "wt", 1, "utf-8"),
        lambda p: ordpack.OrdpackFile(p, "w", compresslevel=9),
        lambda p: ordpack.compress(b"data", 9),
        lambda p: ordpack.compress(b"data", compresslevel=9),
        lambda p: ordpack.Compressor(9),
        lambda p: ordpack.Compressor(compresslevel=1),
    ],
    ids=["open positional", "open keyword", "open text", "OrdpackFile", "compress positional",
         "compress keyword", "Compressor positional", "Compressor keyword"],
)
def test_a_compression_level_is_refused_as_the_format_has_none(tmp_path, call):
    path = tmp_path / "never.op"
    with pytest.raises(TypeError, match="ordpack has no compression levels"):
        call(path)
    assert not path.exists()


def test_closed_file(packed):
    f = ordpack.open(packed)
    f.close()
    f.close()
    for call in (f.read, f.readline, f.tell, f.fileno):
        with pytest.raises(ValueError):
            call()
    with pytest.raises(ValueError):
        iter(f)


def test_wrong_direction(packed, tmp_path):
    with ordpack.open(packed) as f, pytest.raises(io.UnsupportedOperation):
        f.write(b"x")
    with ordpack.open(tmp_path / "w.op", "w") as f, pytest.raises(io.UnsupportedOperation):
        f.read()
