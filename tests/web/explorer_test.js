// The explorer page in headless Chromium, opened from file:// as a reader
// would: type a sentence, read the stream back through the page, step
// forward and back with the arrow keys, flip a bit, check a wrong trace,
// and no console error on the way; then on a phone's 390 px: its sizes,
// the exercise answered right and wrong, and the whole-message view. Chromium is driven over its DevTools
// protocol on a pipe, so nothing but Node and Chromium is needed.
//
// Usage: node explorer_test.js EXPLORER_HTML ORDPACK_JS [--screenshot PNG]
// Exits 77 (skipped) when Chromium is not installed.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const args = process.argv.slice(2);
const [pagePath, modulePath] = args;
const shotAt = args.indexOf("--screenshot");
const screenshot = shotAt >= 0 ? args[shotAt + 1] : null;

const { findChromium, Browser } = require("../../test_support/chromium.js");
if (!findChromium()) {
  console.log("chromium is not installed: skipped");
  process.exit(77);
}

const text = (id) => `document.getElementById(${JSON.stringify(id)}).textContent`;
// Settled: the page's status says so, and no step is on its way.
const ready = `document.getElementById("status").textContent.endsWith("Ready.")`;

async function typeText(b, sentence) {
  await b.evaluate(`(() => { const t = document.getElementById("text"); t.focus(); t.select(); })()`);
  await b.send("Input.insertText", { text: sentence });
  const bytes = Buffer.byteLength(sentence);
  await b.until(`${ready} && ${text("stream-size")}.startsWith(${JSON.stringify(bytes.toLocaleString("en-US") + " bytes in")})`,
    "the typed text to be coded");
}

test("the explorer from file://: type, read back, step, flip, compare, no console error", async (t) => {
  const m = await require(path.resolve(modulePath))();
  const b = new Browser();
  t.after(() => b.close());
  await b.open("file://" + path.resolve(pagePath));
  await b.until("window.explorerReady !== undefined", "the module to load");

  const sentence = "Arithmetic coding sends a fraction of a bit per symbol, ÷ and all.";
  await typeText(b, sentence);
  // The stream read back through the page, in hex and through its download
  // link, is the module's stream, and it decodes to the sentence.
  const shown = Buffer.from((await b.evaluate(text("hex"))).replace(/\s/g, ""), "hex");
  const expected = m.compress(Buffer.from(sentence));
  assert.deepEqual(new Uint8Array(shown), expected);
  const downloaded = await b.evaluate(`fetch(document.getElementById("download").href)
      .then((r) => r.arrayBuffer()).then((a) => Array.from(new Uint8Array(a)))`);
  assert.deepEqual(new Uint8Array(downloaded), expected);
  assert.equal(Buffer.from(m.decompress(new Uint8Array(downloaded))).toString(), sentence);

  // Stepping with the keys shows each symbol's record as the trace has it.
  const records = m.trace(Buffer.from(sentence));
  const decoderRecords = m.traceDecoder(expected);
  await b.evaluate(`document.activeElement.blur()`);
  const visits = [["ArrowRight", 1], ["ArrowRight", 2], ["ArrowRight", 3], ["ArrowLeft", 2], ["Home", 0],
                  ["End", records.length - 1], ["ArrowLeft", records.length - 2]];
  for (const [key, pos] of visits) {
    await b.key(key);
    await b.until(`${text("enc")}.includes("Symbol ${pos}:")`, `symbol ${pos} after ${key}`);
    // The worked step is the record's: its interval and counts, and the
    // share its formulas arrive at.
    const worked = await b.evaluate(`(() => {
      const w = document.querySelector("#enc .worked");
      return { ...w.dataset, text: w.textContent };
    })()`);
    const r = records[pos];
    const h = (v) => v.toString(16).toUpperCase().padStart(4, "0");
    assert.deepEqual([worked.low, worked.high, worked.cumLow, worked.cumHigh, worked.total].map(Number),
                     [r.low, r.high, r.cum_low, r.cum_high, r.total], `${key} → ${pos}`);
    assert.ok(worked.text.includes(`= ${h(r.nlow)} (${r.nlow})`), `${key} → ${pos}: nlow`);
    assert.ok(worked.text.includes(`= ${h(r.nhigh)} (${r.nhigh})`), `${key} → ${pos}: nhigh`);
    // The decoder's side reads the bits and reaches the code value that the
    // decoder's own trace gives for the step.
    const dec = await b.evaluate(text("dec"));
    if (pos < records.length - 1) {
      const d = decoderRecords[pos];
      const hex = (v) => v.toString(16).toUpperCase().padStart(4, "0");
      assert.ok(dec.includes("= the encoder's"), `decoder at ${pos}: ${dec}`);
      assert.ok(dec.includes(`code   = ${hex(d.code)} (${d.code})`), `decoder at ${pos}: code`);
      assert.ok(d.read === "" ? dec.includes("it reads no stream bit") :
        dec.includes(`reading the stream bits ${d.read} into its code value`), `decoder at ${pos}: read`);
      if (d.read !== "" && pos + 1 < records.length - 1) {
        assert.ok(dec.includes(`which becomes ${hex(d.code_after)}.`), `decoder at ${pos}: code after`);
      }
    }
  }

  // A flipped bit: the page's verdict is the module's.
  await b.evaluate(`document.getElementById("goto-pos").value = 5; document.getElementById("goto-pos-go").click()`);
  await b.until(`${text("enc")}.includes("Symbol 5:")`, "symbol 5");
  for (const bit of [12, expected.length * 8 - 1]) {
    await b.evaluate(`document.getElementById("restore").click()`);
    await b.evaluate(`document.getElementById("flip-bit").value = ${bit}; document.getElementById("flip").click()`);
    const verdict = await b.until(text("damage-verdict"), "the damage verdict");
    const damaged = expected.slice();
    damaged[bit >> 3] ^= 0x80 >> (bit & 7);
    let kind = "accepted";
    try { m.decompress(damaged); } catch (e) { kind = e.kind; }
    if (kind === "accepted") assert.match(verdict, /accepts the stream, but/);
    else assert.ok(verdict.startsWith(`The decoder refuses the stream (${kind})`), `bit ${bit}: ${verdict}`);
    const hexCells = await b.evaluate(`document.querySelectorAll("#hex span.flipped").length`);
    assert.equal(hexCells, 1, "the flipped byte is marked");
  }
  await b.evaluate(`document.getElementById("restore").click()`);

  // A wrong trace: one interval changed at symbol 4 is named there.
  const tsv = m.traceTsv(Buffer.from(sentence)).split("\n");
  const columns = tsv[0].split("\t");
  const cells = tsv[5].split("\t");
  const nlow = columns.indexOf("nlow");
  cells[nlow] = (parseInt(cells[nlow], 16) ^ 1).toString(16).toUpperCase().padStart(4, "0");
  tsv[5] = cells.join("\t");
  await b.evaluate(`document.getElementById("theirs").value = ${JSON.stringify(tsv.join("\n"))};
                    document.getElementById("compare-go").click()`);
  const first = await b.until(text("compare-verdict"), "the comparison");
  assert.match(first, /^differ at symbol 4: nlow\b/);
  await b.until(`${text("enc")}.includes("Symbol 4:")`, "the page at the differing step");
  // Their stream, as hex: the same stream is "same".
  await b.evaluate(`document.getElementById("theirs").value = ${JSON.stringify(Buffer.from(expected).toString("hex"))};
                    document.getElementById("compare-go").click()`);
  await b.until(`${text("compare-verdict")} === "same"`, "the same stream to compare equal");
  // A comment that names a decoder's column does not make the encoder's
  // trace a decoder's: the header is the first line that is no comment.
  await b.evaluate(`document.getElementById("theirs").value = ${JSON.stringify("# code from my course\n" + tsv.join("\n"))};
                    document.getElementById("compare-go").click()`);
  await b.until(`${text("compare-verdict")}.startsWith("differ at symbol 4: nlow")`, "a commented encoder's trace");
  // A decoder's trace is held to our decoder: a wrong target at symbol 3.
  const decoderTsv = m.traceDecoder(expected).map((r, i) => (i === 3 ? { ...r, target: r.target + 1 } : r));
  const decoderText = [Object.keys(decoderTsv[0]).join("\t"),
    ...decoderTsv.map((r) => Object.entries(r).map(([k, v]) => (typeof v === "boolean" ? (v ? "halved" : "")
      : /^(low|high|nlow|nhigh|low_after|high_after|code|code_after)$/.test(k) ? "0x" + v.toString(16) : v)).join("\t"))]
    .join("\n");
  await b.evaluate(`document.getElementById("theirs").value = ${JSON.stringify(decoderText)};
                    document.getElementById("compare-go").click()`);
  await b.until(`${text("compare-verdict")} === "differ at symbol 3: target"`, "the decoder's trace to differ");

  // Readable at 390 px: nothing scrolls sideways.
  await b.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
  const wide = await b.evaluate(`document.documentElement.scrollWidth`);
  assert.ok(wide <= 390, `the page is ${wide} px wide at 390 px`);
  await b.send("Emulation.clearDeviceMetricsOverride");

  if (screenshot) {
    await typeText(b, "abracadabra abracadabra");
    await b.evaluate(`document.activeElement.blur()`);
    for (let i = 0; i < 4; ++i) await b.key("ArrowRight");
    await b.until(`${text("enc")}.includes("Symbol 4:")`, "symbol 4");
    await b.send("Emulation.setDeviceMetricsOverride", { width: 1280, height: 1000, deviceScaleFactor: 1, mobile: false });
    const top = await b.evaluate(`document.getElementById("steps").getBoundingClientRect().top + scrollY - 8`);
    const { data } = await b.send("Page.captureScreenshot", { format: "png", captureBeyondViewport: true,
      clip: { x: 0, y: top, width: 1280, height: 900, scale: 1 } });
    fs.writeFileSync(screenshot, Buffer.from(data, "base64"));
  }
  assert.deepEqual(b.errors, []);
});

test("the explorer on a phone, 390 px: sizes, the exercise, the whole message, no console error", async (t) => {
  const m = await require(path.resolve(modulePath))();
  const b = new Browser();
  t.after(() => b.close());
  await b.open("file://" + path.resolve(pagePath));
  await b.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
  await b.until("window.explorerReady !== undefined", "the module to load");
  const sentence = "abracadabra abracadabra";
  await typeText(b, sentence);
  const records = m.trace(Buffer.from(sentence));
  await b.evaluate(`document.getElementById("goto-pos").value = 9; document.getElementById("goto-pos-go").click()`);
  await b.until(`${text("enc")}.includes("Symbol 9:")`, "symbol 9");
  await b.evaluate(`document.querySelector("#bounds") && document.querySelectorAll("details").forEach((d) => d.open = true)`);

  const layout = await b.evaluate(`(() => {
    const problems = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) problems.push("the page is " + document.documentElement.scrollWidth + " wide");
    for (const el of document.querySelectorAll("button")) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.height < 44) problems.push("button " + el.id + " is " + r.height + " px tall");
    }
    // Nothing reaches past the screen but inside a box that scrolls.
    for (const el of document.querySelectorAll("main *")) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || el.closest("svg")) continue;
      let boxed = false;
      for (let a = el.parentElement; a; a = a.parentElement) {
        if (["auto", "scroll"].includes(getComputedStyle(a).overflowX)) { boxed = true; break; }
      }
      if (!boxed && r.right > width + 0.5) problems.push(el.tagName + "#" + el.id + "." + el.className + " reaches " + r.right);
    }
    const file = document.getElementById("file").getBoundingClientRect(), drop = document.getElementById("drop").getBoundingClientRect();
    if (file.right > drop.right || file.left < drop.left) problems.push("the file button leaves its drop box");
    // Formulas and binary lines stay whole: they scroll rather than wrap.
    for (const el of document.querySelectorAll("#enc .formula, #enc .binary, #dec .formula")) {
      const st = getComputedStyle(el);
      if (st.whiteSpace !== "pre" || st.overflowX !== "auto") problems.push(el.className + " wraps: " + st.whiteSpace);
    }
    // Every label of a figure at least 12 px as drawn.
    for (const svg of document.querySelectorAll("#steps svg, #bounds svg, #whole svg")) {
      const box = svg.getBoundingClientRect();
      if (box.width === 0) continue;
      const scale = box.width / svg.viewBox.baseVal.width;
      for (const t of svg.querySelectorAll("text")) {
        const size = parseFloat(getComputedStyle(t).fontSize) * scale;
        if (size < 11.95) problems.push("'" + t.textContent.slice(0, 30) + "' is " + size.toFixed(1) + " px");
      }
    }
    return problems.slice(0, 20);
  })()`);
  assert.deepEqual(layout, []);

  // The encoder and the decoder one tap apart.
  const shown = (id) => `document.getElementById("${id}").getBoundingClientRect().height > 0`;
  assert.equal(await b.evaluate(shown("enc-card")), true);
  assert.equal(await b.evaluate(shown("dec-card")), false);
  await b.evaluate(`document.getElementById("tab-dec").click()`);
  assert.equal(await b.evaluate(shown("dec-card")), true);
  assert.equal(await b.evaluate(shown("enc-card")), false);
  const gap = await b.evaluate(`document.getElementById("dec-card").getBoundingClientRect().top -
    document.getElementById("tab-dec").getBoundingClientRect().bottom`);
  assert.ok(gap < 120, `the decoder starts ${gap} px below its tab`);
  await b.evaluate(`document.getElementById("tab-enc").click()`);

  // The exercise: a right answer, then a wrong one with its working.
  const r = records[9];
  const h = (v) => v.toString(16).toUpperCase().padStart(4, "0");
  const answer = async (nlow, nhigh, bits) => {
    await b.evaluate(`(() => {
      document.getElementById("guess-nlow").value = ${JSON.stringify(nlow)};
      document.getElementById("guess-nhigh").value = ${JSON.stringify(nhigh)};
      document.getElementById("guess-bits").value = ${JSON.stringify(bits)};
      document.getElementById("guess-check").click();
    })()`);
    return b.evaluate(`({ verdict: document.getElementById("guess-verdict").dataset.verdict,
      text: ${text("guess-verdict")}, working: ${text("guess-working")} })`);
  };
  await b.evaluate(`document.getElementById("guess-hide").click()`);
  assert.equal(await b.evaluate(shown("enc")), false, "the numbers hidden while practising");
  let got = await answer(h(r.nlow).toLowerCase(), h(r.nhigh), r.bits);
  assert.equal(got.verdict, "right", got.text);
  assert.equal(got.working, "");
  got = await answer(h(r.nlow ^ 1), h(r.nhigh), r.bits + "1");
  assert.equal(got.verdict, "wrong");
  assert.match(got.text, /nlow, bits are wrong/);
  const range = r.high - r.low + 1;
  assert.ok(got.working.includes(`= ${r.low} + ⌊${range} × ${r.cum_low} / ${r.total}⌋`), got.working);
  assert.ok(got.working.includes(`= ${h(r.nlow)}`), got.working);
  assert.ok(!got.working.includes("nhigh: you wrote"), "a right field has no working");
  assert.ok(got.working.includes(`: ${r.bits}.`), got.working);
  got = await answer("12", "", "");
  assert.equal(got.verdict, "wrong");
  assert.match(got.working, /four hex digits/);
  await b.evaluate(`document.getElementById("guess-hide").click()`);

  // The whole message: one bar per step up to this one, each share to scale.
  const whole = await b.evaluate(`Array.from(document.querySelectorAll("#whole .whole-step")).map((g) => ({
    pos: Number(g.dataset.pos), share: Number(g.querySelector(".share").getAttribute("width")),
    bar: Number(g.querySelector("rect").getAttribute("width")) }))`);
  assert.deepEqual(whole.map((w) => w.pos), [...Array(10).keys()]);
  for (const w of whole) {
    const rec = records[w.pos];
    assert.ok(Math.abs(w.share - Math.max((rec.nhigh - rec.nlow + 1) / 65536 * w.bar, 0.5)) < 0.01, `step ${w.pos}`);
  }

  // A flipped bit that reads as cut says why.
  const stream = m.compress(Buffer.from(sentence));
  let sawCut = false;
  for (let bit = 0; bit < stream.length * 8 && !sawCut; ++bit) {
    const d = stream.slice();
    d[bit >> 3] ^= 0x80 >> (bit & 7);
    let kind = "accepted";
    try { m.decompress(d); } catch (e) { kind = e.kind; }
    if (kind !== "cut") continue;
    await b.evaluate(`document.getElementById("restore").click();
      document.getElementById("flip-bit").value = ${bit}; document.getElementById("flip").click()`);
    const verdict = await b.until(text("damage-verdict"), "the damage verdict");
    assert.match(verdict, /reads as cut, although no byte is missing/);
    assert.match(verdict, /The decoder says: at symbol \d+ the decoder finds/);
    sawCut = true;
  }
  assert.ok(sawCut, "some flipped bit of the sentence's stream reads as cut");

  // The bounds panel on data whose statistics change: the order-1 entropy
  // is beaten, which the panel calls a gain, and no count of bits is negative.
  await b.evaluate(`document.getElementById("restore").click()`);
  await typeText(b, "xa".repeat(20000) + "xb".repeat(20000));
  await b.until(`${text("bounds")}.includes("ordpack wrote")`, "the bounds panel");
  const bounds = await b.evaluate(text("bounds"));
  assert.match(bounds, /below the order-1 entropy: a gain/);
  assert.doesNotMatch(bounds, /(^|[\s(])[-\u2212]\d/);
  assert.deepEqual(b.errors, []);
});

test("the module by <script src> in a page from file://: the global ordpack", async (t) => {
  const dir = fs.mkdtempSync(path.join(require("node:os").tmpdir(), "ordpack-script-"));
  fs.copyFileSync(modulePath, path.join(dir, "ordpack.js"));
  fs.writeFileSync(path.join(dir, "page.html"),
    '<!doctype html><meta charset="utf-8"><title>module</title><script src="ordpack.js"></script>');
  const b = new Browser();
  t.after(async () => {
    await b.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  await b.open("file://" + path.join(dir, "page.html"));
  await b.until(`typeof ordpack === "function"`, "the global ordpack");
  const got = await b.evaluate(`ordpack().then((m) => {
    const data = new TextEncoder().encode("abc");
    const stream = m.compress(data);
    let kind = null;
    try { m.decompress(stream.subarray(0, 3)); } catch (e) { kind = e.kind; }
    const r = m.trace(data)[2];
    return { stream: Array.from(stream), back: Array.from(m.decompress(stream)), kind,
             record: [r.pos, r.sym, r.count, r.total, r.nlow, r.nhigh, r.bits] };
  })`);
  assert.deepEqual(got.stream, [0x61, 0x00, 0x9e, 0xd3, 0x04, 0x00, 0x00]);
  assert.deepEqual(got.back, [0x61, 0x62, 0x63]);
  assert.equal(got.kind, "cut");
  assert.deepEqual(got.record, [2, 0x63, 1, 257, 0x4eec, 0x4f69, "0100111"]);
  assert.deepEqual(b.errors, []);
});
