#!/usr/bin/python3
"""The page's rules section is enough to write ordpack's coder.

Usage: rules_coder_test.py ORDTRACE ORDPACK

test_support/rules_coder.py is a coder written from the rules section alone.
This test holds every line it quotes to the section's text on a page that
ordtrace writes, then codes a table of inputs with it and holds its streams
to ordpack's, and decodes ordpack's streams with it, intact and damaged.
"""
import html
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "test_support"))
import rules_coder  # noqa: E402


def rules_text(ordtrace, work):
    """The rules section's text as a reader sees it, one line a line."""
    source = os.path.join(work, "sentence")
    with open(source, "wb") as f:
        f.write(b"abracadabra abracadabra")
    page = os.path.join(work, "page.html")
    subprocess.run([ordtrace, "--html", page, source], check=True, capture_output=True)
    with open(page, encoding="utf-8") as f:
        found = re.search(r'<section id="rules".*?</section>', f.read(), re.S)
    if not found:
        return None
    text = html.unescape(re.sub(r"<[^>]+>", "", found.group(0)))
    return [line.strip() for line in text.split("\n")]


def inputs():
    rng = random.Random(31)
    # Row x halves with an odd count in it, where rounding up matters.
    change = b"xa" * 10000 + b"xb" * 10000
    return [
        ("empty", b""),
        ("one byte", b"a"),
        ("abc", b"abc"),
        ("eight a", b"a" * 8),
        ("0x00", b"\x00"),
        ("0xFF", b"\xff"),
        # Row 1 is halved once; "ab" repeated halves both rows again and
        # again, each when it becomes current.
        ("20,000 zero bytes", bytes(20000)),
        ("ab repeated", b"ab" * 30000),
        ("statistics that change", change),
        ("random bytes", bytes(rng.randrange(256) for _ in range(3000))),
        ("a sentence", b"abracadabra abracadabra"),
        ("every byte value", bytes(range(256)) * 2),
    ]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    ordtrace, ordpack = sys.argv[1], sys.argv[2]
    failed = []
    with tempfile.TemporaryDirectory() as work:
        lines = rules_text(ordtrace, work)
        if lines is None:
            failed.append("the page has no rules section")
        else:
            for rule in rules_coder.RULES:
                if rule not in lines:
                    failed.append("the rules section lacks the line: " + rule)
        for name, data in inputs():
            source, packed = os.path.join(work, "in"), os.path.join(work, "in.op")
            with open(source, "wb") as f:
                f.write(data)
            subprocess.run([ordpack, source, packed], check=True, capture_output=True)
            with open(packed, "rb") as f:
                ours = f.read()
            theirs = rules_coder.encode(data)
            if theirs != ours:
                at = next((i for i in range(min(len(ours), len(theirs))) if ours[i] != theirs[i]),
                          min(len(ours), len(theirs)))
                failed.append("%s: the stream differs from byte %d on" % (name, at))
                continue
            if rules_coder.decode(ours) != data:
                failed.append("%s: the decoder restores other bytes" % name)
            # Damage as the end checks see it: the last byte gone, a byte
            # more, and a 1 in the fill (the last bit is always fill).
            for kind, stream in (("cut", ours[:-1]), ("extended", ours + b"\x00"),
                                 ("damaged", ours[:-1] + bytes([ours[-1] | 1]))):
                try:
                    rules_coder.decode(stream)
                    failed.append("%s: a %s stream is accepted" % (name, kind))
                except rules_coder.Refused as refused:
                    if refused.args[0] != kind:
                        failed.append("%s: a %s stream is called %s" % (name, kind, refused.args[0]))
            print("%s: %d bytes, the same stream" % (name, len(data)))
    for f in failed:
        print("FAILED " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
