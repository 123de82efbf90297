"""The input the corpus benchmarks read: the concatenated files of a corpus
folder, or generated text that needs nothing but a clone.

    FOLDER        every file under it, sorted, less SHA1SUM and README.md
    gen:MB        MB megabytes of seeded word-like text

The standard corpora are the Canterbury corpus and the large corpus,
published at https://corpus.canterbury.ac.nz/ (cantrbry.tar.gz,
artificl.tar.gz, large.tar.gz); docs/performance.md says how to unpack
them. A folder that is missing or holds no file ends the benchmark with
status 2 and says so, rather than measuring nothing."""

import random
import sys
from pathlib import Path
from typing import Tuple

HOW_TO_GET = (
    "the benchmarks read the Canterbury and large corpora: download cantrbry.tar.gz, "
    "artificl.tar.gz and large.tar.gz from https://corpus.canterbury.ac.nz/ and unpack each "
    "into a folder of its own under the folder given (docs/performance.md), or give gen:MB "
    "for MB megabytes of generated text"
)


def generated_text(size: int, seed: int = 1) -> bytes:
    words = [b"the", b"coder", b"model", b"of", b"a", b"stream", b"bits", b"context",
             b"interval", b"narrows,", b"owed", b"and", b"\n"]
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def corpus(argument: str) -> Tuple[str, bytes]:
    """(what it is, its bytes); exits with status 2 when there is nothing."""
    if argument.startswith("gen:"):
        megabytes = argument[4:]
        if not megabytes.isdigit() or int(megabytes) == 0:
            sys.exit(f"{argument}: gen: takes a whole number of megabytes, as gen:10")
        return f"{megabytes} MB of generated text", generated_text(int(megabytes) * 1000000)
    folder = Path(argument)
    files = sorted(p for p in folder.rglob("*") if p.is_file() and p.name not in
                   ("SHA1SUM", "README.md")) if folder.is_dir() else []
    if not files:
        problem = "no file in the folder" if folder.is_dir() else "no such folder"
        print(f"{argument}: {problem}: {HOW_TO_GET}", file=sys.stderr)
        sys.exit(2)
    return f"{len(files)} files of {argument}", b"".join(p.read_bytes() for p in files)
