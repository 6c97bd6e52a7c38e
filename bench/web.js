// SPDX-License-Identifier: MIT
// Benchmark of the browser edition in each engine, for 10,000, 100,000 and 1,000,000 presets:
// how soon the download is ready, how soon every figure is reachable, the longest time the page
// did not answer, and the peak memory of all of the browser's processes (their PSS, summed),
// each beside its goal. The command-line program converts the same library in the same run,
// and the download's time is also given as a multiple of the program's own. The page is served
// over HTTP on this machine.
//
// Usage: node bench/web.js SITE_DIR TRELVOX_BINARY [--quick] [ENGINE...]
//   with the npm packages of tests/web where Node finds them (NODE_PATH), and WebKit under a
//   display (xvfb-run -a). python3 bench/web.py builds both and runs it so.
//   --quick  10,000 presets only
// Exits with status 1 when a goal is missed in Chromium or Firefox (WebKit is measured and
// printed).
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const engines = require("../tests/web/engines");
const { measureLargeConversion } = require("../tests/web/steps");

const GiB = 2 ** 30;
// Per size: download ready (milliseconds, or a multiple of the program's time), every figure
// reachable (ms), the longest stall (ms, a bound not reached) and the peak memory (bytes).
const GOALS = {
  10000: { ready: 500, figures: 1000, longestTask: 50, memory: null },
  100000: { ready: 2000, figures: 4000, longestTask: 100, memory: 1 * GiB },
  1000000: { readyTimes: 10, figures: 15000, longestTask: 100, memory: 2 * GiB },
};
const JUDGED = ["chromium", "firefox"];
const RUNS = { 10000: 3, 100000: 1, 1000000: 1 };  // the median of these runs

const args = process.argv.slice(2);
const quick = args.includes("--quick");
const [site, trelvox, ...chosen] = args.filter((arg) => arg !== "--quick");

// A library of `count` presets with names and levels that vary, as the tests make them.
function library(count) {
  const header = Buffer.concat([Buffer.from("Winamp EQ library file v1.1"), Buffer.alloc(4)]);
  const records = Buffer.alloc(count * 268);
  for (let k = 0; k < count; ++k) {
    records.write(`Preset ${k}`, k * 268, "latin1");
    for (let entry = 0; entry < 11; ++entry) records[k * 268 + 257 + entry] = (k * 7 + entry * 5) % 64;
  }
  return Buffer.concat([header, records]);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The program's own time for the library, in milliseconds: the median of three runs.
function programTime(file, work) {
  const times = [];
  for (let run = 0; run < 3; ++run) {
    const eq = path.join(work, "program.eq");
    fs.rmSync(eq, { force: true });
    const start = process.hrtime.bigint();
    execFileSync(trelvox, [file, eq], { stdio: ["ignore", "ignore", "inherit"] });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

// The processes this benchmark started, and theirs: the browser's, all of them, and the
// drivers', which are small.
function descendants() {
  const children = new Map();
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) || []), Number(pid)]);
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  for (let next = [process.pid]; next.length > 0;) {
    next = next.flatMap((pid) => children.get(pid) || []);
    found.push(...next);
  }
  return found;
}

function pssBytes(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]) * 1024;
  } catch {
    return 0;
  }
}

// Samples the PSS of every process below this one until stopped; gives the peak of their sum.
function memorySampler() {
  let peak = 0;
  const sample = () => {
    peak = Math.max(peak, descendants().reduce((sum, pid) => sum + pssBytes(pid), 0));
  };
  const timer = setInterval(sample, 200);
  return () => {
    clearInterval(timer);
    sample();
    return peak;
  };
}

// The site over HTTP on this machine, as a web server would give it. (Opened from disk, the page
// works too; WebKit then lets no worker read the user's files, and the page reads them whole.)
function serveSite() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const server = http.createServer((request, response) => {
    const file = path.join(path.resolve(site), path.normalize(new URL(request.url, "http://x").pathname));
    if (!file.startsWith(path.resolve(site)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function measure(engine, file, count, origin) {
  const runs = [];
  for (let run = 0; run < RUNS[count]; ++run) {
    const browser = await engine.launch();  // a fresh browser, for its memory
    try {
      const page = await browser.open(`${origin}/index.html`);
      const stop = memorySampler();
      const times = await measureLargeConversion(page, file, count);
      runs.push({ ...times, memory: stop() });
      await page.close();
    } finally {
      await browser.close();
    }
  }
  return Object.fromEntries(Object.keys(runs[0]).map((key) => [key, median(runs.map((r) => r[key]))]));
}

function judged(name, count, figures, program) {
  const goal = GOALS[count];
  const ready = goal.readyTimes ? goal.readyTimes * program : goal.ready;
  const shown = [
    `download ${figures.ready} ms (${(figures.ready / program).toFixed(1)}x the program's ` +
      `${Math.round(program)} ms; goal ${goal.readyTimes ? `${goal.readyTimes}x` : `${goal.ready} ms`})`,
    `every figure ${figures.figures} ms (goal ${goal.figures})`,
    `longest stall ${figures.longestTask} ms (goal under ${goal.longestTask})`,
    `peak memory ${(figures.memory / GiB).toFixed(2)} GiB` +
      (goal.memory ? ` (goal ${goal.memory / GiB} GiB)` : ""),
  ];
  console.log(`${name.padEnd(9)} ${String(count).padStart(7)} presets: ${shown.join(", ")}`);
  return figures.ready > ready || figures.figures > goal.figures ||
         figures.longestTask >= goal.longestTask ||
         (goal.memory !== null && figures.memory > goal.memory);
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-web-bench-"));
  const server = await serveSite();
  const origin = `http://127.0.0.1:${server.address().port}`;
  let missed = false;
  try {
    const sizes = quick ? [10000] : [10000, 100000, 1000000];
    const files = Object.fromEntries(sizes.map((count) => {
      const file = path.join(work, `presets-${count}.eqf`);
      fs.writeFileSync(file, library(count));
      return [count, file];
    }));
    const program = Object.fromEntries(sizes.map((count) => [count, programTime(files[count], work)]));
    for (const name of chosen.length ? chosen : ["chromium", "firefox", "webkit"]) {
      const engine = engines[name];
      const why = engine.missing();
      if (why) {
        console.log(`${name.padEnd(9)} not measured: ${why}`);
        continue;
      }
      for (const count of sizes) {
        const missedHere = judged(name, count, await measure(engine, files[count], count, origin),
                                  program[count]);
        missed ||= missedHere && JUDGED.includes(name);
      }
    }
  } finally {
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(missed ? "a goal was missed" : "every goal met");
  process.exitCode = missed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
