// The npm package as its users get it: installed from the tarball into a
// fresh project with no network, loaded with require and with import, and
// its types checked by TypeScript on a file that uses each part (which must
// compile, and run) and on one that misuses them (which must fail, on
// exactly its marked lines).
//
// Usage: node package_test.js TARBALL NPM
// TypeScript is taken from $ORDPACK_TYPESCRIPT/node_modules/typescript;
// without it the type checks are skipped and the test ends with status 77.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync, spawnSync } = require("node:child_process");

const [tarball, npm] = process.argv.slice(2).map((p) => path.resolve(p));
const version = path.basename(tarball).match(/^ordpack-(.+)\.tgz$/)[1];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ordpack-package-"));
process.on("exit", () => fs.rmSync(work, { recursive: true, force: true }));
const project = path.join(work, "app");
fs.mkdirSync(project);
fs.writeFileSync(path.join(project, "package.json"), JSON.stringify({ name: "app", private: true }));

const tsc = process.env.ORDPACK_TYPESCRIPT &&
  path.join(process.env.ORDPACK_TYPESCRIPT, "node_modules", "typescript", "bin", "tsc");
const haveTypeScript = tsc && fs.existsSync(tsc);

function run(file, args, options = {}) {
  return spawnSync(file, args, { cwd: project, encoding: "utf8", timeout: 120000, ...options });
}

test("the tarball installs into a fresh project with no network", () => {
  // An empty cache of its own and --offline: nothing can be fetched, so
  // the install succeeds only because the package needs nothing else.
  const r = run(npm, ["install", "--offline", "--no-audit", "--no-fund", "--ignore-scripts", tarball], {
    env: { ...process.env, npm_config_cache: path.join(work, "cache"), npm_config_registry: "http://127.0.0.1:9/" },
  });
  assert.equal(r.status, 0, r.stderr);
  const installed = path.join(project, "node_modules", "ordpack");
  const manifest = JSON.parse(fs.readFileSync(path.join(installed, "package.json"), "utf8"));
  assert.equal(manifest.name, "ordpack");
  assert.equal(manifest.version, version);
  assert.equal(manifest.dependencies, undefined);
  assert.deepEqual(fs.readdirSync(installed).sort(),
                   ["LICENSE", "README.md", "ordpack.d.ts", "ordpack.js", "package.json"]);
});

// Loaded by name from the project, as require and as import.
const LOADERS = [
  { name: "require", file: "main.cjs", text: `const ordpack = require("ordpack");\n` },
  { name: "import", file: "main.mjs", text: `import ordpack from "ordpack";\n` },
];

test("require and import give the factory of the module", () => {
  for (const l of LOADERS) {
    fs.writeFileSync(path.join(project, l.file), l.text + `
      ordpack().then((m) => {
        const stream = m.compress(new TextEncoder().encode("abc"));
        process.stdout.write(Buffer.from(stream).toString("hex") + " " +
                             new TextDecoder().decode(m.decompress(stream)));
      });`);
    const r = run(process.execPath, [l.file]);
    assert.equal(r.status, 0, `${l.name}: ${r.stderr}`);
    assert.equal(r.stdout, "61009ed3040000 abc", l.name);
  }
});

function typescript(file, outDir) {
  fs.copyFileSync(path.join(__dirname, "types", file), path.join(project, file));
  const options = ["--strict", "--module", "nodenext", "--moduleResolution", "nodenext",
                   "--target", "es2020", "--lib", "es2020,dom", "--esModuleInterop"];
  return run(process.execPath, [tsc, ...options, ...(outDir ? ["--outDir", outDir] : ["--noEmit"]), file]);
}

test("TypeScript accepts a use of every part, which then runs", { skip: !haveTypeScript }, () => {
  const r = typescript("right_use.ts", "out");
  assert.equal(r.status, 0, r.stdout + r.stderr);
  const ran = run(process.execPath, [path.join("out", "right_use.js")]);
  assert.equal(ran.status, 0, ran.stderr);
  assert.equal(ran.stdout, "ok\n");
});

test("TypeScript refuses each misuse, on its line", { skip: !haveTypeScript }, () => {
  const r = typescript("wrong_use.ts");
  assert.notEqual(r.status, 0);
  const marked = fs.readFileSync(path.join(__dirname, "types", "wrong_use.ts"), "utf8").split("\n")
    .flatMap((line, i) => (/\/\/ wrong/.test(line) ? [i + 1] : []));
  const refused = [...new Set([...r.stdout.matchAll(/^wrong_use\.ts\((\d+),\d+\): error/gm)]
    .map((match) => Number(match[1])))];
  assert.deepEqual(refused, marked, r.stdout);
});

process.on("exit", (status) => {
  if (status === 0 && !haveTypeScript) {
    console.log("# TypeScript not found under $ORDPACK_TYPESCRIPT: the type checks were skipped");
    process.exitCode = 77;
  }
});
