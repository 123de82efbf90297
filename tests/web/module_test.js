// The JavaScript module against the native programs: the same streams, the
// same refusals as ordunpack, the streaming objects' rules, and the trace
// records of ordtrace --tsv.
//
// Usage: node module_test.js ORDPACK_JS BIN_DIR
// BIN_DIR holds the native ordpack, ordunpack and ordtrace.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");

const [modulePath, binDir] = process.argv.slice(2);
const loading = require(path.resolve(modulePath))();
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ordpack-web-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));

let fileNumber = 0;
function tempFile(bytes) {
  const p = path.join(work, `f${fileNumber++}`);
  fs.writeFileSync(p, bytes);
  return p;
}
function nativeCompress(bytes) {
  const from = tempFile(bytes);
  const to = from + ".op";
  execFileSync(path.join(binDir, "ordpack"), [from, to], { stdio: "ignore" });
  return new Uint8Array(fs.readFileSync(to));
}
// ordunpack's verdict: the restored bytes, or null when it refuses.
function nativeDecompress(stream) {
  const from = tempFile(stream);
  const to = from + ".out";
  const r = spawnSync(path.join(binDir, "ordunpack"), [from, to], { stdio: "ignore" });
  return r.status === 0 ? new Uint8Array(fs.readFileSync(to)) : null;
}
function nativeTraceTsv(bytes) {
  return execFileSync(path.join(binDir, "ordtrace"), ["--tsv", tempFile(bytes)], {
    encoding: "utf8",
    maxBuffer: 1 << 30,
  });
}

// Seeded inputs, so that a failure can be replayed.
function random(n, seed) {
  let x = seed >>> 0 || 1;
  const b = new Uint8Array(n);
  for (let i = 0; i < n; ++i) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    b[i] = x >>> 24;
  }
  return b;
}
function words(n, seed) {
  const vocabulary = ["the ", "of ", "and ", "coder ", "interval ", "bits, ", "owed ", "\n", "é "];
  const r = random(n, seed);
  const parts = [];
  for (let i = 0, size = 0; size < n; ++i) {
    const w = vocabulary[r[i % n] % vocabulary.length];
    parts.push(w);
    size += Buffer.byteLength(w);
  }
  return new Uint8Array(Buffer.from(parts.join("")).subarray(0, n));
}
const utf8 = (s) => new Uint8Array(Buffer.from(s, "utf8"));
const hex = (b) => Buffer.from(b).toString("hex").toUpperCase().replace(/(..)(?!$)/g, "$1 ");

const GOLDEN = [
  { name: "empty", input: new Uint8Array(0), stream: "FF 00 00 00" },
  { name: "a", input: utf8("a"), stream: "61 9D 00 00 00" },
  { name: "abc", input: utf8("abc"), stream: "61 00 9E D3 04 00 00" },
  { name: "eight a", input: utf8("aaaaaaaa"), stream: "60 FF 9E 3C F6 CC F3 7E C0 00" },
  { name: "zero byte", input: new Uint8Array([0]), stream: "00 FE 02 00 00" },
  { name: "ff byte", input: new Uint8Array([255]), stream: "FE FF 01 00 00" },
];

// Generated inputs: sizes around the module's 64 KiB pieces, a run long
// enough to halve a row, text, and bytes with no structure.
const GENERATED = [
  { name: "random 1", input: random(1, 7) },
  { name: "random 255", input: random(255, 8) },
  { name: "random 65536", input: random(65536, 9) },
  { name: "random 65537", input: random(65537, 10) },
  { name: "words 200000", input: words(200000, 11) },
  { name: "zeros 20000 (halving)", input: new Uint8Array(20000) },
  { name: "sentence", input: utf8("abracadabra abracadabra") },
];

test("compress writes the golden streams and decompress restores them", async () => {
  const m = await loading;
  for (const c of GOLDEN) {
    assert.equal(hex(m.compress(c.input)), c.stream, c.name);
    assert.deepEqual(m.decompress(new Uint8Array(Buffer.from(c.stream.replace(/ /g, ""), "hex"))),
                     c.input, c.name);
  }
});

test("compress gives the native program's stream and decompress restores it", async () => {
  const m = await loading;
  for (const c of [...GOLDEN, ...GENERATED]) {
    const stream = m.compress(c.input);
    assert.deepEqual(stream, nativeCompress(c.input), c.name);
    assert.deepEqual(m.decompress(stream), c.input, c.name);
  }
});

test("compress takes any view of bytes and refuses other values", async () => {
  const m = await loading;
  const data = utf8("offset view of bytes");
  const padded = new Uint8Array(data.length + 6);
  padded.set(data, 3);
  const expected = m.compress(data);
  assert.deepEqual(m.compress(padded.subarray(3, 3 + data.length)), expected);
  assert.deepEqual(m.compress(data.buffer.slice(data.byteOffset, data.byteOffset + data.length)),
                   expected);
  assert.deepEqual(m.compress(new DataView(padded.buffer, 3, data.length)), expected);
  assert.throws(() => m.compress("text"), TypeError);
  assert.throws(() => m.decompress([1, 2, 3]), TypeError);
});

function kindOf(m, stream) {
  try {
    m.decompress(stream);
    return "accepted";
  } catch (e) {
    assert.equal(e.name, "CorruptStreamError");
    return e.kind;
  }
}

test("streams that are cut or extended are refused with their kind", async () => {
  const m = await loading;
  for (const c of [GOLDEN[2], GENERATED[4], GENERATED[5]]) {
    const stream = m.compress(c.input);
    // Every prefix, for short streams; a spread of them for long ones.
    const step = Math.max(1, Math.floor(stream.length / 300));
    for (let n = 0; n < stream.length; n += step) {
      assert.equal(kindOf(m, stream.subarray(0, n)), "cut", `${c.name} cut to ${n}`);
    }
    const cases = [
      [Uint8Array.of(...stream, 0), "one zero byte"],
      [Uint8Array.of(...stream, ...stream), "the stream twice"],
    ];
    for (const [extended, what] of cases) {
      assert.equal(kindOf(m, extended), "extended", `${c.name} + ${what}`);
      assert.equal(nativeDecompress(extended), null, `ordunpack, ${c.name} + ${what}`);
    }
  }
});

test("a flipped bit gives ordunpack's verdict and bytes, with the kind that fits", async () => {
  const m = await loading;
  const input = utf8("abracadabra abracadabra");
  const stream = m.compress(input);
  const seen = new Set();
  for (let bit = 0; bit < stream.length * 8; ++bit) {
    const damaged = stream.slice();
    damaged[bit >> 3] ^= 0x80 >> (bit & 7);
    const native = nativeDecompress(damaged);
    const kind = kindOf(m, damaged);
    seen.add(kind);
    if (native === null) {
      assert.notEqual(kind, "accepted", `bit ${bit}`);
    } else {
      assert.equal(kind, "accepted", `bit ${bit}`);
      assert.deepEqual(m.decompress(damaged), native, `bit ${bit}`);
      assert.notDeepEqual(native, input, `bit ${bit}: a stream holds one input`);
    }
  }
  // The fill's bits are checked: a set bit there is damage, not a cut.
  const last = stream.slice();
  last[last.length - 1] |= 1;
  assert.equal(kindOf(m, last), "damaged");
  assert.ok(seen.has("damaged") && seen.has("cut"), [...seen].join());
});

test("a refusal carries the bytes restored before it", async () => {
  const m = await loading;
  const input = words(5000, 3);
  const stream = m.compress(input);
  try {
    m.decompress(stream.subarray(0, stream.length - 5));
    assert.fail("a cut stream was accepted");
  } catch (e) {
    assert.equal(e.kind, "cut");
    assert.ok(e.restored.length > 4000 && e.restored.length < input.length, `${e.restored.length}`);
    assert.deepEqual(e.restored, input.subarray(0, e.restored.length));
  }
});

// Splits of an input into pieces: none, every byte, and uneven pieces.
function splits(bytes) {
  const pieces = (sizes) => {
    const out = [];
    for (let at = 0, i = 0; at < bytes.length; at += sizes[i++ % sizes.length]) {
      out.push(bytes.subarray(at, at + sizes[(i) % sizes.length]));
    }
    return out;
  };
  return [
    ["whole", [bytes]],
    ["bytes", pieces([1])],
    ["uneven", pieces([1, 7, 300, 65536, 2])],
    ["with empty pieces", [new Uint8Array(0), ...pieces([1000]), new Uint8Array(0)]],
  ];
}

test("a Compressor gives compress's stream for any split of the input", async () => {
  const m = await loading;
  for (const c of [GOLDEN[0], GOLDEN[2], GENERATED[3], GENERATED[4]]) {
    const expected = m.compress(c.input);
    for (const [how, pieces] of splits(c.input)) {
      if (how === "bytes" && c.input.length > 70000) continue;
      const z = new m.Compressor();
      const parts = pieces.map((p) => z.compress(p));
      parts.push(z.flush());
      assert.deepEqual(new Uint8Array(Buffer.concat(parts)), expected, `${c.name}, ${how}`);
      assert.throws(() => z.compress(utf8("more")), /after its stream has ended/);
      assert.throws(() => z.flush(), /after its stream has ended/);
    }
  }
});

test("a Decompressor restores any split of the stream and keeps what follows", async () => {
  const m = await loading;
  for (const c of [GOLDEN[0], GOLDEN[3], GENERATED[3], GENERATED[5]]) {
    const stream = m.compress(c.input);
    for (const [how, pieces] of splits(Uint8Array.of(...stream, 1, 2, 3))) {
      if (how === "bytes" && stream.length > 20000) continue;
      const d = new m.Decompressor();
      const parts = pieces.map((p) => d.decompress(p));
      assert.deepEqual(new Uint8Array(Buffer.concat(parts)), c.input, `${c.name}, ${how}`);
      assert.equal(d.eof, true);
      assert.deepEqual(d.unusedData, Uint8Array.of(1, 2, 3), `${c.name}, ${how}`);
      assert.throws(() => d.end(), (e) => e.kind === "extended");
    }
    const whole = new m.Decompressor();
    whole.decompress(stream);
    assert.doesNotThrow(() => whole.end());
  }
});

test("a Decompressor refuses damage for good, and end() tells a cut", async () => {
  const m = await loading;
  const stream = m.compress(utf8("abc"));
  const damaged = stream.slice();
  damaged[damaged.length - 1] = 1;
  const d = new m.Decompressor();
  assert.throws(() => d.decompress(damaged), (e) => e.kind === "damaged");
  assert.throws(() => d.decompress(new Uint8Array(0)), (e) => e.kind === "damaged");
  assert.throws(() => d.end(), (e) => e.kind === "damaged");
  const cut = new m.Decompressor();
  assert.deepEqual(cut.decompress(stream.subarray(0, 3)), utf8("a"));
  assert.equal(cut.eof, false);
  assert.throws(() => cut.end(), (e) => e.kind === "cut");
});

function nativeDecoderTsv(stream) {
  const r = spawnSync(path.join(binDir, "ordtrace"), ["--decoder", "--tsv", tempFile(stream)], {
    encoding: "utf8",
    maxBuffer: 1 << 30,
  });
  return { text: r.stdout, status: r.status };
}

// The records of a trace the program printed, every column as the module
// gives it: symbols as numbers (END_OF_STREAM 256), intervals and code
// values (four hex digits) as numbers, bit strings as they are, the halving
// mark as a boolean, other cells as numbers. And the lines after them.
const HEX_COLUMNS = new Set(["low", "high", "nlow", "nhigh", "low_after", "high_after", "code", "code_after"]);
function nativeRecords(text) {
  const lines = text.split("\n").filter((l) => l !== "");
  const columns = lines[0].split("\t");
  const symbol = (cell) =>
    cell === "END_OF_STREAM" ? 256 : cell.startsWith("'") ? cell.charCodeAt(1) : parseInt(cell.slice(2), 16);
  const value = (name, cell) => {
    if (name === "ctx" || name === "sym") return symbol(cell);
    if (HEX_COLUMNS.has(name)) return parseInt(cell, 16);
    if (name === "bits" || name === "read") return cell;
    if (name === "halved") return cell === "halved";
    return Number(cell);
  };
  const records = lines.slice(1).filter((l) => !l.startsWith("#"))
    .map((l) => Object.fromEntries(l.split("\t").map((cell, i) => [columns[i], value(columns[i], cell)])));
  const after = lines.filter((l) => l.startsWith("#")).map((l) => l.slice(2).split("\t"));
  return { columns, records, after };
}

// Every column, compared as a number with the precision of its cell.
function assertRecords(got, expected, columns, what) {
  assert.equal(got.length, expected.length, `${what}: records`);
  got.forEach((r, i) => {
    for (const name of columns) {
      const e = expected[i][name];
      if (name === "cost") assert.equal(r.cost.toFixed(3), e.toFixed(3), `${what}, record ${i}, cost`);
      else assert.equal(r[name], e, `${what}, record ${i}, ${name}`);
    }
  });
}

const TRACED = [GOLDEN[0], GOLDEN[2], GENERATED[0], GENERATED[5], GENERATED[6],
                { name: "words 30000", input: words(30000, 5) }];

test("trace gives the records of ordtrace --tsv, and traceTsv its text", async () => {
  const m = await loading;
  for (const c of TRACED) {
    const text = nativeTraceTsv(c.input);
    assert.equal(m.traceTsv(c.input), text, c.name);
    const expected = nativeRecords(text);
    assert.equal(expected.records.length, c.input.length + 1, c.name);
    assertRecords(m.trace(c.input), expected.records, expected.columns, c.name);
  }
});

test("the records are the stream: their bits, then the termination and the fill", async () => {
  const m = await loading;
  for (const c of TRACED) {
    const records = m.trace(c.input);
    const { after } = nativeRecords(nativeTraceTsv(c.input));
    const end = (label) => after.find((row) => row[0] === label)[1];
    const bits = records.map((r) => r.bits).join("") + end("termination") + end("fill");
    const stream = [...m.compress(c.input)].map((b) => b.toString(2).padStart(8, "0")).join("");
    assert.equal(bits, stream, c.name);
  }
});

test("traceDecoder gives the records of ordtrace --decoder --tsv, refusals included", async () => {
  const m = await loading;
  const streams = TRACED.map((c) => [c.name, m.compress(c.input)]);
  const sentence = m.compress(GENERATED[6].input);
  const flipped = sentence.slice();
  flipped[3] ^= 0x10;
  streams.push(["cut", sentence.subarray(0, 10)], ["extended", Uint8Array.of(...sentence, 0)],
               ["damaged fill", Uint8Array.of(...sentence.subarray(0, sentence.length - 1), 1)],
               ["a flipped bit", flipped]);
  for (const [name, stream] of streams) {
    const native = nativeDecoderTsv(stream);
    const expected = nativeRecords(native.text);
    const verdict = expected.after.find((row) => row[0] === "stream")[1];
    let records;
    try {
      records = m.traceDecoder(stream);
      assert.equal(verdict, "accepted", name);
      assert.equal(native.status, 0, name);
    } catch (e) {
      if (!e.kind) throw e;
      assert.equal(e.kind, verdict, name);
      assert.equal(native.status, 1, name);
      records = e.records;
    }
    assertRecords(records, expected.records, expected.columns, name);
  }
});

test("the decoder's records share the encoder's interval, counts and symbol", async () => {
  const m = await loading;
  for (const c of TRACED) {
    const encoder = m.trace(c.input);
    const decoder = m.traceDecoder(m.compress(c.input));
    assert.equal(decoder.length, encoder.length, c.name);
    const shared = ["pos", "ctx", "sym", "low", "high", "total", "count", "cum_low", "cum_high",
                    "range", "nlow", "nhigh", "low_after", "high_after", "halved"];
    decoder.forEach((d, i) => {
      for (const f of shared) assert.equal(d[f], encoder[i][f], `${c.name}, record ${i}, ${f}`);
    });
  }
});

// ordtrace --compare THEIRS FROM-FILE (with --decoder, FROM-FILE a stream):
// its status and its output.
function nativeCompare(data, theirs, decoder) {
  const args = [...(decoder ? ["--decoder"] : []), "--compare", tempFile(theirs), tempFile(data)];
  const r = spawnSync(path.join(binDir, "ordtrace"), args, { encoding: "utf8" });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

test("compare answers as ordtrace --compare does, for streams, traces and records", async () => {
  const m = await loading;
  const data = words(3000, 21);
  const stream = m.compress(data);
  const tsv = m.traceTsv(data);
  const lines = tsv.split("\n");
  const columns = lines[0].split("\t");
  // Their trace with one cell changed at symbol `at`.
  const changed = (at, column, cell) => lines.map((l, i) => {
    if (i !== at + 1) return l;
    const cells = l.split("\t");
    cells[columns.indexOf(column)] = cell(cells[columns.indexOf(column)]);
    return cells.join("\t");
  }).join("\n");
  const flipped = stream.slice();
  flipped[40] ^= 0x04;
  const records = m.trace(data);
  const CASES = [
    { name: "the same stream", theirs: stream, expected: "same" },
    { name: "the same trace", theirs: tsv, expected: "same" },
    { name: "the same records", theirs: records, text: tsv, expected: "same" },
    { name: "a flipped stream bit", theirs: flipped },
    { name: "a stream cut short", theirs: stream.subarray(0, 100) },
    { name: "nlow off by one", theirs: changed(17, "nlow", (c) => (parseInt(c, 16) + 1).toString(16).toUpperCase().padStart(4, "0")) },
    { name: "total in error", theirs: changed(900, "total", (c) => String(Number(c) + 1)) },
    { name: "a trace that ends early", theirs: lines.slice(0, 50).join("\n") + "\n" },
    { name: "a subset of the columns", theirs: tsv.split("\n").map((l) => l.split("\t").slice(0, 4).join("\t")).join("\n") },
    { name: "records with one value changed", theirs: records.map((r, i) => (i === 33 ? { ...r, high: r.high - 1 } : r)),
      text: changed(33, "high", (c) => (parseInt(c, 16) - 1).toString(16).toUpperCase().padStart(4, "0")) },
  ];
  for (const c of CASES) {
    const theirText = c.text ?? c.theirs;
    const native = nativeCompare(data, typeof theirText === "string" ? Buffer.from(theirText) : theirText, false);
    const firstLine = native.stdout.split("\n")[0];
    if (c.expected) assert.equal(firstLine, c.expected, c.name);
    const d = m.compare(data, c.theirs);
    if (native.status === 0) {
      assert.equal(d, null, c.name);
      continue;
    }
    assert.equal(native.status, 1, `${c.name}: ${native.stderr}`);
    assert.equal(d.line, firstLine, c.name);
    // Records are written with 0x intervals and decimal symbols, which the
    // explanation shows as theirs; a trace's text is answered to the byte.
    if (c.text === undefined) assert.equal(String(d), native.stdout, c.name);
    assert.deepEqual(d.fields, firstLine.replace(/^differ at symbol \d+: /, "").split(","), c.name);
    assert.equal(d.position, Number(/symbol (\d+)/.exec(firstLine)[1]), c.name);
  }
});

test("compare names the malformed line and cell, and checks a decoder's trace", async () => {
  const m = await loading;
  const data = utf8("abracadabra abracadabra");
  const bad = "pos\tnlow\n0\t609F\n1\tzz\n";
  const native = nativeCompare(data, Buffer.from(bad), false);
  assert.equal(native.status, 2);
  // The program names the file, then the line and the cell.
  const problem = native.stderr.split("\n")[0].replace(/^[^:]*: /, "");
  assert.match(problem, /^line 3, cell 2 \(nlow\): /);
  assert.throws(() => m.compare(data, bad), { message: "ordpack.compare: " + problem });
  const stream = m.compress(data);
  const decoder = m.traceDecoder(stream);
  assert.equal(m.compare(stream, decoder, { decoder: true }), null);
  const wrong = decoder.map((r, i) => (i === 5 ? { ...r, target: r.target + 1 } : r));
  const d = m.compare(stream, wrong, { decoder: true });
  assert.equal(d.line, "differ at symbol 5: target");
  assert.throws(() => m.compare(stream, stream, { decoder: true }), TypeError);
});

test("compare refuses empty, missing and boolean values, naming the record and field", async () => {
  const m = await loading;
  const data = utf8("a");
  // A record of empty cells is a blank line, which a trace skips: one
  // record too many would compare "same".
  const CASES = [
    [[{ pos: 0, sym: 97 }, { pos: "", sym: "" }], "record 1, field pos: empty where a number is due"],
    [[{ pos: 0, nlow: 0x609f }, { pos: 1, nlow: null }], "record 1, field nlow: null where a hex4 is due"],
    [[{ pos: 0, count: 1 }, { pos: 1, count: true }], "record 1, field count: a boolean where a number is due"],
    [[{ pos: 0, sym: 97 }, { pos: 1 }], "record 1 has no field sym"],
  ];
  for (const [records, message] of CASES) {
    assert.throws(() => m.compare(data, records), { message: "ordpack.compare: " + message });
  }
});

test("the library says which trace a text holds, by its first line that is not a comment", async () => {
  const m = await loading;
  const stream = m.compress(utf8("abc"));
  const CASES = [
    [m.traceTsv(utf8("abc")), "encoder"],
    ["# code from my course\npos\tsym\n0\t'a'\n", "encoder"],
    ["# pos\tcode\n\npos\tnlow\n", "encoder"],
    ["\ufeffpos\ttarget\n", "decoder"],
    ["my coder says hello\n", "none"],
  ];
  for (const [text, kind] of CASES) assert.equal(m.traceKind(text), kind, text);
  assert.equal(m.traceKind(stream), "none");
});

test("records' fields and notations are the library's column table", async () => {
  const m = await loading;
  const columns = m.traceColumns();
  const byName = Object.fromEntries(columns.map((c) => [c.name, c]));
  const encoder = m.traceTsv(utf8("ab")).split("\n")[0].split("\t");
  const decoder = Object.keys(m.traceDecoder(m.compress(utf8("ab")))[0]);
  assert.deepEqual(Object.keys(m.trace(utf8("ab"))[0]), encoder);
  // Every column of both traces is declared once, and only those.
  assert.deepEqual([...new Set([...encoder, ...decoder])].sort(), columns.map((c) => c.name).sort());
  const record = m.trace(utf8("ab"))[0];
  for (const name of encoder) {
    const type = { number: "number", hex4: "number", symbol: "number", bits: "string", flag: "boolean", cost: "number" };
    assert.equal(typeof record[name], type[byName[name].notation], name);
  }
});
