// SPDX-License-Identifier: MIT
// Benchmark of the browser edition in each engine, opened from disk and over HTTP: libraries of
// 10,000, 100,000 and 1,000,000 presets converted alone, and the million into an EQ file that
// holds every other of their sections already. For each: when the download is offered and when
// the conversion is done (every figure of the first page drawn, the report's first part shown,
// the notes marked: the status says so), both also as multiples of the command-line program's
// own time on the same library into the same EQ file in the same run; the peak memory of all of
// the browser's processes (their PSS, summed); and the longest time the page did not answer;
// each beside its goal, with the phases on the way from the page's and the workers' marks
// (performance.mark). Each download is checked byte for byte against the program's, in the page
// (steps.expectSameBytes): the million into the EQ file after one click on "Leave out the ...
// presets already in ...", half of the presets left out, the most scattered choice there is.
//
// Then a press of the download into an EQ file of 256 MB: the longest stall while the page
// checks the file and makes the download, beside its goal, and the download checked.
//
// Each conversion is measured cold, as a user meets it: a browser started for it, the page just
// opened. Every figure is the median of three runs.
//
// Usage: node bench/web.js SITE_DIR TRELVOX_BINARY [--quick] [--at-most=COUNT] [ENGINE...]
//   with the npm packages of tests/web where Node finds them (NODE_PATH), and WebKit under a
//   display (xvfb-run -a). python3 bench/web.py builds both and runs it so.
//   --quick          10,000 presets only, one run
//   --at-most=COUNT  the cases of at most COUNT presets, and no press into 256 MB
//   --earlier        SITE_DIR is an earlier build, measured for the figures to compare with:
//                    its downloads are not checked (it offered them otherwise)
// Exits with status 1 when a goal is missed, in any engine, from disk or over HTTP.
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const engines = require("../tests/web/engines");
const program = require("../tests/web/program");
const steps = require("../tests/web/steps");

const GiB = 2 ** 30;
const MiB = 2 ** 20;
// The goals of each size: the download offered and the conversion done, in milliseconds or as a
// multiple of the program's own time (`Times`), the peak memory, and the longest stall (a bound
// not reached). At 10,000 and 100,000 presets, the goals the edition met before its one pass.
const GOALS = {
  10000: { offered: 500, done: 1000, memory: 1 * GiB, longestStall: 50 },
  100000: { offered: 2000, done: 4000, memory: 1 * GiB, longestStall: 50 },
  1000000: { offeredTimes: 2, doneTimes: 3, memory: 1.5 * GiB, longestStall: 50 },
};
// The press of a download into a large EQ file: its size, and the longest stall.
const LARGE_EQ_BYTES = 256 * MiB;
const PRESS_STALL = 50;
const LARGE_EQ_PRESETS = 10;
const RUNS = 3;
// What any one wait of a run may take.
const RUN_SECONDS = 600;

const args = process.argv.slice(2);
const quick = args.includes("--quick");
const earlier = args.includes("--earlier");
const atMost = Number(
  /^--at-most=(\d+)$/.exec(args.find((arg) => arg.startsWith("--at-most=")) ?? "")?.[1] ?? Infinity,
);
const [site, trelvox, ...chosen] = args.filter((arg) => !arg.startsWith("--"));

// The cases measured: a library of `count` presets, alone or into the EQ file of every other.
const CASES = [
  { count: 10000, into: false },
  { count: 100000, into: false },
  { count: 1000000, into: false },
  { count: 1000000, into: true },
].filter((which) => (!quick || which.count === 10000) && which.count <= atMost);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function labelOf({ count, into }) {
  return `${count.toLocaleString("en")} presets${into ? " into every other" : ""}`;
}

// The program's own time to append `library` to a copy of `existing` (a path, or null for no EQ
// file), in milliseconds, the median of three runs; and what it made ({ eq, existing }).
function programRuns(library, existing, work) {
  const times = [];
  const eq = path.join(work, "program.eq");
  for (let run = 0; run < RUNS; ++run) {
    if (existing === null) fs.rmSync(eq, { force: true });
    else fs.copyFileSync(existing, eq);
    const start = process.hrtime.bigint();
    execFileSync(trelvox, [library, eq], { stdio: ["ignore", "ignore", "inherit"] });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const made = {
    eq: fs.readFileSync(eq),
    existing: existing === null ? null : fs.readFileSync(existing),
  };
  return { ms: median(times), made };
}

// The sections the program appends for the presets of `manyPresets(count, "Preset")` numbered
// 1, 3, 5, ...: an EQ file that holds every other of them already.
function everyOther(made) {
  const sections = program.sectionsOf(made);
  return Buffer.concat(sections.filter((_, k) => k % 2 === 0));
}

// Each case's files, and the program's time on them.
function prepare(work) {
  const prepared = [];
  for (const which of CASES) {
    const library = path.join(work, `presets-${which.count}.eqf`);
    if (!fs.existsSync(library))
      fs.writeFileSync(library, program.manyPresets(which.count, "Preset"));
    let existing = null;
    if (which.into) {
      existing = path.join(work, `every-other-${which.count}.eq`);
      fs.writeFileSync(existing, everyOther(programRuns(library, null, work).made));
    }
    const ran = programRuns(library, existing, work);
    // The download: alone, all of it; into the EQ file, the presets it does not hold yet.
    const count = program.sectionsOf(ran.made).length;
    const numbers = Array.from({ length: count }, (_, k) => k + 1);
    const expected = which.into
      ? program.chosenEqFile(
          ran.made,
          numbers.filter((number) => number % 2 === 0),
        )
      : ran.made.eq;
    prepared.push({ ...which, library, existing, programMs: ran.ms, expected });
  }
  return prepared;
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
    peak = Math.max(
      peak,
      descendants().reduce((sum, pid) => sum + pssBytes(pid), 0),
    );
  };
  const timer = setInterval(sample, 100);
  return () => {
    clearInterval(timer);
    sample();
    return peak;
  };
}

// The site over HTTP on this machine, as a web server would give it.
function serveSite() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  const root = path.resolve(site);
  const server = http.createServer((request, response) => {
    const file = path.join(root, path.normalize(new URL(request.url, "http://x").pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Leaves out the presets the EQ file holds already, in one click on the button that does.
async function leaveOutHeld(page) {
  await steps.waitFor(
    page,
    "the button that leaves out the presets already in the EQ file",
    () => !document.querySelector("#leave-out").hidden,
    null,
    RUN_SECONDS,
  );
  await steps.timeClick(page, "#leave-out", RUN_SECONDS);
}

// One cold run of a case: a browser of its own, the conversion timed, its download checked.
async function measureOnce(engine, url, which) {
  const browser = await engine.launch();
  try {
    const page = await browser.open(url);
    const stop = memorySampler();
    if (which.existing !== null) await page.setFiles("#existing", which.existing);
    const times = await steps.measureLargeConversion(page, which.library, which.count, RUN_SECONDS);
    if (which.into) await leaveOutHeld(page);
    // The memory of the conversion and the choice: what a press saves is fetched in the page
    // here, which a browser saving a download would not hold.
    const memory = stop();
    if (!earlier) {
      await steps.expectSameBytes(
        page,
        `the download of ${labelOf(which)}`,
        which.expected,
        steps.savedBy("#download", RUN_SECONDS),
      );
    }
    await page.close();
    return { ...times, memory };
  } finally {
    await browser.close();
  }
}

// The median of each figure over the runs.
function medians(runs) {
  const of = (pick) => median(runs.map(pick));
  const figures = ["offered", "figures", "report", "notes", "done", "longestStall", "memory"];
  return {
    ...Object.fromEntries(figures.map((name) => [name, of((run) => run[name])])),
    phases: Object.fromEntries(
      Object.keys(runs[0].phases).map((phase) => [phase, of((run) => run.phases[phase])]),
    ),
  };
}

// A time beside its goal, in milliseconds or as a multiple of the program's `programMs`;
// gives [text, missed].
function timeBeside(label, ms, programMs, goalMs, goalTimes) {
  const times = ms / programMs;
  const goal = goalTimes === undefined ? `${goalMs} ms` : `${goalTimes}x`;
  const missed = goalTimes === undefined ? ms > goalMs : times > goalTimes;
  return [`${label} ${ms} ms (${times.toFixed(2)}x the program's; goal ${goal})`, missed];
}

// Prints a case's figures beside its goals; gives whether one was missed.
function judged(label, which, figures) {
  const goal = GOALS[which.count];
  const judgedFigures = [
    timeBeside("offered", figures.offered, which.programMs, goal.offered, goal.offeredTimes),
    timeBeside("done", figures.done, which.programMs, goal.done, goal.doneTimes),
    [
      `peak memory ${(figures.memory / GiB).toFixed(2)} GiB (goal at most ${goal.memory / GiB})`,
      figures.memory > goal.memory,
    ],
    [
      `longest stall ${figures.longestStall} ms (goal under ${goal.longestStall})`,
      figures.longestStall >= goal.longestStall,
    ],
  ];
  const indent = "".padEnd(4);
  console.log(`${label}, ${labelOf(which)}; the program ${Math.round(which.programMs)} ms`);
  for (const [text, missed] of judgedFigures)
    console.log(`${indent}${text}${missed ? "  MISSED" : ""}`);
  console.log(
    `${indent}on the way (ms from the choice): every figure of the first page ${figures.figures}, ` +
      `the report's first part ${figures.report}, the notes ${figures.notes}; ` +
      Object.entries(figures.phases)
        .map(([phase, ms]) => `${phase} ${ms}`)
        .join(", "),
  );
  return judgedFigures.some(([, missed]) => missed);
}

// An EQ file of LARGE_EQ_BYTES: sections of their own, one after the other.
function largeEqFile(file) {
  const section = (k) => `[Held ${k}]\r\nBand1=1\r\nPreAmp=0\r\nDefault=1\r\n\r\n`;
  const sections = [];
  let size = 0;
  for (let k = 0; size < LARGE_EQ_BYTES; ++k) {
    sections.push(section(k));
    size += section(k).length;
  }
  fs.writeFileSync(file, Buffer.from(sections.join(""), "latin1"));
}

// The longest stall while the page checks an EQ file of 256 MB and makes its download, after a
// small library was converted into it; the download checked too. Gives [text, missed].
async function measurePress(engine, url, files) {
  const browser = await engine.launch();
  try {
    const page = await browser.open(url);
    await page.setFiles("#existing", files.eq);
    await steps.measureLargeConversion(page, files.library, LARGE_EQ_PRESETS, RUN_SECONDS);
    await steps.watchStalls(page, true);
    // The press, until the page clicks the anchor that saves: its address is fetched only once
    // the stall is read, as the browser, not the page, reads what a download saves.
    const stall = await page.evaluate(async (seconds) => {
      const button = document.querySelector("#download");
      const click = HTMLAnchorElement.prototype.click;
      const saved = new Promise((resolve) => {
        HTMLAnchorElement.prototype.click = function () {
          resolve(this.href);
        };
      });
      button.click();
      const until = performance.now() + seconds * 1000;
      while (button.hasAttribute("aria-busy") && performance.now() < until) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      HTMLAnchorElement.prototype.click = click;
      clearTimeout(window.ticking);
      window.saved = saved.then((href) => fetch(href)).then((response) => response.blob());
      return Math.round(window.longestStall);
    }, RUN_SECONDS);
    await steps.expectSameBytes(
      page,
      "the download into 256 MB",
      files.expected,
      () => window.saved,
    );
    await page.close();
    return stall;
  } finally {
    await browser.close();
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-web-bench-"));
  const server = await serveSite();
  const origin = `http://127.0.0.1:${server.address().port}`;
  let missed = false;
  try {
    const cases = prepare(work);
    const press = { eq: path.join(work, "large.eq"), library: path.join(work, "small.eqf") };
    largeEqFile(press.eq);
    fs.writeFileSync(press.library, program.manyPresets(LARGE_EQ_PRESETS, "Preset"));
    press.expected = programRuns(press.library, press.eq, work).made.eq;
    for (const name of chosen.length ? chosen : ["chromium", "firefox", "webkit"]) {
      const engine = engines[name];
      const why = engine.missing();
      if (why) {
        console.log(`${name} not measured: ${why}`);
        continue;
      }
      for (const [how, url] of [
        ["from disk", `file://${path.resolve(site)}/index.html`],
        ["over HTTP", `${origin}/index.html`],
      ]) {
        for (const which of cases) {
          const runs = [];
          for (let run = 0; run < (quick ? 1 : RUNS); ++run) {
            runs.push(await measureOnce(engine, url, which));
          }
          missed = judged(`${name} ${how}`, which, medians(runs)) || missed;
        }
        if (quick || atMost < Infinity) continue;
        const stalls = [];
        for (let run = 0; run < RUNS; ++run) stalls.push(await measurePress(engine, url, press));
        const stall = median(stalls);
        const pressMissed = stall >= PRESS_STALL;
        console.log(
          `${name} ${how}, a press of the download into an EQ file of 256 MB: longest stall ` +
            `${stall} ms (goal under ${PRESS_STALL})${pressMissed ? "  MISSED" : ""}`,
        );
        missed = pressMissed || missed;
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
