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

test("memory that runs out is a RangeError, and the module works again once it is freed", () => {
  // In a Node of its own, so that this test's 2 GB of module memory is
  // given back when it ends.
  const r = node(`
    const assert = require("node:assert/strict");
    require(process.env.ORDPACK_JS)().then((m) => {
      const input = new TextEncoder().encode("abracadabra abracadabra");
      const stream = m.compress(input);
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
      // Full, every call that needs memory says so and none aborts.
      assert.throws(() => new m.Decompressor(), RangeError);
      // The objects that were made still work, and flushing frees them.
      for (const [c, start] of live) assert.deepEqual(new Uint8Array([...start, ...c.flush()]), stream);
      live.length = 0;
      assert.deepEqual(m.compress(input), stream);
      assert.deepEqual(m.decompress(stream), input);
      const c = new m.Compressor();
      assert.deepEqual(new Uint8Array([...c.compress(input), ...c.flush()]), stream);
      console.log("ok " + error.message);
    });
  `);
  assert.equal(r.status, 0, r.stderr.slice(0, 2000));
  assert.match(r.stdout, /^ok ordpack: out of memory/);
});
