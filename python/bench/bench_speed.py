"""Speed of ordpack.compress and ordpack.decompress beside the ordpack and
ordunpack programs and the standard library's bz2, on the concatenated
files of a corpus folder. Prints the best of several runs, in MB/s of the
original data, and the stream sizes.

    v/bin/python python/bench/bench_speed.py CORPUS_DIR|gen:MB BUILD_BIN_DIR [--runs 5]

The programs' times include starting the process and the file I/O of
their arguments (files in a temporary folder).
"""

import argparse
import bz2
import os
import subprocess
import tempfile
import time
from pathlib import Path

import ordpack
from corpus import corpus


def best_of(runs: int, action) -> float:
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus", help="a corpus folder, or gen:MB (corpus.py)")
    parser.add_argument("bin", type=Path, help="folder of the built ordpack and ordunpack")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    what, data = corpus(args.corpus)
    mb = len(data) / 1e6
    print(f"{what}, {len(data)} bytes")

    stream = ordpack.compress(data)
    bz2_stream = bz2.compress(data)
    assert ordpack.decompress(stream) == data and bz2.decompress(bz2_stream) == data

    with tempfile.TemporaryDirectory() as work:
        source, packed, back = (os.path.join(work, n) for n in ("in", "in.op", "back"))
        Path(source).write_bytes(data)

        def program(name, src, dst):
            subprocess.run([str(args.bin / name), src, dst], check=True, capture_output=True)

        program("ordpack", source, packed)
        assert Path(packed).read_bytes() == stream
        rows = [
            ("compress", "ordpack.compress", best_of(args.runs, lambda: ordpack.compress(data))),
            ("compress", "ordpack program", best_of(args.runs,
                                                    lambda: program("ordpack", source, packed))),
            ("compress", "bz2.compress", best_of(args.runs, lambda: bz2.compress(data))),
            ("decompress", "ordpack.decompress",
             best_of(args.runs, lambda: ordpack.decompress(stream))),
            ("decompress", "ordunpack program",
             best_of(args.runs, lambda: program("ordunpack", packed, back))),
            ("decompress", "bz2.decompress",
             best_of(args.runs, lambda: bz2.decompress(bz2_stream))),
        ]
    print(f"stream: ordpack {len(stream)} bytes ({len(stream) / len(data):.3f}), "
          f"bz2 {len(bz2_stream)} bytes ({len(bz2_stream) / len(data):.3f})")
    for what, who, seconds in rows:
        print(f"{what:10} {who:20} {seconds * 1000:8.1f} ms {mb / seconds:8.1f} MB/s")


if __name__ == "__main__":
    main()
