// The explorer's script: codes the reader's data with the module, steps
// through the encoder and the decoder, checks a step the reader works by
// hand, draws the interval across the message, damages the stream and
// compares a coder's trace. The build puts it inline in explorer.html.
"use strict";
(function () {
  var started = performance.now();
  var $ = function (id) { return document.getElementById(id); };
  var EOS = 256;
  var MAX_BYTES = 64 * 1024 * 1024;
  var PIECE = 1 << 20;  // bytes coded between two looks at the page
  var WINDOW = 2048;    // trace records held around the current step
  var WHOLE_STEPS = 12;  // steps the whole-message view draws
  var REASON_BYTES = 1 << 18;  // streams small enough to trace for a refusal's reason

  // All the explorer's state: the module, the input, its stream and a
  // damaged copy, the records around the current step, and the page's jobs.
  var M = null;  // the module
  var X = null;  // its explorer helpers
  var S = {
    data: new Uint8Array(0), name: "data", stream: new Uint8Array(0), damaged: null,
    streamPtr: 0, streamLen: 0, decoder: 0, columns: [], page: "",
    pos: 0, records: [], w0: 0, tracer: null, footer: [], job: 0, nav: 0, playing: null, ready: "",
    typing: null,
  };

  function tick() { return new Promise(function (r) { setTimeout(r, 0); }); }
  function fmt(n) { return n.toLocaleString("en-US"); }
  // Values and symbols as the trace writes them, from the module.
  function hex4(v) { return X.hex4(v); }
  function hex2(v) { return X.hex4(v).slice(2); }  // a stream byte: the last two digits
  function symName(s) { return X.symbolName(s); }
  function bin16(v) { return v.toString(2).padStart(16, "0"); }
  // A link that offers bytes for download under a name.
  function offer(a, bytes, type, name) {
    if (a.href.startsWith("blob:")) URL.revokeObjectURL(a.href);
    a.href = URL.createObjectURL(new Blob([bytes], { type: type }));
    if (name) a.download = name;
  }
  function esc(t) {
    return String(t).replace(/[&<>"]/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" }[c];
    });
  }
  function setStatus(text, fraction) {
    $("status").textContent = text;
    var p = $("progress");
    p.hidden = fraction === undefined;
    if (fraction !== undefined) p.value = fraction;
  }

  // ------------------------------------------------------------- coding

  // Codes the input in pieces with a look at the page between them, so
  // that a large file shows its progress and the page stays responsive.
  async function codeInput(data, name) {
    var job = ++S.job;
    stopPlay();
    var z = new M.Compressor();
    var parts = [];
    for (var at = 0; at < data.length; at += PIECE) {
      parts.push(z.compress(data.subarray(at, at + PIECE)));
      if (data.length > PIECE) {
        setStatus("Coding " + fmt(data.length) + " bytes…", at / data.length);
        await tick();
        if (job !== S.job) return;
      }
    }
    parts.push(z.flush());
    var n = 0, i;
    for (i = 0; i < parts.length; ++i) n += parts[i].length;
    var stream = new Uint8Array(n);
    for (n = 0, i = 0; i < parts.length; ++i) { stream.set(parts[i], n); n += parts[i].length; }
    release();
    S.data = data; S.name = name; S.stream = stream; S.damaged = null;
    loadStream(stream);
    S.records = []; S.w0 = 0; S.pos = 0;
    showStream();
    S.ready = "Coded " + fmt(data.length) + " bytes into " + fmt(stream.length) + ".";
    setStatus(S.ready);
    // The first step first, so that stepping can begin while the bounds are
    // still being traced.
    await go(0);
    await summarise(job);
    if (job !== S.job) return;
    S.ready = "Coded " + fmt(data.length) + " bytes into " + fmt(stream.length) + ". Ready.";
    setStatus(S.ready);
  }

  function release() {
    if (S.tracer) { S.tracer.free(); S.tracer = null; }
    if (S.decoder) { X.decoderFree(S.decoder); S.decoder = 0; }
    if (S.streamPtr) { X.free(S.streamPtr); S.streamPtr = 0; }
  }

  // The stream the decoder panel reads: the real one or a damaged copy.
  function loadStream(stream) {
    if (S.decoder) X.decoderFree(S.decoder);
    if (S.streamPtr) X.free(S.streamPtr);
    S.streamPtr = X.copyIn(stream);
    S.streamLen = stream.length;
    // Stopped before a symbol, then one further for what the symbol did:
    // a step forward then costs one symbol.
    S.decoder = X.decoder(S.streamPtr, stream.length);
  }

  // The trace's footer (termination, fill, summary) and ordtrace's page
  // for the data, whose bounds panel the stream section shows, from a run
  // over the whole input in pieces.
  async function summarise(job) {
    var t = new X.Tracer(S.data, true);
    try {
      var reader = new X.TraceReader();
      reader.read(t.header());
      while (X.position(t) < S.data.length) {
        X.skip(t, PIECE, -1);
        if (S.data.length > PIECE) {
          setStatus("Tracing for the bounds…", X.position(t) / S.data.length);
          await tick();
          if (job !== S.job) return;
        }
      }
      reader.read(t.lines(1), []);
      S.footer = reader.after;
      S.page = t.page();
    } finally {
      t.free();
    }
    showBounds();
  }

  // ------------------------------------------------------------ records

  function haveRecord(p) { return p >= S.w0 && p < S.w0 + S.records.length; }

  // Makes sure the records around symbol p are at hand: from the stepping
  // tracer if it has not passed them, else from a new one.
  async function ensure(p, nav) {
    if (haveRecord(p)) return;
    // A few records before p stay at hand, for the bits and the owed bits
    // that precede it.
    var start = Math.max(0, p >= S.w0 + S.records.length ? p - 64 : p - WINDOW + 64);
    var job = S.job;
    if (!S.tracer || X.position(S.tracer) > start) {
      if (S.tracer) S.tracer.free();
      S.tracer = new X.Tracer(S.data);
      S.tracer.header();
    }
    while (X.position(S.tracer) < start) {
      var left = start - X.position(S.tracer);
      X.skip(S.tracer, Math.min(left, 4 * PIECE), -1);
      if (start > 4 * PIECE) {
        setStatus("Coding up to symbol " + fmt(start) + "…", X.position(S.tracer) / start);
        await tick();
        if (job !== S.job || nav !== S.nav) return;
      }
    }
    var bits = X.bits(S.tracer);
    var reader = new X.TraceReader();
    reader.columns = S.columns;
    var records = [];
    reader.read(S.tracer.lines(WINDOW), records);
    for (var i = 0; i < records.length; ++i) {
      records[i].bitsBefore = bits;
      bits += records[i].bits.length;
    }
    S.w0 = start;
    S.records = records;
    if (start > 4 * PIECE) setStatus(S.ready);
  }

  // The symbol that sent stream bit `bit`, or END_OF_STREAM's step (the
  // input's length) when the termination or the fill holds it.
  async function symbolOfBit(bit) {
    var t = new X.Tracer(S.data);
    var job = S.job;
    try {
      while (X.position(t) < S.data.length) {
        X.skip(t, 4 * PIECE, bit);
        if (X.bits(t) > bit) return X.position(t) - 1;
        await tick();
        if (job !== S.job) return null;
      }
      return S.data.length;
    } finally {
      t.free();
    }
  }

  // -------------------------------------------------------------- views

  function showStream() {
    var s = S.damaged || S.stream;
    var n = S.data.length;
    $("stream-size").textContent = fmt(n) + " bytes in, " + fmt(s.length) + " bytes out (" +
      fmt(s.length * 8) + " bits): " + (n ? (s.length * 8 / n).toFixed(3) + " bits per byte" :
      "an empty input still needs END_OF_STREAM, the termination and the fill") +
      (S.damaged ? ". Showing the damaged stream." : ".");
    offer($("download"), s, "application/octet-stream", (S.name || "data") + ".op");
    var shown = Math.min(s.length, 4096);
    $("hex-note").textContent = shown < s.length ? "(the first " + fmt(shown) + " bytes are shown)" : "";
    var html = [];
    for (var i = 0; i < shown; ++i) {
      var bad = S.damaged && (i >= S.stream.length || S.damaged[i] !== S.stream[i]);
      html.push('<span data-byte="' + i + '"' + (bad ? ' class="flipped"' : "") + ">" + hex2(s[i]) + "</span>");
    }
    $("hex").innerHTML = html.join(" ");
  }

  function showBounds() {
    var rows = S.footer.map(function (r) {
      return "<tr><td>" + esc(r[0]) + "</td><td class=mono>" + esc(r[1] || "") + "</td><td class=muted>" +
        esc(r[2] || "") + "</td></tr>";
    });
    $("summary").innerHTML = rows.join("");
    // The page's own bounds section, as ordtrace draws it.
    var m = /<section id="bounds">([\s\S]*?)<\/section>/.exec(S.page || "");
    $("bounds").innerHTML = m ? m[1].replace(/<h2>/, "<h3>").replace(/<\/h2>/, "</h3>") : "";
    offer($("page-link"), S.page || "", "text/html", (S.name || "data") + ".html");
  }

  function kv(rows) {
    return '<table class="kv">' + rows.map(function (r) {
      return "<tr><td>" + r[0] + "</td><td class=mono>" + r[1] + "</td></tr>";
    }).join("") + "</table>";
  }

  // The step worked by hand, drawn by ordtrace's own figure code.
  function showEncoder() {
    $("enc").innerHTML = S.tracer.worked(S.pos - S.w0);
  }

  // The decoder's registers before and after the same symbol, read from the
  // library's decoder stopped there, on the stream the panel shows.
  // The decoder brought to symbol p in pieces, the page answering between
  // them; null when a later step superseded this one.
  async function decoderReach(p, nav) {
    for (;;) {
      var at = X.decoderAt(S.decoder, p, 2 * PIECE);
      if (at.there) return at;
      setStatus("Decoding up to symbol " + fmt(p) + "…", at.decoded / p);
      await tick();
      if (nav !== S.nav) return null;
    }
  }

  async function showDecoder(r, nav) {
    var before = await decoderReach(S.pos, nav);
    if (!before) return;
    var after = X.decoderAt(S.decoder, S.pos + 1);
    if (before.decoded > 2 * PIECE) setStatus(S.ready);
    var lines = [];
    var intact = !S.damaged;
    if (before.status !== "before") {
      var said = before.status === "accepted" ? "accepted the stream" : "refused the stream: " +
        (before.status === "cut" ? "it is cut short" : "it is damaged");
      lines.push(["verdict", '<span class="verdict ' + (before.status === "accepted" ? "good" : "bad") + '">' +
        esc(said) + "</span> after " + fmt(before.decoded) + " bytes, having read " + fmt(before.bitsRead) +
        " bits"]);
      if (before.status === "accepted" && r.sym === EOS) {
        lines.push(["end", "END_OF_STREAM found; the code register equals low and the fill is zero"]);
      }
      $("dec").innerHTML = kv(lines);
      return;
    }
    var range = before.high - before.low + 1;
    lines.push(["code register", hex4(before.code)]);
    lines.push(["interval", hex4(before.low) + "–" + hex4(before.high) + " (range " + fmt(range) + ")" +
      (before.low === r.low && before.high === r.high ? " = the encoder's" : " ≠ the encoder's")]);
    if (after.decoded === S.pos + 1) {
      var found = after.last;
      lines.push(["symbol found", esc(symName(found)) + (found === r.sym ? " = the encoder's" :
        ' <span class="verdict bad">≠ the encoder\'s ' + esc(symName(r.sym)) + "</span>")]);
      if (after.status === "before") {
        lines.push(["after the step", hex4(after.low) + "–" + hex4(after.high) + ", code " + hex4(after.code)]);
      }
      lines.push(["bits read", fmt(before.bitsRead) + " → " + fmt(after.bitsRead)]);
    }
    if (after.status !== "before") {
      lines.push(["then", '<span class="verdict ' + (after.status === "accepted" ? "good" : "bad") + '">' +
        (after.status === "accepted" ? "the stream ends here and is accepted" : "the decoder refuses the stream: " +
        (after.status === "cut" ? "it is cut short" : "it is damaged")) + "</span>"]);
    }
    // The stream bits the step shifts into the code value, and the value
    // they make, from the decoder itself.
    var view = intact ? S.tracer.decoderView(S.pos - S.w0, before.code, S.streamPtr, S.streamLen,
      before.bitsRead, after.status === "before" ? after.code : undefined) : "";
    $("dec").innerHTML = view + "<p class=muted>The library's decoder, stopped before this symbol" +
      (intact ? "" : " on the damaged stream") + ":</p>" + kv(lines);
  }

  function showStrip() {
    var p = S.pos, n = S.data.length;
    var a = Math.max(0, p - 24), b = Math.min(n, p + 25);
    var out = [];
    for (var i = a; i < b; ++i) {
      var c = S.data[i];
      var shown = c >= 0x21 && c <= 0x7e ? esc(String.fromCharCode(c)) : c === 0x20 ? "␣" : "·";
      out.push(i === p ? "<b>" + shown + "</b>" : shown);
    }
    if (p >= n) out.push("<b>END</b>");
    $("strip").innerHTML = (a > 0 ? "… " : "") + out.join("") + (b < n ? " …" : "");
  }

  function markHex(r) {
    var spans = $("hex").querySelectorAll("span.now");
    for (var i = 0; i < spans.length; ++i) spans[i].classList.remove("now");
    if (!r.bits.length) return;
    var first = Math.floor(r.bitsBefore / 8), last = Math.floor((r.bitsBefore + r.bits.length - 1) / 8);
    for (var b = first; b <= last && b < 4096; ++b) {
      var s = $("hex").querySelector('span[data-byte="' + b + '"]');
      if (s) s.classList.add("now");
    }
  }

  // Shows symbol p. A later call supersedes one still on its way, so that
  // the page always ends at the latest step asked for.
  async function go(p) {
    var nav = ++S.nav;
    var last = S.data.length;  // END_OF_STREAM's step
    p = Math.max(0, Math.min(last, Math.floor(p)));
    await ensure(p, nav);
    if (nav !== S.nav || !haveRecord(p)) return;
    S.pos = p;
    var r = S.records[p - S.w0];
    showEncoder();
    showStrip();
    showExercise(r);
    showWhole();
    await showDecoder(r, nav);
    if (nav !== S.nav) return;
    markHex(r);
    $("goto-pos").value = p;
    $("goto-pos").max = last;
  }

  // ------------------------------------------------------------ exercise

  // The step's givens for the reader who works it by hand; a new step
  // clears the answers.
  function showExercise(r) {
    var range = r.high - r.low + 1;
    $("guess-given").textContent = "symbol " + S.pos + ": " + symName(r.sym) + " after " + symName(r.ctx) + "\n" +
      "low   = " + hex4(r.low) + " (" + r.low + ")\nhigh  = " + hex4(r.high) + " (" + r.high + ")\n" +
      "range = " + range + "\ncum_low = " + r.cum_low + ", cum_high = " + r.cum_high + "\ntotal = " + r.total +
      "\nowed before the step: " + owedBefore(S.pos);
    if ($("guess-verdict").dataset.pos !== String(S.pos)) {
      ["guess-nlow", "guess-nhigh", "guess-bits"].forEach(function (id) { $(id).value = ""; });
      var v = $("guess-verdict");
      v.textContent = "";
      v.removeAttribute("data-verdict");
      v.dataset.pos = S.pos;
      $("guess-working").innerHTML = "";
    }
  }

  // The bits owed before symbol p: those owed after the step before.
  function owedBefore(p) {
    if (p === 0) return 0;
    return haveRecord(p - 1) ? S.records[p - 1 - S.w0].owed : 0;
  }

  // The reader's nlow, nhigh and bits against the step's, with the working
  // of each one that is wrong.
  function checkGuess() {
    var r = S.records[S.pos - S.w0];
    var range = r.high - r.low + 1;
    var lower = Math.floor(range * r.cum_low / r.total), upper = Math.floor(range * r.cum_high / r.total);
    var wrong = [], working = [];
    var given = { nlow: $("guess-nlow").value.trim(), nhigh: $("guess-nhigh").value.trim(),
                  bits: $("guess-bits").value.replace(/\s/g, "") };
    [["nlow", r.nlow, "nlow  = low + ⌊range × cum_low / total⌋\n      = " + r.low + " + ⌊" + range + " × " +
      r.cum_low + " / " + r.total + "⌋\n      = " + r.low + " + " + lower + " = " + r.nlow + " = " + hex4(r.nlow)],
     ["nhigh", r.nhigh, "nhigh = low + ⌊range × cum_high / total⌋ − 1\n      = " + r.low + " + ⌊" + range + " × " +
      r.cum_high + " / " + r.total + "⌋ − 1\n      = " + r.low + " + " + upper + " − 1 = " + r.nhigh + " = " +
      hex4(r.nhigh)]].forEach(function (f) {
      var text = given[f[0]];
      if (/^[0-9a-fA-F]{4}$/.test(text) && parseInt(text, 16) === f[1]) return;
      wrong.push(f[0]);
      working.push({ said: f[0] + ": you wrote " + (text ? "“" + text + "”" : "nothing") +
        (/^[0-9a-fA-F]{4}$/.test(text) ? "." : " (it takes four hex digits)."), formula: f[2], words: "" });
    });
    if (given.bits !== r.bits) {
      wrong.push("bits");
      var lo = bin16(r.nlow), hi = bin16(r.nhigh), n = 0;
      while (n < 16 && lo[n] === hi[n]) ++n;
      var binary = "nlow  = " + lo + "\nnhigh = " + hi, why = "";
      if (n === 0) {
        why += "Their first bits differ: no bit settles, so the step sends nothing" +
          (owedBefore(S.pos) ? " and the " + owedBefore(S.pos) + " owed bits stay owed." : ".");
      } else {
        why += "Their first " + n + " bit" + (n === 1 ? "" : "s") + " agree: " + lo.slice(0, n) + " settle" +
          (n === 1 ? "s" : "") + " and " + (n === 1 ? "is" : "are") + " sent";
        why += r.paid ? ", the " + r.paid + " owed bit" + (r.paid === 1 ? "" : "s") + " after the first as its " +
          "opposite (" + String(1 - Number(lo[0])).repeat(r.paid) + ")" : "";
        why += ": " + r.bits + ".";
      }
      if (r.owed > owedBefore(S.pos) - r.paid) {
        var owes = r.owed - (owedBefore(S.pos) - r.paid);
        why += " Then the interval lies across the middle and is expanded, owing " + owes +
          (owes === 1 ? " bit" : " bits") + " that are sent later, not now.";
      }
      working.push({ said: "bits: you wrote " + (given.bits ? "“" + given.bits + "”" : "nothing") + ".",
                     formula: binary, words: why });
    }
    var v = $("guess-verdict");
    v.dataset.verdict = wrong.length ? "wrong" : "right";
    v.dataset.pos = S.pos;
    v.textContent = wrong.length ? "Not yet: " + wrong.join(", ") + (wrong.length === 1 ? " is" : " are") +
      " wrong. The working is below." : "Right: nlow " + hex4(r.nlow) + ", nhigh " + hex4(r.nhigh) + ", bits " +
      (r.bits || "none") + ".";
    $("guess-working").innerHTML = working.map(function (w) {
      return "<p>" + esc(w.said) + '</p><p class="formula">' + esc(w.formula) + "</p>" +
        (w.words ? "<p>" + esc(w.words) + "</p>" : "");
    }).join("");
  }

  // ---------------------------------------------------------- whole message

  // The interval across the last WHOLE_STEPS steps up to the current one:
  // each bar the code space of its step, to scale, and lines from each
  // share to the interval it becomes.
  function showWhole() {
    var first = Math.max(S.w0, S.pos - WHOLE_STEPS + 1);
    // Drawn at the width it is shown at, so that its labels keep 13 px.
    var W = Math.min(720, Math.max(300, $("whole-view").clientWidth || 520));
    var left = 86, right = 56, barW = W - left - right, rowH = 34, barH = 14;
    var x = function (v) { return left + v / 65536 * barW; };
    var rows = [];
    for (var p = first; p <= S.pos; ++p) rows.push(S.records[p - S.w0]);
    var H = rows.length * rowH + 8;
    var out = ['<svg xmlns="http://www.w3.org/2000/svg" width="' + W + '" height="' + H + '" viewBox="0 0 ' + W + " " + H + '" role="img">' +
      "<title>The interval from symbol " + first + " to " + S.pos + ", each step to scale</title>"];
    rows.forEach(function (r, i) {
      var y = 6 + i * rowH, p = first + i;
      // The magnification of this bar against [0, 1): every bit sent or
      // owed before the step doubled the interval once.
      var zoom = r.bitsBefore + owedBefore(p);
      out.push('<g class="whole-step" data-pos="' + p + '" data-nlow="' + r.nlow + '" data-nhigh="' + r.nhigh + '">');
      out.push('<text x="' + (left - 6) + '" y="' + (y + 12) + '" text-anchor="end">' + p + " " + esc(symName(r.sym)) + "</text>");
      out.push('<rect x="' + left + '" y="' + y + '" width="' + barW + '" height="' + barH + '" fill="#fff" stroke="#8a8a8a"/>');
      out.push('<rect class="interval" x="' + x(r.low).toFixed(2) + '" y="' + y + '" width="' +
        (x(r.high + 1) - x(r.low)).toFixed(2) + '" height="' + barH + '" fill="#c6dbef"/>');
      out.push('<rect class="share" x="' + x(r.nlow).toFixed(2) + '" y="' + y + '" width="' +
        Math.max(x(r.nhigh + 1) - x(r.nlow), 0.5).toFixed(3) + '" height="' + barH + '" fill="#08519c"/>');
      out.push('<text x="' + (W - right + 6) + '" y="' + (y + 12) + '">×2<tspan dy="-5" font-size="12">' + zoom +
        "</tspan></text>");
      var next = rows[i + 1];
      if (next) {
        out.push('<polyline fill="none" stroke="#8a8a8a" points="' + x(r.nlow).toFixed(1) + "," + (y + barH) + " " +
          x(next.low).toFixed(1) + "," + (y + rowH) + '"/>');
        out.push('<polyline fill="none" stroke="#8a8a8a" points="' + x(r.nhigh + 1).toFixed(1) + "," + (y + barH) +
          " " + x(next.high + 1).toFixed(1) + "," + (y + rowH) + '"/>');
      }
      out.push("</g>");
    });
    out.push("</svg>");
    $("whole-view").innerHTML = out.join("");
  }

  // -------------------------------------------------------------- damage

  // Why the decoder refused a damaged stream, in plain words: what a
  // flipped bit or a cut does, then the decoder's own reason.
  function refusalWords(kind, stream, flipped) {
    var reason = "";
    if (stream.length <= REASON_BYTES) {
      try { M.traceDecoder(stream); } catch (e) { reason = String(e.message).replace(/^ordpack stream \w+: /, ""); }
    }
    var why;
    if (!flipped) {
      why = kind === "cut" ? "The stream is cut short: the decoder needs bits that are no longer there."
        : "What is left does not end as a stream ends.";
    } else if (kind === "cut") {
      why = "A flipped bit makes the decoder find other symbols from the step that reads it on. Following them, " +
        "it did not meet END_OF_STREAM before the stream ran out, so the stream reads as cut, although no byte " +
        "is missing.";
    } else if (kind === "extended") {
      why = "A flipped bit made the decoder meet END_OF_STREAM early, so bytes are left after where it thinks the " +
        "stream ends: it reads as extended.";
    } else {
      why = "A flipped bit made the decoder find other symbols; where it met END_OF_STREAM, the bits after it are " +
        "not the termination and zero fill that the encoder writes there, so the stream reads as damaged.";
    }
    return why + (reason ? " The decoder says: " + reason + "." : "");
  }


  function damage(stream, flipped) {
    S.damaged = stream;
    loadStream(stream);
    showStream();
    var verdict = $("damage-verdict");
    try {
      var out = M.decompress(stream);
      var differ = -1;
      for (var i = 0; i < Math.max(out.length, S.data.length); ++i) {
        if (out[i] !== S.data[i]) { differ = i; break; }
      }
      verdict.className = "verdict " + (differ < 0 ? "good" : "bad");
      verdict.textContent = differ < 0 ? "The decoder accepts the stream and restores the data." :
        "The decoder accepts the stream, but " + fmt(out.length) + " bytes come out, different from byte " +
        fmt(differ) + " on: the damage happens to form a valid stream for other bytes, which no check of the " +
        "stream's end can see (a checksum kept beside it can).";
      // The steps go to the first byte that comes out different.
      if (differ >= 0) S.pos = Math.min(differ, S.data.length);
    } catch (e) {
      if (!e.kind) throw e;
      var kept = e.restored || new Uint8Array(0);
      var same = 0;
      while (same < kept.length && kept[same] === S.data[same]) ++same;
      var at = X.decoderAt(S.decoder, Infinity);
      verdict.className = "verdict bad";
      verdict.textContent = "The decoder refuses the stream (" + e.kind + ") after restoring " +
        fmt(kept.length) + " bytes, having read " + fmt(at.bitsRead) + " of its " + fmt(stream.length * 8) +
        " bits" + (same < kept.length ? "; the restored bytes differ from byte " + fmt(same) + " on." : ".") +
        " " + refusalWords(e.kind, stream, flipped);
      // The steps go to where the decoder stops: the symbol it refuses at.
      S.pos = Math.min(kept.length, S.data.length);
    }
    go(S.pos);
  }

  // ------------------------------------------------------------- compare

  function parseHex(text) {
    var digits = text.replace(/0x/gi, "").replace(/[\s,]/g, "");
    if (!/^([0-9a-fA-F]{2})*$/.test(digits)) return null;
    var b = new Uint8Array(digits.length / 2);
    for (var i = 0; i < b.length; ++i) b[i] = parseInt(digits.substr(2 * i, 2), 16);
    return b;
  }

  // The answer of `ordtrace --compare`, and the explorer at its step.
  function compareWith(theirs) {
    var verdict = $("compare-verdict"), detail = $("compare-detail");
    // A decoder's trace (the library reads its header, the first line that
    // is not a comment) is held to our decoder on our stream, any other
    // trace or stream to our encoder on the data.
    var decoder = typeof theirs === "string" && M.traceKind(theirs) === "decoder";
    var answer;
    try {
      answer = decoder ? M.compare(S.stream, theirs, { decoder: true }) : M.compare(S.data, theirs);
    } catch (e) {
      verdict.className = "verdict bad";
      verdict.textContent = e.message.replace(/^ordpack\.compare: /, "Your trace: ");
      detail.textContent = "";
      return;
    }
    if (answer === null) {
      verdict.className = "verdict good";
      verdict.textContent = "same";
      detail.textContent = "";
      return;
    }
    verdict.className = "verdict bad";
    verdict.textContent = answer.line;
    detail.textContent = answer.explanation;
    stopPlay();
    go(answer.position);
  }

  // --------------------------------------------------------------- input

  function stopPlay() {
    if (S.playing) { clearInterval(S.playing); S.playing = null; $("play").textContent = "▶ play"; }
  }

  async function takeFile(file) {
    if (!file) return;
    if (file.size > MAX_BYTES) {
      setStatus(file.name + " has " + fmt(file.size) + " bytes; the explorer takes up to " + fmt(MAX_BYTES) + ".");
      return;
    }
    setStatus("Reading " + file.name + "…");
    var data = new Uint8Array(await file.arrayBuffer());
    $("text").value = "";
    await codeInput(data, file.name);
  }

  function wire() {
    $("text").addEventListener("input", function () {
      clearTimeout(S.typing);
      S.typing = setTimeout(function () {
        codeInput(new TextEncoder().encode($("text").value), "text");
      }, 250);
    });
    $("file").addEventListener("change", function () { takeFile(this.files[0]); });
    var drop = $("drop");
    ["dragenter", "dragover"].forEach(function (t) {
      document.addEventListener(t, function (e) { e.preventDefault(); drop.classList.add("over"); });
    });
    document.addEventListener("dragleave", function () { drop.classList.remove("over"); });
    document.addEventListener("drop", function (e) {
      e.preventDefault();
      drop.classList.remove("over");
      if (e.target === $("theirs") || e.target.closest("#compare")) {
        var f = e.dataTransfer.files[0];
        if (f) f.arrayBuffer().then(function (b) { compareWith(new Uint8Array(b)); });
        return;
      }
      takeFile(e.dataTransfer.files[0]);
    });
    $("first").onclick = function () { stopPlay(); go(0); };
    $("back").onclick = function () { stopPlay(); go(S.pos - 1); };
    $("fwd").onclick = function () { stopPlay(); go(S.pos + 1); };
    $("play").onclick = function () {
      if (S.playing) return stopPlay();
      $("play").textContent = "⏸ pause";
      S.playing = setInterval(function () {
        if (S.pos >= S.data.length) return stopPlay();
        go(S.pos + 1);
      }, 500);
    };
    $("goto-pos-go").onclick = function () { stopPlay(); go(Number($("goto-pos").value)); };
    $("goto-byte-go").onclick = async function () {
      stopPlay();
      var b = Math.max(0, Math.floor(Number($("goto-byte").value)));
      var p = await symbolOfBit(8 * b);
      if (p !== null) go(p);
    };
    $("hex").addEventListener("click", async function (e) {
      var b = e.target.getAttribute && e.target.getAttribute("data-byte");
      if (b === null || b === undefined) return;
      $("goto-byte").value = b;
      var p = await symbolOfBit(8 * Number(b));
      if (p !== null) go(p);
    });
    $("flip").onclick = function () {
      var base = S.damaged || S.stream;
      var bit = Math.floor(Number($("flip-bit").value));
      if (!(bit >= 0 && bit < base.length * 8)) {
        $("damage-verdict").textContent = "The stream has bits 0 to " + fmt(base.length * 8 - 1) + ".";
        return;
      }
      var d = base.slice();
      d[bit >> 3] ^= 0x80 >> (bit & 7);
      damage(d, true);
    };
    $("cut").onclick = function () {
      var base = S.damaged || S.stream;
      var n = Math.max(0, Math.min(base.length, Math.floor(Number($("cut-len").value))));
      damage(base.slice(0, n), !!S.damaged);
    };
    $("restore").onclick = function () {
      S.damaged = null;
      loadStream(S.stream);
      showStream();
      $("damage-verdict").textContent = "";
      go(S.pos);
    };
    $("guess-check").onclick = checkGuess;
    ["guess-nlow", "guess-nhigh", "guess-bits"].forEach(function (id) {
      $(id).addEventListener("keydown", function (e) { if (e.key === "Enter") checkGuess(); });
    });
    $("guess-hide").addEventListener("change", function () {
      $("steps").classList.toggle("practising", this.checked);
    });
    ["enc", "dec"].forEach(function (side) {
      $("tab-" + side).onclick = function () {
        document.querySelector("#steps .cols").dataset.tab = side;
        $("tab-enc").setAttribute("aria-selected", String(side === "enc"));
        $("tab-dec").setAttribute("aria-selected", String(side === "dec"));
      };
    });
    $("compare-go").onclick = function () {
      var text = $("theirs").value;
      var bytes = /^\s*pos\b/.test(text) ? null : parseHex(text);
      compareWith(bytes || text);
    };
    $("theirs-file").addEventListener("change", function () {
      var f = this.files[0];
      if (f) f.arrayBuffer().then(function (b) { compareWith(new Uint8Array(b)); });
    });
    $("our-trace").addEventListener("click", function () {
      if (S.data.length > 1 << 20) return;
      offer(this, M.traceTsv(S.data), "text/tab-separated-values");
    });
    document.addEventListener("keydown", function (e) {
      var t = e.target.tagName;
      if (t === "TEXTAREA" || t === "INPUT" || e.altKey || e.ctrlKey || e.metaKey) return;
      var moves = { ArrowRight: 1, ArrowLeft: -1 };
      if (e.key in moves) { e.preventDefault(); stopPlay(); go(S.pos + moves[e.key]); }
      else if (e.key === "Home") { e.preventDefault(); stopPlay(); go(0); }
      else if (e.key === "End") { e.preventDefault(); stopPlay(); go(S.data.length); }
      else if (e.key === " " && t !== "BUTTON" && t !== "A") { e.preventDefault(); $("play").click(); }
    });
  }

  ordpack().then(async function (module) {
    M = module;
    X = M._explorer;
    // The figures' style sheet first, so that the explorer's own rules,
    // after it, have the last word.
    var sheet = document.createElement("style");
    sheet.textContent = X.pageStyle();
    document.head.insertBefore(sheet, document.head.querySelector("style"));
    var probe = new X.Tracer(new Uint8Array(0));
    S.columns = probe.header().replace(/\n$/, "").split("\t");
    probe.free();
    wire();
    await codeInput(new TextEncoder().encode($("text").value), "text");
    window.explorerReady = performance.now() - started;
    // Since navigation, for the load-time benchmark.
    window.explorerReadyAt = performance.now();
  });
})();
