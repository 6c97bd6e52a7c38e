// SPDX-License-Identifier: MIT
// Tests of the browser edition, every case in one browser engine (Chromium, Firefox or WebKit,
// see engines.js). Everything the page shows and offers is compared with what the command-line
// program (the same WebAssembly build, under Node) prints and writes for the same files, by
// digests computed in the page (steps.js). Every test fails on an uncaught error, an unhandled
// rejection or a console error of the page.
//
// Usage: node page_test.js ENGINE SITE_DIR PROGRAM_JS SCREENSHOT_PNG ONE_FILE_PAGE [WINDOWS_ZIP
//                          [TRELVOX_EXE]]
//   (with the npm packages of tests/web where Node finds them, for example through NODE_PATH)
// Exits with 77 (skipped) and says why when the engine cannot run here.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const engines = require("./engines");
const program = require("./program");
const steps = require("./steps");

const SKIPPED = 77;
const [engineName, ...files] = process.argv.slice(2);
const [site, programJs, screenshot, onePage, windowsZip, windowsExe] = files.map((arg) =>
  path.resolve(arg),
);
const engine = engines[engineName];
if (!engine) {
  console.error(`unknown engine ${engineName}: chromium, firefox or webkit`);
  process.exit(2);
}
const missing = engine.missing();
if (missing) {
  console.log(`SKIPPED: the page tests in ${engine.name}: ${missing}`);
  process.exit(SKIPPED);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), `trelvox-page-${engine.name}-`));
const example = path.join(__dirname, "..", "..", "examples", "presets.eqf");
const { levels, library } = program;

// Deadlines of the waits, in seconds, sized for the three engines' suites side by side on two
// cores, with a threefold margin at least over the longest measured so (CONTRIBUTING.md).
const DEADLINE = { small: 60, page: 120, large: 600 };

function writeFile(name, bytes) {
  const file = path.join(work, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  return file;
}

// The program's run on `libraries` (files on the disk, or [path in the run, file]) into the EQ
// file `eqPath`, in a folder of its own.
function runProgram(libraries, eqPath, existing = null) {
  const folder = fs.mkdtempSync(path.join(work, "run-"));
  return program.run(
    programJs,
    folder,
    libraries.map((entry) => {
      const [as, file] = Array.isArray(entry) ? entry : [path.basename(entry), entry];
      return { path: as, bytes: fs.readFileSync(file) };
    }),
    eqPath,
    existing,
  );
}

function decode(bytes, codepage) {
  return new TextDecoder(codepage).decode(bytes);
}

// ---- the browser and a server of the site ----

let browser;
let server;
let origin;
const requests = [];

// Sites broken on purpose: under /broken-NAME/ a file of the site is served changed, as
// BROKEN[NAME] says: [file, the text (or a pattern: the joined scripts rename a name that two
// modules have), what it becomes].
const BROKEN = {
  // The browser refuses the memory of one more instance of the program.
  instance: [
    "trelvox-worker.js",
    "WebAssembly.instantiate(module, imports)",
    "Promise.reject(new Error('no memory for one more instance'))",
  ],
  // Every worker fails as it starts, the one made ahead too, before any request reaches it.
  start: [
    "trelvox-worker.js",
    "// modules/worker/engine.js\\n",
    "// modules/worker/engine.js\\nthrow new Error('no worker today');\\n",
  ],
  // A message to the worker cannot be read.
  message: [
    "trelvox-worker.js",
    '  performance.mark(\\"convert\\");',
    "  onmessageerror(new MessageEvent('messageerror'));",
  ],
  // The chart of one preset cannot be drawn.
  chart: [
    "page.js",
    "function draw(svg, figure) {",
    "function draw(svg, figure) { if (svg.firstChild.textContent === 'Bass boost') " +
      "throw new Error('no chart today');",
  ],
  // A part of the report cannot be made.
  report: [
    "page.js",
    /await report\.part\(part, signal\)/,
    "await Promise.reject(new Error('the report could not be read'))",
  ],
};

function serve(request, response) {
  requests.push(request.url);
  let pathname = decodeURIComponent(new URL(request.url, origin).pathname);
  const broken = /^\/broken-(\w+)(\/.*)$/.exec(pathname);
  if (broken) pathname = broken[2];
  const file = path.join(site, pathname);
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    response.writeHead(404).end();
    return;
  }
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  let content = fs.readFileSync(file);
  if (broken && path.basename(file) === BROKEN[broken[1]][0]) {
    const [, text, replacement] = BROKEN[broken[1]];
    assert.ok(
      text instanceof RegExp ? text.test(content) : content.includes(text),
      `${path.basename(file)} no longer has ${text}`,
    );
    content = content.toString().replace(text, replacement);
  }
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
  response.end(content);
}

before(async () => {
  server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await engine.launch();
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(
    `${engine.name}: the longest waits, in seconds: ${steps
      .waitTimes()
      .slice(0, 8)
      .map(([what, seconds]) => `${what} ${seconds.toFixed(1)}`)
      .join("; ")}`,
  );
});

async function openPage(url = `${origin}/index.html`) {
  return browser.open(url);
}

// Closes the page after checking that nothing went wrong in its script unsaid.
async function closePage(page, expectedErrors = []) {
  const errors = await page.errors();
  assert.deepEqual(
    errors.filter((error) => !expectedErrors.some((allowed) => error.includes(allowed))),
    [],
    "errors in the page's script",
  );
  await page.close();
}

const statusOf = (page) => page.evaluate(() => document.querySelector("#status").textContent);
const errorsShown = (page) => page.evaluate(() => document.querySelector("#error").textContent);

// Waits until the page has converted and shown everything: its status says so, and neither the
// figures nor the report are still being laid out.
async function untilConverted(page, what, seconds = DEADLINE.small) {
  await steps.waitFor(
    page,
    what,
    () =>
      / converted from |^Nothing was converted|^No preset was converted|^The conversion failed/.test(
        document.querySelector("#status").textContent,
      ) &&
      !document.querySelector("#figures").hasAttribute("aria-busy") &&
      !document.querySelector("#report").hasAttribute("aria-busy"),
    null,
    seconds,
  );
}

// Chooses libraries (and an existing EQ file) and waits until the page shows the result.
async function convert(page, libraries, existing = null, seconds = DEADLINE.small) {
  if (existing !== null) await page.setFiles("#existing", existing);
  await page.evaluate(() => {
    document.querySelector("#status").textContent = "";
  });
  await page.setFiles("#library", libraries);
  await untilConverted(
    page,
    `the conversion of ${[libraries]
      .flat()
      .map((file) => path.basename(file))
      .join(", ")}`,
    seconds,
  );
}

// Calls `choose()`, then awaits `change()` once the page has taken in the files chosen (their
// sizes among them) but before its workers read any: the conversion's requests to its workers
// (the conversion, and the whole read of the EQ file, which the page asks at once) are held until
// then, however slowly a driver returns from choosing.
async function changeBeforeRead(page, choose, change) {
  await page.evaluate(() => {
    const send = Worker.prototype.postMessage;
    const held = [];
    window.heldConversion = null;
    Worker.prototype.postMessage = function (message, transfer) {
      if (!["convert", "readEq"].includes(message?.type) || window.heldConversion !== null) {
        return send.call(this, message, transfer);
      }
      held.push([this, message, transfer]);
      if (message.type !== "convert") return undefined;
      // The conversion's request comes first; the read's, where there is an EQ file, in the same
      // turn.
      queueMicrotask(() => {
        window.heldConversion = () => {
          Worker.prototype.postMessage = send;
          for (const [worker, ...sent] of held) send.call(worker, ...sent);
        };
      });
      return undefined;
    };
  });
  await choose();
  await steps.waitFor(
    page,
    "the conversion's request to its worker",
    () => window.heldConversion !== null,
    null,
    DEADLINE.small,
  );
  await change();
  await page.evaluate(() => window.heldConversion());
}

// ---- what the page offers and shows, by digests ----

// What a press of each download button saves, caught in the page (steps.savedBy).
const downloadBlob = steps.savedBy("#download");
const reportBlob = steps.savedBy("#report-download");
const reportText = () =>
  [...document.querySelectorAll("#report pre")].map((block) => block.textContent).join("");
const captions = () =>
  [...document.querySelectorAll("figure.preset figcaption")]
    .map((caption) => caption.textContent)
    .join("\n");

async function expectDownload(page, expected, eqName) {
  await steps.waitFor(
    page,
    "the download of the choice made",
    () => !document.querySelector("#download").parentElement.hasAttribute("aria-busy"),
    null,
    DEADLINE.small,
  );
  if (expected === null) {
    assert.equal(
      await page.evaluate(() => document.querySelector("#download").hidden),
      true,
      "no preset converted, no download",
    );
    return;
  }
  assert.equal(await steps.savedName(page, "#download"), eqName, "the download's name");
  await steps.expectSameBytes(page, "the download", expected, downloadBlob);
}

// The figures on the page `places` (or all) with their charts drawn: caption, title, words and
// both curves. Each chart is waited for near the screen, DEADLINE.small at most, by its number.
async function drawnFigures(page, places = null) {
  const shown = await page.evaluate(() => document.querySelectorAll("figure.preset").length);
  const wanted = places ?? Array.from({ length: shown }, (_, k) => k);
  for (const place of wanted) {
    await steps.waitFor(
      page,
      `the chart of the figure in place ${place + 1} of ${shown}, scrolled into view`,
      (at) => {
        const figure = document.querySelectorAll("figure.preset")[at];
        figure?.scrollIntoView();
        return figure?.querySelector("polyline") != null;
      },
      place,
      DEADLINE.small,
    );
  }
  return page.evaluate(async (only) => {
    const all = [...document.querySelectorAll("figure.preset")];
    return only.map((place) => {
      const figure = all[place];
      const svg = figure.querySelector("svg.curve");
      const curve = (kind) => {
        const line = svg.querySelector(`polyline.${kind}`);
        return {
          points: line.getAttribute("points").trim().split(/\s+/).length,
          decibels: line.dataset.decibels.split(" ").map(Number),
        };
      };
      const preamp = (kind) => Number(svg.querySelector(`line.${kind}.preamp`).dataset.decibels);
      return {
        caption: figure.querySelector("figcaption").textContent,
        title: svg.querySelector("title").textContent,
        words: svg.querySelector("desc").textContent,
        winamp: curve("winamp"),
        quelmar: curve("quelmar"),
        preamps: [preamp("winamp"), preamp("quelmar")],
      };
    });
  }, wanted);
}

// Checks a figure drawn on the page against the preset the program reported.
function expectFigure(figure, preset, number, codepage) {
  const name = decode(preset.name, codepage);
  assert.equal(figure.title, name, `title of figure ${number}`);
  assert.equal(figure.caption, `${number}. ${name}`);
  assert.equal(figure.winamp.points, 10);
  assert.equal(figure.quelmar.points, 16);
  assert.deepEqual(
    figure.winamp.decibels,
    preset.winamp.slice(0, 10).map((entry) => entry[1]),
  );
  assert.deepEqual(
    figure.quelmar.decibels,
    preset.quelmar.slice(0, 16).map((entry) => entry[1]),
  );
  assert.deepEqual(figure.preamps, [preset.winamp[10][1], preset.quelmar[16][1]]);
  const winamp = preset.winamp.map(([label, db, raw]) => `${label} ${db} dB (level ${raw})`);
  const quelmar = preset.quelmar.map(([label, db]) => `${label} ${db} dB`);
  assert.equal(figure.words, `Winamp2: ${winamp.join(", ")}. Quelmar: ${quelmar.join(", ")}.`);
}

// Checks the whole result of a conversion against the program's (`expected`, from runProgram):
// the download, the report shown and offered, the messages, every caption, and the charts of a
// few figures in full (a digest would hide what is wrong in one).
async function expectResult(page, expected, eqName, codepage = "windows-1252", sample = null) {
  await expectDownload(page, expected.offered ? expected.eq : null, eqName);
  await steps.expectSameBytes(page, "the report offered", expected.output, reportBlob);
  const presets = program.presetsOf(expected);
  if (presets.length <= 1000) {
    await steps.expectSameBytes(
      page,
      "the report shown",
      Buffer.from(decode(expected.output, codepage)),
      reportText,
    );
  }
  assert.equal(
    await errorsShown(page),
    program
      .messagesOf(expected)
      .map((message) => decode(message, codepage))
      .join("\n"),
  );
  const shownCount = Math.min(presets.length, presets.length > 10000 ? 1000 : presets.length);
  await steps.expectSameBytes(
    page,
    "the captions",
    Buffer.from(
      presets
        .slice(0, shownCount)
        .map((preset, k) => `${k + 1}. ${decode(preset.name, codepage)}`)
        .join("\n"),
    ),
    captions,
  );
  const places =
    sample ?? [...new Set([0, 1, shownCount - 1])].filter((k) => k >= 0 && k < shownCount);
  const drawn = await drawnFigures(page, places);
  drawn.forEach((figure, k) => expectFigure(figure, presets[places[k]], places[k] + 1, codepage));
}

async function convertAndCompare(libraries, eqName, { existing = null, codepage } = {}) {
  const page = await openPage();
  await convert(page, libraries, existing === null ? null : writeFile(eqName, existing));
  const expected = runProgram([libraries].flat(), eqName, existing);
  await expectResult(page, expected, eqName, codepage);
  return { page, expected };
}

async function chooseCodepage(page, codepage) {
  await page.evaluate((value) => {
    const select = document.querySelector("#codepage");
    select.value = value;
    select.dispatchEvent(new Event("change"));
  }, codepage);
  await steps.waitFor(
    page,
    `the figures redrawn under ${codepage}`,
    () => !document.querySelector("#figures").hasAttribute("aria-busy"),
    null,
    DEADLINE.small,
  );
}

// Sets the check boxes of the presets `numbers` (from 1) to `checked`, as clicks would.
async function check(page, numbers, checked) {
  await page.evaluate(
    (which, value) => {
      for (const number of which) {
        const box = document.querySelector(`#preset-${number}`);
        if (box.checked !== value) box.click();
      }
    },
    numbers,
    checked,
  );
}

async function chosenState(page) {
  return page.evaluate(() => ({
    line: document.querySelector("#chosen").textContent,
    checked: [...document.querySelectorAll("figure.preset input")].map((box) => box.checked),
    leftOut: [...document.querySelectorAll("figure.preset")].map((figure) =>
      figure.classList.contains("left-out"),
    ),
    notes: [...document.querySelectorAll("figure.preset")].map(
      (figure) => figure.querySelector(".note")?.textContent ?? "",
    ),
  }));
}

module.exports = {}; // the cases follow, in page_cases.js and choice_cases.js
Object.assign(module.exports, {
  DEADLINE,
  BROKEN,
  assert,
  chooseCodepage,
  changeBeforeRead,
  check,
  chosenState,
  closePage,
  convert,
  convertAndCompare,
  decode,
  drawnFigures,
  engine,
  example,
  execFileSync,
  expectDownload,
  expectFigure,
  expectResult,
  errorsShown,
  fs,
  levels,
  library,
  onePage,
  openPage,
  origin: () => origin,
  path,
  program,
  requests,
  runProgram,
  screenshot,
  site,
  statusOf,
  steps,
  test,
  untilConverted,
  windowsExe,
  windowsZip,
  work,
  writeFile,
  captions,
  downloadBlob,
  reportBlob,
  reportText,
});
require("./page_cases");
require("./choice_cases");
