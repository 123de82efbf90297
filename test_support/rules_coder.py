#!/usr/bin/python3
"""An encoder and a decoder written from the page's rules section alone
(ordtrace --html, <section id="rules">), as a learner who reads nothing else
would write them.

Each step of the code quotes the line of the section it follows; RULES holds
those quotes, and tests/rules_coder_test.py holds them to the section's text
and the streams to ordpack's. So the section cannot drop or change a rule
without the test seeing it.

    rules_coder.py FILE      writes FILE's stream to standard output
"""
import sys

END_OF_STREAM = 256

# The lines of the rules section this coder follows, as the page prints them.
RULES = [
    "cum_low  = count[0] + … + count[s − 1]",
    "cum_high = cum_low + count[s]",
    "range = high − low + 1",
    "high  = low + ⌊range × cum_high / total⌋ − 1",
    "low   = low + ⌊range × cum_low / total⌋",
    "while (low & 0x8000) == (high & 0x8000):",
    "send b, then each owed bit as 1 − b; owed = 0",
    "low  = (low << 1) & 0xFFFF",
    "high = ((high << 1) | 1) & 0xFFFF",
    "while 0x4000 ≤ low < 0x8000 and 0x8000 ≤ high < 0xC000:",
    "low  = 2 × (low − 0x4000)",
    "high = 2 × (high − 0x4000) + 1",
    "count[s] = count[s] + 1 in the row just used",
    "row = the row of context s",
    "while the row's total ≥ 16384:",
    "count[k] = ⌊(count[k] + 1) / 2⌋ for k = 0 to 255",
    "count[256] stays: END_OF_STREAM is never halved",
    "send bit 15 of low, b",
    "send each owed bit as 1 − b",
    "send bits 14 to 0 of low",
    "fill: 0 bits up to the end of the byte;",
    "a whole 0x00 byte if already at its end",
    "code   = the first 16 stream bits",
    "target = ⌊((code − low + 1) × total − 1) / range⌋",
    "symbol = the s with cum_low ≤ target < cum_high",
    "settling:  code = ((code << 1) | next bit) & 0xFFFF",
    "expansion: code = (((code << 1) | next bit) & 0xFFFF) ^ 0x8000",
]


class Model:
    """257 counts per context, every count starting at 1."""

    def __init__(self):
        self.rows = [[1] * 257 for _ in range(256)]
        self.row = self.rows[0]  # the first byte's context is 0x00

    def share(self, s):
        cum_low = sum(self.row[:s])
        return cum_low, cum_low + self.row[s], sum(self.row)

    def symbol_of(self, target):
        cum_low = 0
        for s, c in enumerate(self.row):
            if cum_low <= target < cum_low + c:
                return s
            cum_low += c
        raise ValueError("no symbol owns the target")

    def update(self, s):
        self.row[s] += 1
        if s == END_OF_STREAM:
            return
        self.row = self.rows[s]
        while sum(self.row) >= 16384:
            for k in range(256):
                self.row[k] = (self.row[k] + 1) // 2


def encode(data):
    model, low, high, owed, bits = Model(), 0x0000, 0xFFFF, 0, []
    for s in list(data) + [END_OF_STREAM]:
        cum_low, cum_high, total = model.share(s)
        rng = high - low + 1
        high = low + rng * cum_high // total - 1
        low = low + rng * cum_low // total
        while True:
            if (low & 0x8000) == (high & 0x8000):
                b = low >> 15
                bits += [b] + [1 - b] * owed
                owed = 0
                low = (low << 1) & 0xFFFF
                high = ((high << 1) | 1) & 0xFFFF
            elif 0x4000 <= low < 0x8000 and 0x8000 <= high < 0xC000:
                low = 2 * (low - 0x4000)
                high = 2 * (high - 0x4000) + 1
                owed += 1
            else:
                break
        model.update(s)
    b = low >> 15
    bits += [b] + [1 - b] * owed + [(low >> i) & 1 for i in range(14, -1, -1)]
    bits += [0] * (8 - len(bits) % 8)  # a whole byte when already at its end
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


class Refused(Exception):
    """The stream is cut, damaged or extended; args[0] says which."""


def decode(stream):
    bits = [(byte >> (7 - i)) & 1 for byte in stream for i in range(8)]
    at = 16
    if len(bits) < 16:
        raise Refused("cut")
    code = int("".join(map(str, bits[:16])), 2)

    def next_bit():
        nonlocal at
        if at >= len(bits):
            raise Refused("cut")
        at += 1
        return bits[at - 1]

    model, low, high, out = Model(), 0x0000, 0xFFFF, bytearray()
    while True:
        rng = high - low + 1
        total = sum(model.row)
        target = ((code - low + 1) * total - 1) // rng
        s = model.symbol_of(target)
        cum_low, cum_high, _ = model.share(s)
        high = low + rng * cum_high // total - 1
        low = low + rng * cum_low // total
        while True:
            if (low & 0x8000) == (high & 0x8000):
                low = (low << 1) & 0xFFFF
                high = ((high << 1) | 1) & 0xFFFF
                code = ((code << 1) | next_bit()) & 0xFFFF
            elif 0x4000 <= low < 0x8000 and 0x8000 <= high < 0xC000:
                low = 2 * (low - 0x4000)
                high = 2 * (high - 0x4000) + 1
                code = (((code << 1) | next_bit()) & 0xFFFF) ^ 0x8000
            else:
                break
        model.update(s)
        if s == END_OF_STREAM:
            break
        out.append(s)
    if code != low:
        raise Refused("damaged")
    fill = 8 - at % 8
    if at + fill > len(bits):
        raise Refused("cut")
    if any(bits[at:at + fill]):
        raise Refused("damaged")
    if at + fill < len(bits):
        raise Refused("extended")
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sys.stdout.buffer.write(encode(f.read()))
