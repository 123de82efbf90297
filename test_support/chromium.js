// Headless Chromium driven over its DevTools protocol on a pipe, for the
// explorer's test and its load-time benchmark: nothing but Node and
// Chromium is needed. The page's console errors and uncaught exceptions are
// gathered in errors.
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, spawnSync } = require("node:child_process");

// The Chromium program on PATH, or undefined.
function findChromium() {
  return ["chromium", "chromium-browser"].find(
    (c) => spawnSync("sh", ["-c", `command -v ${c}`]).status === 0);
}

// One browser over the protocol's pipe (descriptors 3 and 4, messages
// ending in a NUL byte), one page, and the page's console errors.
class Browser {
  constructor() {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), "ordpack-explorer-"));
    const flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--remote-debugging-pipe",
      `--user-data-dir=${this.profile}`, "--window-size=1280,900"];
    if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
    this.proc = spawn(findChromium(), [...flags, "about:blank"], { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] });
    this.out = this.proc.stdio[3];
    this.next = 1;
    this.waiting = new Map();
    this.errors = [];
    let pending = "";
    this.proc.stdio[4].on("data", (chunk) => {
      pending += chunk.toString("utf8");
      let end;
      while ((end = pending.indexOf("\0")) >= 0) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        this.receive(message);
      }
    });
  }
  receive(m) {
    if (m.id && this.waiting.has(m.id)) {
      const { resolve, reject } = this.waiting.get(m.id);
      this.waiting.delete(m.id);
      if (m.error) reject(new Error(`${m.error.message}`));
      else resolve(m.result);
      return;
    }
    if (m.method === "Runtime.exceptionThrown") {
      this.errors.push(m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text);
    } else if (m.method === "Runtime.consoleAPICalled" && ["error", "warning", "assert"].includes(m.params.type)) {
      this.errors.push(`console.${m.params.type}: ` + m.params.args.map((a) => a.value ?? a.description).join(" "));
    } else if (m.method === "Log.entryAdded" && m.params.entry.level === "error") {
      this.errors.push(`log: ${m.params.entry.text}`);
    }
  }
  send(method, params = {}, sessionId = this.session) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.out.write(JSON.stringify(message) + "\0");
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async open(url) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" }, null);
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true }, null);
    this.session = sessionId;
    await this.send("Runtime.enable");
    await this.send("Log.enable");
    await this.send("Page.enable");
    await this.send("Page.navigate", { url });
  }
  async evaluate(expression) {
    const r = await this.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  }
  async until(expression, what, ms = 20000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = await this.evaluate(expression);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  async key(key, code) {
    for (const type of ["keyDown", "keyUp"]) {
      await this.send("Input.dispatchKeyEvent", { type, key, code: code || key, windowsVirtualKeyCode:
        { ArrowRight: 39, ArrowLeft: 37, Home: 36, End: 35 }[key] });
    }
  }
  // Ends the browser as its own menu would, then removes its profile; its
  // helper processes may still be finishing their writes there.
  async close() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      const exited = new Promise((resolve) => this.proc.once("exit", resolve));
      this.send("Browser.close", {}, null).catch(() => {});
      const late = setTimeout(() => this.proc.kill(), 5000);
      await exited;
      clearTimeout(late);
    }
    fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

module.exports = { findChromium, Browser };
