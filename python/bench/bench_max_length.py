"""Cost of Decompressor.decompress with a max_length beside one-shot
ordpack.decompress, on the concatenated files of a folder and on its first
megabytes, so that a cost growing with the input's length shows. Prints
the median of several runs: time, the ratio to one-shot, time per call.
Nothing is asserted: the numbers are for reading.

    v/bin/python python/bench/bench_max_length.py ../shared/corpus|gen:MB [--runs 7]

Two ways of feeding: the whole stream in the first call and b"" after it
(the input kept is then all the rest of the stream), and 64 KiB pieces
whenever needs_input is True.
"""

import argparse
import statistics
import time

import ordpack
from corpus import corpus

PIECE = 64 * 1024


def median_of(runs: int, action) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def whole_then_empty(stream: bytes, max_length: int) -> int:
    d = ordpack.Decompressor()
    d.decompress(stream, max_length)
    calls = 1
    while not d.eof:
        d.decompress(b"", max_length)
        calls += 1
    return calls


def in_pieces(stream: bytes, max_length: int) -> int:
    d = ordpack.Decompressor()
    fed = calls = 0
    while not d.eof:
        chunk = b""
        if d.needs_input:
            chunk = stream[fed : fed + PIECE]
            fed += len(chunk)
        d.decompress(chunk, max_length)
        calls += 1
    return calls


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("corpus", help="a corpus folder, or gen:MB (corpus.py)")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    what, everything = corpus(args.corpus)
    print(f"{what}, {len(everything)} bytes; median of {args.runs} runs")
    print(f"{'input':>10} {'way':18} {'max_length':>10} {'ms':>9} {'x one-shot':>10} {'us/call':>8}")
    for size in (1 << 20, 4 << 20, len(everything)):
        data = everything[:size]
        stream = ordpack.compress(data)
        one_shot = median_of(args.runs, lambda: ordpack.decompress(stream))
        print(f"{len(data):>10} {'one-shot':18} {'':>10} {one_shot * 1000:9.1f} {1:10.2f}")
        for way, feed in (("whole, then b''", whole_then_empty), ("64 KiB pieces", in_pieces)):
            for max_length in (4096, 65536):
                calls = feed(stream, max_length)
                seconds = median_of(args.runs, lambda: feed(stream, max_length))
                print(f"{len(data):>10} {way:18} {max_length:>10} {seconds * 1000:9.1f} "
                      f"{seconds / one_shot:10.2f} {seconds / calls * 1e6:8.1f}")


if __name__ == "__main__":
    main()
