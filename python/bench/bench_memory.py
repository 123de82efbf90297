"""Peak memory of streaming a large generated file through ordpack.open.

Writes SIZE bytes of generated text through ordpack.open(path, "wb") in
pieces, reads them back through ordpack.open(path, "rb") (in pieces and
by lines), checks they are the same by their hash, and prints the
process's peak resident memory after each step. Nothing is asserted: the
numbers are for reading.

    v/bin/python python/bench/bench_memory.py [--size-mb 2048] [--dir DIR]
"""

import argparse
import hashlib
import os
import random
import resource
import tempfile
import time

import ordpack

PIECE = 1 << 20


def peak_mib() -> float:
    # ru_maxrss is in KiB on Linux.
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def generated_pieces(total: int):
    """Text of varied lines, made piece by piece so that it is never whole."""
    rng = random.Random(1)
    words = [w.encode() for w in "the order one model codes each byte in the context of the "
             "byte before it with counts that adapt as the stream goes on".split()]
    line_pool = [b" ".join(rng.choice(words) for _ in range(rng.randrange(3, 15))) + b"\n"
                 for _ in range(4096)]
    made = 0
    while made < total:
        piece = b"".join(rng.choice(line_pool) for _ in range(PIECE // 48))[: total - made]
        made += len(piece)
        yield piece


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--size-mb", type=int, default=2048, help="input size in MiB")
    parser.add_argument("--dir", default=tempfile.gettempdir(),
                        help="where a new temporary folder for the file goes")
    args = parser.parse_args()
    total = args.size_mb << 20
    work = tempfile.mkdtemp(prefix="ordpack_bench_memory.", dir=args.dir)
    path = os.path.join(work, "stream.op")
    print(f"peak at start: {peak_mib():.1f} MiB")
    try:
        written = hashlib.sha256()
        start = time.perf_counter()
        with ordpack.open(path, "wb") as f:
            for piece in generated_pieces(total):
                written.update(piece)
                f.write(piece)
        seconds = time.perf_counter() - start
        stream = os.path.getsize(path)
        print(f"wrote {total >> 20} MiB as a {stream / 2**20:.1f} MiB stream in {seconds:.1f} s; "
              f"peak {peak_mib():.1f} MiB")

        read = hashlib.sha256()
        start = time.perf_counter()
        with ordpack.open(path, "rb") as f:
            while piece := f.read(PIECE):
                read.update(piece)
        seconds = time.perf_counter() - start
        same = "same" if read.digest() == written.digest() else "DIFFERENT"
        print(f"read back in pieces in {seconds:.1f} s ({same} bytes); peak {peak_mib():.1f} MiB")

        lines = 0
        start = time.perf_counter()
        with ordpack.open(path, "rt", encoding="ascii") as f:
            for _ in f:
                lines += 1
        seconds = time.perf_counter() - start
        print(f"read back as {lines} text lines in {seconds:.1f} s; peak {peak_mib():.1f} MiB")
    finally:
        if os.path.exists(path):
            os.unlink(path)
        os.rmdir(work)


if __name__ == "__main__":
    main()
