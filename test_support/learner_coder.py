#!/usr/bin/env python3
"""A learner's encoder and decoder for the ordpack stream, written from
docs/format.md alone, with mistakes that learners make, switched on one at
a time.

It is the worked example of docs/check-your-coder.md, and the tests hold
what `ordtrace --compare` and `ordpack.compare` say about each mistake.
Without a mistake it writes exactly ordpack's stream and traces.

    learner_coder.py [--mistake NAME] [--columns A,B,...] [--decimal] [--0x]
                     (--trace | --stream) [--out FILE] [--trace-out FILE] from-file
    learner_coder.py --decoder [--mistake NAME] [--columns A,B,...]
                     (--trace | --bytes) [--out FILE] stream

--trace prints its records in the layout of `ordtrace --tsv` (all columns,
or those of --columns; with --decimal symbols and contexts as numbers, with
--0x intervals as 0x and hex digits); --stream writes the stream to
standard output. With --decoder it decodes the stream and prints the
records of `ordtrace --decoder --tsv`, or with --bytes writes the bytes it
restores. --out writes to FILE instead of standard output; --trace-out
writes the trace to FILE as well as the stream, as `ordtrace --check-coder
'... {in} --out {out} --trace-out {trace}'` wants it. --list shows the
mistakes.

Its decoder checks nothing but that the bits last: it exits with status 1
when they run out before END_OF_STREAM, and takes a stream with other
damage (a wrong termination or fill, bytes after the end) for a good one.
"""

import argparse
import math
import sys

END_OF_STREAM = 256

MISTAKES = {
    "range-without-plus-one": "range = high - low, without + 1",
    "high-from-new-low": "high computed from the new low",
    "halving-floor": "halving as floor(count / 2)",
    "halving-at-16383": "a row halved once its total reaches 16383",
    "counted-before-coding": "the symbol counted before it is coded",
    "owed-as-the-settled-bit": "owed bits paid as the settled bit, not its opposite",
    "owed-after-termination": "the termination's owed bits after all 16 of its bits",
    "fill-of-a-whole-byte": "a whole zero byte of fill after a termination that ends mid-byte",
}

DECODER_MISTAKES = {
    "target-without-minus-one": "target = (code - low + 1) * total / range, without - 1",
    "code-not-flipped": "the code value's top bit not flipped when the interval straddles",
}

COLUMNS = [
    "pos", "ctx", "sym", "count", "total", "cost", "low", "high", "nlow", "nhigh", "owed",
    "halved", "bits", "cum_low", "cum_high", "range", "low_after", "high_after", "paid",
]


class LearnerEncoder:
    """Codes symbols as docs/format.md describes, but for one mistake."""

    def __init__(self, mistake=None):
        if mistake is not None and mistake not in MISTAKES:
            raise ValueError(f"unknown mistake {mistake!r}")
        self.mistake = mistake
        # Row r serves the context whose previous symbol was r - 1; column
        # k holds the count of symbol k - 1, column 0 is 0.
        self.counts = [[0] + [1] * 257 for _ in range(258)]
        self.row = 1
        self.cumulative, _ = self._rebuild(self.counts[1])
        self.low, self.high, self.owed = 0x0000, 0xFFFF, 0
        self.bits = []
        self.position = 0

    def _sums(self, row):
        cumulative = [0] * 258
        for k in range(1, 258):
            cumulative[k] = cumulative[k - 1] + row[k]
        return cumulative

    def _rebuild(self, row):
        cumulative = self._sums(row)
        limit = 16383 if self.mistake == "halving-at-16383" else 16384
        halved = False
        while cumulative[257] >= limit:
            for k in range(257):
                row[k] = row[k] // 2 if self.mistake == "halving-floor" else (row[k] + 1) // 2
            cumulative = self._sums(row)
            halved = True
        return cumulative, halved

    def encode(self, symbol):
        """Codes one symbol and returns its record as a dict of columns."""
        m = self.mistake
        row = self.counts[self.row]
        if m == "counted-before-coding":
            row[symbol + 1] += 1
            self.cumulative = self._sums(row)
        cumulative = self.cumulative
        total = cumulative[257]
        cum_low, cum_high = cumulative[symbol], cumulative[symbol + 1]
        low, high = self.low, self.high
        record = {
            "pos": self.position, "ctx": self.row - 1, "sym": symbol,
            "count": cum_high - cum_low, "total": total,
            "cost": math.log2(total / (cum_high - cum_low)) if cum_high > cum_low else 0.0,
            "low": low, "high": high, "cum_low": cum_low, "cum_high": cum_high,
        }
        width = high - low + (0 if m == "range-without-plus-one" else 1)
        if m == "high-from-new-low":
            low = low + width * cum_low // total
            high = low + width * cum_high // total - 1
        else:
            high = low + width * cum_high // total - 1
            low = low + width * cum_low // total
        low, high = low & 0xFFFF, high & 0xFFFF
        record.update(range=width, nlow=low, nhigh=high)

        bits, paid = [], 0
        for _ in range(32):
            if (low & 0x8000) == (high & 0x8000):
                bit = low >> 15
                bits.append(bit)
                owed_bit = bit if m == "owed-as-the-settled-bit" else 1 - bit
                bits.extend([owed_bit] * self.owed)
                paid += self.owed
                self.owed = 0
                low, high = (low << 1) & 0xFFFF, ((high << 1) | 1) & 0xFFFF
            elif low & 0x4000 and not high & 0x4000:
                self.owed += 1
                low = ((low << 1) ^ 0x8000) & 0xFFFF
                high = (((high << 1) | 1) ^ 0x8000) & 0xFFFF
            else:
                break
        self.low, self.high = low, high
        self.bits.extend(bits)

        if m != "counted-before-coding":
            row[symbol + 1] += 1
        self.row = symbol + 1
        self.cumulative, halved = self._rebuild(self.counts[self.row])
        record.update(
            owed=self.owed, halved=halved, bits="".join(map(str, bits)),
            low_after=low, high_after=high, paid=paid,
        )
        if symbol != END_OF_STREAM:
            self.position += 1
        return record

    def finish(self):
        """The termination and the fill; returns the whole stream."""
        first = self.low >> 15
        rest = [(self.low >> i) & 1 for i in range(14, -1, -1)]
        owed = [1 - first] * self.owed
        if self.mistake == "owed-after-termination":
            self.bits += [first] + rest + owed
        else:
            self.bits += [first] + owed + rest
        fill = 8 - len(self.bits) % 8
        if self.mistake == "fill-of-a-whole-byte" and fill != 8:
            fill += 8
        self.bits += [0] * fill
        text = "".join(map(str, self.bits))
        return bytes(int(text[i : i + 8], 2) for i in range(0, len(text), 8))


DECODER_COLUMNS = [
    "pos", "ctx", "low", "high", "code", "range", "total", "target", "sym", "cum_low",
    "cum_high", "count", "nlow", "nhigh", "low_after", "high_after", "code_after", "halved",
    "read",
]


def decoder_records(stream, mistake=None):
    """The records of decoding stream (bytes), up to END_OF_STREAM or to
    where the bits run out. The model is the encoder's own."""
    if mistake is not None and mistake not in DECODER_MISTAKES:
        raise ValueError(f"unknown mistake {mistake!r}")
    bits = "".join(f"{b:08b}" for b in stream)
    model = LearnerEncoder()  # its counts, rows and halving; it codes nothing here
    if len(bits) < 16:
        return []
    code, at = int(bits[:16], 2), 16
    low, high, position, out = 0x0000, 0xFFFF, 0, []
    while True:
        cumulative = model.cumulative
        total = cumulative[257]
        width = high - low + 1
        if mistake == "target-without-minus-one":
            target = (code - low + 1) * total // width
        else:
            target = ((code - low + 1) * total - 1) // width
        symbol = 0
        while symbol < END_OF_STREAM and cumulative[symbol + 1] <= target:
            symbol += 1
        record = {
            "pos": position, "ctx": model.row - 1, "low": low, "high": high, "code": code,
            "range": width, "total": total, "target": target, "sym": symbol,
            "cum_low": cumulative[symbol], "cum_high": cumulative[symbol + 1],
            "count": cumulative[symbol + 1] - cumulative[symbol],
        }
        high = low + width * cumulative[symbol + 1] // total - 1
        low = low + width * cumulative[symbol] // total
        record.update(nlow=low, nhigh=high)
        read = ""
        for _ in range(32):
            if (low & 0x8000) == (high & 0x8000):
                flip = 0
            elif low & 0x4000 and not high & 0x4000:
                flip = 0x8000
            else:
                break
            if at >= len(bits):
                return out  # cut: the bits run out
            read += bits[at]
            low = ((low << 1) & 0xFFFF) ^ flip
            high = (((high << 1) | 1) & 0xFFFF) ^ flip
            code_flip = 0 if mistake == "code-not-flipped" else flip
            code = (((code << 1) | int(bits[at])) & 0xFFFF) ^ code_flip
            at += 1
        model.counts[model.row][symbol + 1] += 1
        model.row = symbol + 1
        model.cumulative, halved = model._rebuild(model.counts[model.row])
        record.update(low_after=low, high_after=high, code_after=code, halved=halved, read=read)
        out.append(record)
        if symbol == END_OF_STREAM:
            return out
        position += 1


def decoded_bytes(stream, mistake=None):
    """The bytes the learner's decoder restores from stream, or None when
    the bits run out before END_OF_STREAM."""
    out = decoder_records(stream, mistake)
    if not out or out[-1]["sym"] != END_OF_STREAM:
        return None
    return bytes(record["sym"] for record in out[:-1])


def decoder_trace_text(stream, mistake=None, columns=DECODER_COLUMNS):
    lines = ["\t".join(columns)]
    for record in decoder_records(stream, mistake):
        lines.append("\t".join(cell(c, record[c]) for c in columns))
    return "\n".join(lines) + "\n"


def records(data, mistake=None):
    """The records of coding data (bytes), END_OF_STREAM last, and the stream."""
    coder = LearnerEncoder(mistake)
    out = [coder.encode(b) for b in data]
    out.append(coder.encode(END_OF_STREAM))
    return out, coder.finish()


def stream(data, mistake=None):
    return records(data, mistake)[1]


def symbol_cell(value, decimal):
    if decimal:
        return str(value)
    if value == END_OF_STREAM:
        return "END_OF_STREAM"
    if 0x20 <= value <= 0x7E and chr(value) not in "#\"":
        return f"'{chr(value)}'"
    return f"0x{value:02X}"


def cell(column, value, decimal=False, hex_prefix=False):
    """A record's value as a cell of the trace format (docs/trace-format.md)."""
    if column in ("ctx", "sym"):
        return symbol_cell(value, decimal)
    if column in ("low", "high", "nlow", "nhigh", "low_after", "high_after", "code",
                  "code_after"):
        return f"0x{value:X}" if hex_prefix else f"{value:04X}"
    if column == "cost":
        return f"{value:.3f}"
    if column == "halved":
        return "halved" if value else ""
    return str(value)


def records_text(coded, columns=COLUMNS, decimal=False, hex_prefix=False):
    """Records as TSV text: a header, one line per symbol."""
    lines = ["\t".join(columns)]
    for record in coded:
        lines.append("\t".join(cell(c, record[c], decimal, hex_prefix) for c in columns))
    return "\n".join(lines) + "\n"


def trace_text(data, mistake=None, columns=COLUMNS, decimal=False, hex_prefix=False):
    """The learner's trace of data as TSV text."""
    return records_text(records(data, mistake)[0], columns, decimal, hex_prefix)


def main():
    parser = argparse.ArgumentParser(description="A learner's encoder with switchable mistakes.")
    parser.add_argument("--mistake", choices=sorted(MISTAKES) + sorted(DECODER_MISTAKES))
    parser.add_argument("--decoder", action="store_true", help="decode the stream from-file")
    parser.add_argument("--columns")
    parser.add_argument("--decimal", action="store_true", help="symbols as numbers")
    parser.add_argument("--0x", dest="hex_prefix", action="store_true", help="intervals as 0x...")
    parser.add_argument("--list", action="store_true", help="list the mistakes")
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--trace", action="store_true")
    what.add_argument("--stream", action="store_true")
    what.add_argument("--bytes", action="store_true", help="with --decoder, the bytes restored")
    parser.add_argument("--out", help="write to OUT instead of standard output")
    parser.add_argument("--trace-out", help="with --stream, write the trace to TRACE_OUT too")
    parser.add_argument("source", nargs="?")
    args = parser.parse_args()
    if args.list:
        for name, text in MISTAKES.items():
            print(f"{name}\t{text}")
        for name, text in DECODER_MISTAKES.items():
            print(f"{name}\t{text} (--decoder)")
        return
    if args.source is None or not (args.trace or args.stream or args.bytes):
        parser.error("give --trace, --stream or --bytes, and from-file")
    if args.bytes and not args.decoder:
        parser.error("--bytes is for --decoder")
    with open(args.source, "rb") as f:
        data = f.read()

    def write(result):
        if isinstance(result, str):
            result = result.encode()
        if args.out is None:
            sys.stdout.buffer.write(result)
        else:
            with open(args.out, "wb") as f:
                f.write(result)

    if args.decoder:
        if args.stream:
            parser.error("--decoder prints a trace or the bytes")
        if args.bytes:
            restored = decoded_bytes(data, args.mistake)
            if restored is None:
                sys.exit(f"{args.source}: the stream ends before END_OF_STREAM")
            write(restored)
            return
        columns = args.columns.split(",") if args.columns else DECODER_COLUMNS
        write(decoder_trace_text(data, args.mistake, columns))
    elif args.stream:
        coded, their_stream = records(data, args.mistake)
        if args.trace_out is not None:
            columns = args.columns.split(",") if args.columns else COLUMNS
            with open(args.trace_out, "w") as f:
                f.write(records_text(coded, columns, args.decimal, args.hex_prefix))
        write(their_stream)
    else:
        columns = args.columns.split(",") if args.columns else COLUMNS
        write(trace_text(data, args.mistake, columns, args.decimal, args.hex_prefix))


if __name__ == "__main__":
    main()
