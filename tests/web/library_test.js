// The module as a library in the caller's process: loading it adds no
// handler to `process` and never ends the process, an error in the
// caller's own code is printed by Node as Node prints it, and memory that
// runs out is a RangeError from the call that needed it, after which the
// module works again once the caller's objects are freed.
//
// Usage: node library_test.js ORDPACK_JS
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { spawnSync } = require("node:child_process");

const modulePath = path.resolve(process.argv[2]);

// Every event of `process` with how many listeners it has.
function listeners() {
  const counts = {};
  for (const name of process.eventNames()) counts[String(name)] = process.listenerCount(name);
  return counts;
}

// Runs a script in a Node of its own, with the module's path as ORDPACK_JS.
function node(script) {
  return spawnSync(process.execPath, ["-e", script], {
    env: { ...process.env, ORDPACK_JS: modulePath },
    encoding: "utf8",
    timeout: 60000,
  });
}

test("loading and using the module adds no listener to process and never exits", async () => {
  const before = listeners();
  const exit = process.exit;
  let exited = null;
  process.exit = (status) => {
    exited = status;
  };
  try {
    const m = await require(modulePath)();
    const stream = m.compress(new TextEncoder().encode("abc"));
    assert.throws(() => m.decompress(stream.subarray(0, 3)), { name: "CorruptStreamError" });
    m.trace(stream);
    assert.deepEqual(listeners(), before);
    assert.equal(exited, null);
    assert.equal(process.exitCode, undefined);
  } finally {
    process.exit = exit;
  }
});

// The caller's mistakes, in their own code after the module has loaded:
// each is reported by Node alone, in a few lines naming the caller's
// error, with Node's own status (1 for an uncaught error).
const CALLERS_ERRORS = [
  {
    name: "an error thrown in .then",
    script: `require(process.env.ORDPACK_JS)().then(() => { throw new Error("the caller's mistake"); });`,
  },
  {
    name: "an error thrown in a timer after loading",
    script: `require(process.env.ORDPACK_JS)().then(() => setTimeout(() => {
               throw new TypeError("the caller's mistake"); }, 0));`,
  },
  {
    name: "a rejected promise nobody awaits",
    script: `require(process.env.ORDPACK_JS)().then(() => Promise.reject(new Error("the caller's mistake")));`,
  },
];

test("an error in the caller's code is the caller's, printed in less than a screenful", () => {
  for (const c of CALLERS_ERRORS) {
    const r = node(c.script);
    assert.equal(r.status, 1, `${c.name}: status`);
    assert.match(r.stderr, /Error: the caller's mistake/, c.name);
    const lines = r.stderr.split("\n").length;
    assert.ok(lines < 25 && r.stderr.length < 2000,
              `${c.name}: ${lines} lines, ${r.stderr.length} characters:\n${r.stderr.slice(0, 500)}`);
    assert.equal(r.stdout, "", c.name);
  }
});

test("memory that runs out is a RangeError from every call that needs it, and the module works again once it is freed", () => {
  // In a Node of its own, so that this test's 2 GB of module memory is
  // given back when it ends. The memory is filled with live compressors,
  // then with small blocks to the last few bytes; each call below is given
  // 64 KB back, room for its input but not for its work, and must throw.
  // Each call's answer with memory to spare is its answer afterwards.
  const r = node(`
    const assert = require("node:assert/strict");
    require(process.env.ORDPACK_JS)().then((m) => {
      const X = m._explorer;
      const input = new TextEncoder().encode("abracadabra abracadabra");
      const stream = m.compress(input);
      const roundTrip = () => {
        const c = new m.Compressor();
        return new Uint8Array([...c.compress(input), ...c.flush()]);
      };
      const CALLS = [
        { name: "new Compressor", run: roundTrip },
        { name: "new Decompressor", run: () => new m.Decompressor().decompress(stream) },
        { name: "trace", run: () => m.trace(input) },
        { name: "traceTsv", run: () => m.traceTsv(input) },
        { name: "traceDecoder", run: () => m.traceDecoder(stream) },
        { name: "compare with their stream", run: () => m.compare(input, stream) },
        { name: "compare with their trace", run: () => m.compare(input, m.traceTsv(input)) },
        { name: "traceKind", run: () => m.traceKind("pos\\tctx\\tsym\\n") },
        { name: "the explorer's tracer with its page", run: () => {
          const t = new X.Tracer(input, true);
          try {
            const lines = t.header() + t.lines(5);
            X.skip(t, 1e9, -1);
            return [lines, t.lines(100), t.page().length, X.position(t)];
          } finally {
            t.free();
          }
        } },
        { name: "the explorer's decoder", run: () => {
          const p = X.copyIn(stream);
          try {
            const d = X.decoder(p, stream.length);
            try {
              return [X.decoderAt(d, 12), X.decoderAt(d, 3)];
            } finally {
              X.decoderFree(d);
            }
          } finally {
            X.free(p);
          }
        } },
      ];
      const expected = CALLS.map((c) => c.run());

      const live = [];
      let error = null;
      while (error === null) {
        try {
          const c = new m.Compressor();
          live.push([c, c.compress(input)]);
        } catch (e) {
          error = e;
        }
      }
      assert.ok(error instanceof RangeError, String(error));
      assert.ok(live.length > 100, "only " + live.length + " compressors");
      // The last bytes, in blocks of decreasing size; the 4 KB ones are
      // those given back for a call.
      const blocks = { 65536: [], 4096: [], 256: [], 16: [] };
      const fill = () => {
        for (const size of [65536, 4096, 256, 16]) {
          for (let p; (p = m._malloc(size));) blocks[size].push(p);
        }
      };
      fill();
      for (const c of CALLS) {
        for (let i = 0; i < 16; ++i) m._free(blocks[4096].pop());
        assert.throws(c.run, RangeError, c.name + " with its input's room only");
        fill();
      }
      // The objects that were made still work, and flushing frees them.
      for (const [c, start] of live) assert.deepEqual(new Uint8Array([...start, ...c.flush()]), stream);
      live.length = 0;
      for (const list of Object.values(blocks)) list.forEach((p) => m._free(p));
      CALLS.forEach((c, i) => assert.deepEqual(c.run(), expected[i], c.name + " after freeing"));
      assert.deepEqual(m.compress(input), stream);
      assert.deepEqual(m.decompress(stream), input);
      console.log("ok " + error.message);
    });
  `);
  assert.equal(r.status, 0, r.stderr.slice(0, 2000));
  assert.match(r.stdout, /^ok ordpack: out of memory/);
});
