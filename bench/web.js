// SPDX-License-Identifier: MIT
// Benchmark of the browser edition in each engine: how soon the report and the download of a
// large library are ready, how soon all its figures are in place, and the longest time the page
// did not answer, each beside its goal. The goals hold for 10,000 presets; 100,000 are measured
// and reported too.
//
// Usage: node bench/web.js SITE_DIR [--quick] [ENGINE...]
//   with the npm packages of tests/web where Node finds them (NODE_PATH), and WebKit under a
//   display (xvfb-run -a). python3 bench/web.py builds the edition and runs it so.
//   --quick  10,000 presets only, one run each
// Exits with status 1 when a goal is missed at 10,000 presets.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const engines = require("../tests/web/engines");
const { measureLargeConversion } = require("../tests/web/steps");

const GOALS = { ready: 2000, figures: 4000, longestTask: 200 };  // milliseconds, at 10,000
const RUNS = 3;  // the median of three, per engine and size

const args = process.argv.slice(2);
const quick = args.includes("--quick");
const [site, ...chosen] = args.filter((arg) => arg !== "--quick");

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

async function measure(engine, file, count) {
  const browser = await engine.launch();
  try {
    const runs = [];
    for (let run = 0; run < (quick ? 1 : RUNS); ++run) {
      const page = await browser.open(`file://${path.resolve(site)}/index.html`);
      runs.push(await measureLargeConversion(page, file, count));
      await page.close();
    }
    return Object.fromEntries(Object.keys(GOALS).map((key) => [key, median(runs.map((r) => r[key]))]));
  } finally {
    await browser.close();
  }
}

function line(name, count, times) {
  const shown = Object.entries(GOALS).map(([key, goal]) =>
    `${key} ${times[key]} ms${count === 10000 ? ` (goal ${key === "longestTask" ? "under " : ""}${goal})` : ""}`);
  return `${name.padEnd(9)} ${String(count).padStart(7)} presets: ${shown.join(", ")}`;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-web-bench-"));
  let missed = false;
  try {
    for (const name of chosen.length ? chosen : ["chromium", "firefox", "webkit"]) {
      const engine = engines[name];
      const why = engine.missing();
      if (why) {
        console.log(`${name.padEnd(9)} not measured: ${why}`);
        continue;
      }
      for (const count of quick ? [10000] : [10000, 100000]) {
        const file = path.join(work, `presets-${count}.eqf`);
        if (!fs.existsSync(file)) fs.writeFileSync(file, library(count));
        const times = await measure(engine, file, count);
        console.log(line(name, count, times));
        if (count === 10000) {
          missed ||= times.ready > GOALS.ready || times.figures > GOALS.figures ||
                     times.longestTask >= GOALS.longestTask;
        }
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(missed ? "a goal was missed" : "every goal met");
  process.exitCode = missed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
