"""Shared inputs and the repository's programs and library, for comparing
the module with them. The programs are found through the environment that
ctest sets (ORDPACK_PROGRAM and the like); tests that need one are skipped
without it."""

import ctypes
import os
import random
import subprocess

import pytest


def _pseudo_text(size: int, seed: int) -> bytes:
    words = [b"the", b"coder", b"model", b"of", b"a", b"stream", b"bits", b"context", b"\n"]
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


# Inputs that reach the coder's different paths: nothing, one byte, text,
# noise, a run long enough to halve a context's counts, and every byte value.
SAMPLES = {
    "empty": b"",
    "one byte": b"a",
    "abc": b"abc",
    "text": _pseudo_text(20000, 1),
    "noise": random.Random(2).randbytes(5000),
    "zero run": bytes(20000),
    "all values": bytes(range(256)) * 3,
}


@pytest.fixture(params=list(SAMPLES), ids=list(SAMPLES))
def sample(request) -> bytes:
    return SAMPLES[request.param]


def _program(variable: str) -> str:
    path = os.environ.get(variable)
    if not path or not os.path.exists(path):
        pytest.skip(f"{variable} is not set to a built program")
    return path


@pytest.fixture
def run_program(tmp_path):
    """Runs ordpack, ordunpack or ordtrace on bytes: returns the output
    file's bytes (ordtrace: its standard output), or None if it failed."""

    def run(name: str, data: bytes, *options: str):
        program = _program(name.upper() + "_PROGRAM")
        source = tmp_path / "in"
        source.write_bytes(data)
        if name == "ordtrace":
            done = subprocess.run([program, *options, str(source)], capture_output=True)
            return done.stdout if done.returncode == 0 else None
        target = tmp_path / "out"
        if target.exists():
            target.unlink()
        done = subprocess.run([program, str(source), str(target)], capture_output=True)
        return target.read_bytes() if done.returncode == 0 else None

    return run


class _InBuffer(ctypes.Structure):
    _fields_ = [("src", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


class _OutBuffer(ctypes.Structure):
    _fields_ = [("dst", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


@pytest.fixture(scope="session")
def c_encode():
    """Encodes through the shared library's C interface, the input in
    pieces of in_step bytes and the output one byte of room at a time."""
    path = os.environ.get("ORDPACK_SHARED_LIBRARY")
    if not path or not os.path.exists(path):
        pytest.skip("ORDPACK_SHARED_LIBRARY is not set to the built library")
    lib = ctypes.CDLL(path)
    lib.ordpack_encoder_create.restype = ctypes.c_void_p
    lib.ordpack_encoder_free.argtypes = [ctypes.c_void_p]
    lib.ordpack_encode.argtypes = [ctypes.c_void_p, ctypes.POINTER(_InBuffer),
                                   ctypes.POINTER(_OutBuffer)]
    lib.ordpack_encode_end.argtypes = [ctypes.c_void_p, ctypes.POINTER(_OutBuffer)]

    def encode(data: bytes, in_step: int) -> bytes:
        enc = lib.ordpack_encoder_create()
        source = ctypes.create_string_buffer(data, len(data))
        room = ctypes.create_string_buffer(1)
        stream = bytearray()
        try:
            for start in range(0, len(data), in_step):
                piece = _InBuffer(ctypes.addressof(source) + start,
                                  min(in_step, len(data) - start), 0)
                while piece.pos < piece.size:
                    out = _OutBuffer(ctypes.addressof(room), 1, 0)
                    assert lib.ordpack_encode(enc, piece, out) == 0
                    stream += room.raw[: out.pos]
            while True:
                out = _OutBuffer(ctypes.addressof(room), 1, 0)
                status = lib.ordpack_encode_end(enc, out)
                stream += room.raw[: out.pos]
                assert status >= 0
                if status == 0:
                    return bytes(stream)
        finally:
            lib.ordpack_encoder_free(enc)

    return encode
