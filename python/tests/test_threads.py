"""Threads coding at once, each with its own data: every stream exact."""

import random
import threading

import ordpack


def _run_all(targets):
    threads = [threading.Thread(target=t) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def test_threads_compress_and_decompress_at_once():
    inputs = [random.Random(i).randbytes(200_000) + bytes(i * 1000) for i in range(8)]
    streams = [None] * len(inputs)
    restored = [None] * len(inputs)

    def work(i):
        def run():
            streams[i] = ordpack.compress(inputs[i])
            restored[i] = ordpack.decompress(streams[i])
        return run

    _run_all([work(i) for i in range(len(inputs))])
    for data, stream, back in zip(inputs, streams, restored):
        assert stream == ordpack.compress(data)
        assert back == data

