// How fast the JavaScript module codes, against the native programs, and
// how long the explorer page takes to load: a measurement, not a test.
//
// Usage: node bench/web_speed.js ORDPACK_JS BIN_DIR [FILE] [--explorer EXPLORER_HTML]
// Without FILE it codes 10 MB of seeded word-like text. Each time is the
// best of five runs. The native times are those of the ordpack and
// ordunpack programs on files in the temporary directory, process start
// included; the module's are of compress and decompress on bytes in memory.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { Browser, findChromium } = require("../test_support/chromium.js");

const args = process.argv.slice(2);
const explorerAt = args.indexOf("--explorer");
const explorer = explorerAt >= 0 ? args.splice(explorerAt, 2)[1] : null;
const [modulePath, binDir, file] = args;
const RUNS = 5;

function words(n) {
  const vocabulary = ["the ", "of ", "and ", "a ", "to ", "in ", "is ", "coder ", "interval ", "bits, ", "\n"];
  let x = 12345;
  const parts = [];
  for (let size = 0; size < n;) {
    x = (x * 1103515245 + 12345) >>> 0;
    const w = vocabulary[(x >>> 16) % vocabulary.length];
    parts.push(w);
    size += w.length;
  }
  return new Uint8Array(Buffer.from(parts.join("")).subarray(0, n));
}

function best(f) {
  let t = Infinity;
  for (let i = 0; i < RUNS; ++i) {
    const start = process.hrtime.bigint();
    f();
    t = Math.min(t, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return t;
}

async function main() {
  const loadStart = process.hrtime.bigint();
  const m = await require(path.resolve(modulePath))();
  const nodeLoad = Number(process.hrtime.bigint() - loadStart) / 1e6;
  const data = file ? new Uint8Array(fs.readFileSync(file)) : words(10 * 1000 * 1000);
  const what = file ? path.basename(file) : "10 MB of word-like text";
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "ordpack-speed-"));
  try {
    const input = path.join(work, "input");
    fs.writeFileSync(input, data);
    let stream;
    const jsCompress = best(() => { stream = m.compress(data); });
    const jsDecompress = best(() => m.decompress(stream));
    const nativeCompress = best(() => execFileSync(path.join(binDir, "ordpack"), [input, input + ".op"]));
    const nativeDecompress = best(() => execFileSync(path.join(binDir, "ordunpack"), [input + ".op", input + ".out"]));
    if (!Buffer.from(stream).equals(fs.readFileSync(input + ".op"))) throw new Error("the streams differ");
    const mb = data.length / 1e6;
    const row = (name, js, native) => console.log(
      `${name.padEnd(11)} module ${js.toFixed(3)} s (${(mb / js).toFixed(1)} MB/s)   native ${native.toFixed(3)} s ` +
      `(${(mb / native).toFixed(1)} MB/s)   module / native ${(js / native).toFixed(2)}`);
    console.log(`${what}: ${data.length} bytes, stream ${stream.length} bytes; node ${process.version}`);
    row("compress", jsCompress, nativeCompress);
    row("decompress", jsDecompress, nativeDecompress);
    const head = data.subarray(0, 1000 * 1000);
    const headStream = m.compress(head);
    const headMb = head.length / 1e6;
    const traced = (name, f) => {
      const t = best(f);
      console.log(`${name.padEnd(26)} module ${t.toFixed(3)} s (${(headMb / t).toFixed(2)} MB/s)`);
    };
    console.log(`the trace of the first ${head.length} bytes:`);
    traced("traceTsv", () => m.traceTsv(head));
    traced("traceDecoder", () => m.traceDecoder(headStream));
    traced("compare (our own stream)", () => {
      if (m.compare(head, headStream) !== null) throw new Error("our stream differs from ours");
    });
    traced("the explorer's skip", () => {
      const t = new m._explorer.Tracer(head, false);
      m._explorer.skip(t, Infinity, -1);
      t.free();
    });
    console.log(`module loaded in Node in ${nodeLoad.toFixed(0)} ms`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }

  if (explorer && findChromium()) {
    // From navigation to the first step drawn (the page sets explorerReady,
    // in ms since its script began) and to the load event, best of five
    // fresh profiles.
    let ready = Infinity, loaded = Infinity;
    for (let i = 0; i < RUNS; ++i) {
      const b = new Browser();
      try {
        await b.open("file://" + path.resolve(explorer));
        await b.until("window.explorerReady !== undefined", "the explorer");
        const nav = await b.evaluate(`performance.getEntriesByType("navigation")[0].loadEventEnd`);
        const readyAt = await b.evaluate(`window.explorerReadyAt`);
        loaded = Math.min(loaded, nav);
        ready = Math.min(ready, readyAt);
      } finally {
        await b.close();
      }
    }
    const size = fs.statSync(explorer).size;
    console.log(`explorer.html (${size} bytes) from file:// in headless Chromium: load event at ${loaded.toFixed(0)} ms, ` +
      `first step drawn at ${ready.toFixed(0)} ms after navigation`);
  }
}
main();
