// SPDX-License-Identifier: MIT
// Benchmark of the browser edition in each engine, opened from disk and over HTTP, for 10,000,
// 100,000 and 1,000,000 presets: how soon the download is ready, how soon every figure is
// reachable, the longest time the page did not answer, and the peak memory of all of the
// browser's processes (their PSS, summed), each beside its goal, with the time of each phase
// from the marks the page and its worker set (performance.mark): reading the library, the
// program's run, making the EQ file's Blob, the figures, and the first paint of the list. Then
// the choice: from a click on a check box to the new download offered, and the bytes the places
// of the sections take per preset. Every conversion appends to an EQ file that holds the names of
// every other preset already, and the worst choice is one click on "Leave out the ... presets
// already in ...": half of the presets left out in turn, the most scattered choice there is; its
// download is checked against the program's own sections. The command-line program converts the
// same library into the same EQ file in the same run, and the download's time is also given as a
// multiple of the program's own.
//
// Each conversion is measured cold, as a user meets it (a browser started for it, the page just
// opened), and warm (a browser that converted a small library in another page first); the goals
// judge the cold one, and the warm one is printed beside it.
//
// Usage: node bench/web.js SITE_DIR TRELVOX_BINARY [--quick] [ENGINE...]
//   with the npm packages of tests/web where Node finds them (NODE_PATH), and WebKit under a
//   display (xvfb-run -a). python3 bench/web.py builds both and runs it so.
//   --quick  10,000 presets only, one run
// Every figure is the median of three runs. Exits with status 1 when a goal is missed, in any
// engine, from disk or over HTTP.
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
// Per size: download ready (milliseconds, or a multiple of the program's time), every figure
// reachable (ms), the longest stall (ms, a bound not reached), the peak memory over the whole
// conversion and both choices (bytes), a click on one check box to the new download (ms), and
// the worst choice, every other preset left out in one click, to its download (ms).
// Every engine keeps within a frame (no stall of 50 ms) at every size; at a million presets the
// download is ready within twice the program's own time, in at most 2 GiB (1.5 is the aim).
const GOALS = {
  10000: { ready: 500, figures: 1000, longestStall: 50, memory: 1 * GiB, choice: 50, worst: 50 },
  100000: {
    ready: 2000,
    figures: 4000,
    longestStall: 50,
    memory: 1 * GiB,
    choice: 200,
    worst: 200,
  },
  1000000: {
    readyTimes: 2,
    figures: 15000,
    longestStall: 50,
    memory: 2 * GiB,
    choice: 200,
    worst: 1000,
  },
};
// A small library a warm browser converts first, in a page of its own.
const WARM_UP_PRESETS = 100;
const MOST_PLACE_BYTES = 16;
const RUNS = 3;

const args = process.argv.slice(2);
const quick = args.includes("--quick");
const [site, trelvox, ...chosen] = args.filter((arg) => arg !== "--quick");

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// An EQ file that holds a section of every other preset of `manyPresets(count, "Preset")`.
function everyOtherSection(count) {
  const sections = [];
  for (let k = 0; k < count; k += 2)
    sections.push(`[Preset ${k}]\r\nPreAmp=0\r\nDefault=1\r\n\r\n`);
  return Buffer.from(sections.join(""), "latin1");
}

// The program's own time for the library appended to `existing`, in milliseconds, the median of
// three runs; and what the choices must download: the EQ file's content and the sections of the
// presets it does not hold yet (numbers 2, 4, ... from 1), but the middle one, left out first.
function programRuns(file, existing, work) {
  const times = [];
  const eq = path.join(work, "program.eq");
  for (let run = 0; run < 3; ++run) {
    fs.writeFileSync(eq, fs.readFileSync(existing));
    const start = process.hrtime.bigint();
    execFileSync(trelvox, [file, eq], { stdio: ["ignore", "ignore", "inherit"] });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  const result = { eq: fs.readFileSync(eq), existing: fs.readFileSync(existing) };
  const sections = program.sectionsOf(result).length;
  const middle = Math.floor(sections / 2);
  const worst = program.chosenEqFile(
    result,
    Array.from({ length: Math.floor(sections / 2) }, (_, k) => 2 * k + 2).filter(
      (number) => number !== middle,
    ),
  );
  return { ms: median(times), worst };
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
  const timer = setInterval(sample, 200);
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

// The time from a click on a check box to the new download, for the preset in the middle
// unchecked; then the worst choice, every other preset left out in one click (its download is
// checked by the caller).
async function choiceTimes(page, count) {
  const middle = Math.floor(count / 2);
  if (count > 10000) {
    // its page of figures first
    await page.evaluate((number) => {
      const field = document.querySelector("#figure-pages input");
      field.value = Math.ceil(number / 1000);
      field.dispatchEvent(new Event("change"));
    }, middle);
    await steps.waitFor(
      page,
      `the page of preset ${middle}`,
      (number) =>
        document.querySelector(`#preset-${number}`) !== null &&
        !document.querySelector("#figures").hasAttribute("aria-busy"),
      middle,
      300,
    );
  }
  const one = await steps.timeChoice(page, middle);
  await steps.waitFor(
    page,
    "the button that leaves out the presets already in the EQ file",
    () => !document.querySelector("#leave-out").hidden,
    null,
    300,
  );
  const everyOther = await steps.timeClick(page, "#leave-out");
  const places = await page.evaluate(() => performance.getEntriesByName("page:places")[0]?.detail);
  return { one, everyOther, placeBytes: places ? places.bytes / Math.max(1, places.count) : NaN };
}

// The download's Blob, fetched from the URL the link makes as a pointer presses it.
const downloadBlob = () => {
  const link = document.querySelector("a#download");
  link.dispatchEvent(new PointerEvent("pointerdown"));
  return fetch(link.href).then((response) => response.blob());
};

// Converts the small library in a page of its own, and closes it: the browser is warm.
async function warmUp(browser, url, library) {
  const page = await browser.open(url);
  await page.setFiles("#library", library);
  await steps.waitFor(
    page,
    "the conversion that warms the browser",
    () => / converted from /.test(document.querySelector("#status").textContent),
    null,
    300,
  );
  await page.close();
}

async function measureOnce(engine, url, files, count, warm) {
  const browser = await engine.launch(); // a fresh browser, for its memory
  try {
    if (warm) await warmUp(browser, url, files.warmUp);
    const page = await browser.open(url);
    const stop = memorySampler();
    await page.setFiles("#existing", files.existing);
    const times = await steps.measureLargeConversion(page, files.library, count);
    const choice = await choiceTimes(page, count);
    const memory = stop();
    await steps.expectSameBytes(
      page,
      "the download of the worst choice",
      files.worst,
      downloadBlob,
    );
    await page.close();
    return { ...times, memory, choice };
  } finally {
    await browser.close();
  }
}

// The median of each figure over the runs.
function medians(runs) {
  const of = (pick) => median(runs.map(pick));
  return {
    ready: of((run) => run.ready),
    figures: of((run) => run.figures),
    longestStall: of((run) => run.longestStall),
    memory: of((run) => run.memory),
    phases: Object.fromEntries(
      Object.keys(runs[0].phases).map((phase) => [phase, of((run) => run.phases[phase])]),
    ),
    choice: {
      one: of((run) => run.choice.one),
      everyOther: of((run) => run.choice.everyOther),
      placeBytes: of((run) => run.choice.placeBytes),
    },
  };
}

// Prints a measure beside its goals; gives whether one was missed.
function judged(label, count, figures, programMs, warmFigures) {
  const goal = GOALS[count];
  const ready = goal.readyTimes ? goal.readyTimes * programMs : goal.ready;
  const longest = goal.longestStall;
  const shown = [
    `download ${figures.ready} ms (${(figures.ready / programMs).toFixed(1)}x the program's ` +
      `${Math.round(programMs)} ms; goal ${goal.readyTimes ? `${goal.readyTimes}x` : `${goal.ready} ms`})`,
    `every figure ${figures.figures} ms (goal ${goal.figures})`,
    `longest stall ${figures.longestStall} ms (goal under ${longest})`,
    `peak memory ${(figures.memory / GiB).toFixed(2)} GiB (goal ${goal.memory / GiB} GiB)`,
  ];
  const phases = Object.entries(figures.phases)
    .map(([phase, ms]) => `${phase} ${ms}`)
    .join(", ");
  console.log(`${label.padEnd(16)} ${String(count).padStart(7)} presets: ${shown.join(", ")}`);
  console.log(`${"".padEnd(16)} ${"".padStart(7)}   phases (ms): ${phases}`);
  if (warmFigures) {
    console.log(
      `${"".padEnd(16)} ${"".padStart(7)}   warm: download ${warmFigures.ready} ms ` +
        `(${(warmFigures.ready / programMs).toFixed(1)}x), every figure ` +
        `${warmFigures.figures} ms, longest stall ${warmFigures.longestStall} ms, peak ` +
        `memory ${(warmFigures.memory / GiB).toFixed(2)} GiB; phases (ms): ` +
        Object.entries(warmFigures.phases)
          .map(([phase, ms]) => `${phase} ${ms}`)
          .join(", "),
    );
  }
  console.log(
    `${"".padEnd(16)} ${"".padStart(7)}   a check box to the download: ` +
      `${figures.choice.one} ms (goal ${goal.choice}); every other preset left out in ` +
      `one click: ${figures.choice.everyOther} ms (goal ${goal.worst}); places ` +
      `${figures.choice.placeBytes} bytes a preset (goal at most ${MOST_PLACE_BYTES})`,
  );
  return (
    figures.ready > ready ||
    figures.figures > goal.figures ||
    figures.longestStall >= longest ||
    figures.memory > goal.memory ||
    figures.choice.one > goal.choice ||
    figures.choice.everyOther > goal.worst ||
    figures.choice.placeBytes > MOST_PLACE_BYTES
  );
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-web-bench-"));
  const server = await serveSite();
  const origin = `http://127.0.0.1:${server.address().port}`;
  let missed = false;
  try {
    const sizes = quick ? [10000] : [10000, 100000, 1000000];
    const files = {};
    const programMs = {};
    const warmUpLibrary = path.join(work, "warm-up.eqf");
    fs.writeFileSync(warmUpLibrary, program.manyPresets(WARM_UP_PRESETS, "Warm"));
    for (const count of sizes) {
      const library = path.join(work, `presets-${count}.eqf`);
      fs.writeFileSync(library, program.manyPresets(count, "Preset"));
      const existing = path.join(work, `every-other-${count}.eq`);
      fs.writeFileSync(existing, everyOtherSection(count));
      const ran = programRuns(library, existing, work);
      files[count] = { library, existing, worst: ran.worst, warmUp: warmUpLibrary };
      programMs[count] = ran.ms;
    }
    for (const name of chosen.length ? chosen : ["chromium", "firefox", "webkit"]) {
      const engine = engines[name];
      const why = engine.missing();
      if (why) {
        console.log(`${name.padEnd(16)} not measured: ${why}`);
        continue;
      }
      for (const [how, url] of [
        ["from disk", `file://${path.resolve(site)}/index.html`],
        ["over HTTP", `${origin}/index.html`],
      ]) {
        for (const count of sizes) {
          const cold = [];
          const warm = [];
          for (let run = 0; run < (quick ? 1 : RUNS); ++run) {
            cold.push(await measureOnce(engine, url, files[count], count, false));
            warm.push(await measureOnce(engine, url, files[count], count, true));
          }
          missed =
            judged(`${name} ${how}`, count, medians(cold), programMs[count], medians(warm)) ||
            missed;
        }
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
