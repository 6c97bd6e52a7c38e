// SPDX-License-Identifier: MIT
// Tests of the browser edition, every case in one browser engine (Chromium, Firefox or WebKit,
// see engines.js). Everything the page shows and offers is compared with what the command-line
// program (the same WebAssembly build, under Node) prints and writes for the same files.
//
// Usage: node page_test.js ENGINE SITE_DIR PROGRAM_JS SCREENSHOT_PNG [WINDOWS_ZIP]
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
const { fetchedResources, measureLargeConversion, shownReport, timeChoice, waitFor } =
  require("./steps");

const SKIPPED = 77;
const [engineName, ...files] = process.argv.slice(2);
const [site, program, screenshot, windowsZip] = files.map((arg) => path.resolve(arg));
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

// ---- libraries and the command-line program ----

const SIGNATURE = Buffer.from("Winamp EQ library file v1.1");
const HEADER_SIZE = 31;
const NAME_FIELD = 257;
const LEVEL_FIELD = 11;
const RECORD = NAME_FIELD + LEVEL_FIELD;

// A library of presets given as [name bytes, 11 level bytes], and any bytes after them.
function library(presets, tail = Buffer.alloc(0)) {
  const records = presets.map(([name, levels]) => {
    const field = Buffer.alloc(NAME_FIELD);
    Buffer.from(name).copy(field);
    return Buffer.concat([field, Buffer.from(levels)]);
  });
  return Buffer.concat([SIGNATURE, Buffer.alloc(4), ...records, tail]);
}

function writeFile(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// The presets of a library file, in order: each name's bytes and whether its levels are whole.
function recordsOf(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.length < SIGNATURE.length || !bytes.subarray(0, SIGNATURE.length).equals(SIGNATURE)) {
    return [];
  }
  const records = [];
  for (let at = HEADER_SIZE; at + NAME_FIELD <= bytes.length; at += RECORD) {
    const field = bytes.subarray(at, at + NAME_FIELD - 1);
    const end = field.indexOf(0);
    records.push({ name: field.subarray(0, end < 0 ? field.length : end),
                   whole: at + RECORD <= bytes.length });
  }
  // Winamp names the preset of a file of its own "Entry1": the file's name is the user's.
  const stem = path.basename(file).replace(/\.[^.]*$/, "");
  if (records.length === 1 && records[0].name.equals(Buffer.from("Entry1")) && stem !== "") {
    records[0].name = Buffer.from(stem);
  }
  return records;
}

// What the program prints and leaves in the EQ file when run on each library in turn, in a
// folder of its own holding copies of the files under their own names.
// `as` names the two files otherwise than by their own names: { library, eq }, each a path
// inside the folder.
function runProgram(libraries, eqName, existing = null, as = null) {
  const folder = fs.mkdtempSync(path.join(work, "run-"));
  const eqPath = as ? as.eq : eqName;
  fs.mkdirSync(path.dirname(path.join(folder, eqPath)), { recursive: true });
  if (existing !== null) fs.writeFileSync(path.join(folder, eqPath), existing);
  const outputs = [];
  for (const file of libraries) {
    const libraryPath = as ? as.library : path.basename(file);
    fs.mkdirSync(path.dirname(path.join(folder, libraryPath)), { recursive: true });
    fs.copyFileSync(file, path.join(folder, libraryPath));
    let printed;
    try {
      printed = execFileSync("node", [program, libraryPath, eqPath],
                             { cwd: folder, maxBuffer: 1 << 30 });
    } catch (failed) {
      printed = failed.stdout;  // exit status 1 after an error message
    }
    outputs.push({ printed, records: recordsOf(file), paths: [libraryPath, eqPath] });
  }
  const eqFile = path.join(folder, eqPath);
  const eq = fs.existsSync(eqFile) ? fs.readFileSync(eqFile) : null;
  // The page offers the EQ file only when the program made it or added to it.
  return { output: Buffer.concat(outputs.map((run) => run.printed)), runs: outputs, eq,
           offered: eq !== null && (existing === null || !eq.equals(existing)) };
}

const BANNER_END = Buffer.from("Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ " +
                               "file.\n\n");
const ERROR_START = Buffer.from("ERROR: ");
const HEADING_START = Buffer.from('\nImporting preset "');
const HEADING_END = Buffer.from('" ...\n\n');
const TABLE_LINES = 1 + 11 + 2 + 17;  // title, 11 levels, empty line and title, 17 gains

// The presets of a run's report with their figures, read at the places where the report must
// hold them: the test knows every name, so no name can mislead it. Each whole preset gives
// { name, winamp: [label, dB, raw] x 11, quelmar: [label, dB] x 17 }. `endOnly`: where the
// report of the last preset ends instead.
function reportedPresets(run, endOnly = false) {
  const presets = [];
  let at = run.printed.indexOf(BANNER_END) + BANNER_END.length;
  for (const record of run.records) {
    if (run.printed.subarray(at, at + ERROR_START.length).equals(ERROR_START)) break;  // refused
    const heading = Buffer.concat([HEADING_START, record.name, HEADING_END]);
    assert.ok(run.printed.subarray(at, at + heading.length).equals(heading),
              `the report has no heading for ${record.name} at byte ${at}`);
    at += heading.length;
    if (!record.whole) continue;
    const lines = run.printed.subarray(at).toString("latin1").split("\n", TABLE_LINES);
    at += lines.join("\n").length + 1;
    const winamp = lines.slice(1, 12).map((line) => {
      const [, label, decibels, raw] = /^ {3}(.+): (-?\d+) dB \((\d+)\)$/.exec(line);
      return [label.trim(), Number(decibels), Number(raw)];
    });
    const quelmar = lines.slice(14).map((line) => {
      const [, label, decibels] = /^ {3}(.+): (-?\d+) dB$/.exec(line);
      return [label.trim(), Number(decibels)];
    });
    presets.push({ name: record.name, winamp, quelmar });
  }
  return endOnly ? at : presets;
}

// ---- the browser and a server of the site ----

let browser;
let server;
let origin;
const requests = [];

// Workers broken on purpose: under /broken-NAME/ the site is served with the worker's script
// changed as BROKEN_WORKERS[NAME] says ([the text, what it becomes]).
const BROKEN_WORKERS = {
  // The browser refuses the memory of one more instance of the program.
  instance: ["WebAssembly.instantiate(wasm, imports)",
             "Promise.reject(new Error('no memory for one more instance'))"],
  // The helper worker cannot make the Blob of a result.
  blob: ["await built(new Blob(parts, { type }))",
         "await (id === 0 ? built(new Blob(parts)) : Promise.reject(new Error('no room for the result')))"],
  // The helper that makes the Blobs fails as it starts.
  builder: ['function trelvoxBuilder() {\n  "use strict";\n',
            'function trelvoxBuilder() {\n  "use strict";\n  throw new Error("no helper today");\n'],
  // Every worker fails as it starts, the one made ahead too, before any job reaches it.
  start: ['function trelvoxWorker() {\n  "use strict";\n',
          'function trelvoxWorker() {\n  "use strict";\n  throw new Error("no worker today");\n'],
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
  if (broken && path.basename(file) === "worker.js") {
    const [text, replacement] = BROKEN_WORKERS[broken[1]];
    assert.ok(content.includes(text), `worker.js no longer has ${text}`);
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
});

async function openPage(url = `${origin}/index.html`) {
  return browser.open(url);
}

async function closePage(page) {
  assert.deepEqual(await page.evaluate(() => window.pageErrors), [],
                   "errors in the page's script");
  await page.close();
}

// Chooses libraries (and an existing EQ file) and waits until the page shows the result.
async function convert(page, libraries, existing = null) {
  if (existing !== null) await page.setFiles("#existing", existing);
  const old = await page.evaluate(() => document.querySelector("#status").textContent);
  await page.setFiles("#library", libraries);
  try {
    await waitFor(page, (before) => {
      const status = document.querySelector("#status").textContent;
      return status !== before && / converted from /.test(status);
    }, old);
  } catch (error) {
    const state = await page.evaluate(() => ({
      status: document.querySelector("#status").textContent,
      error: document.querySelector("#error").textContent,
      chosen: [...document.querySelector("#library").files].map((file) => file.name),
    }));
    throw new Error(`${error.message}, the page showing ${JSON.stringify(state)}`);
  }
}

async function downloaded(page) {
  return page.evaluate(async () => {
    const link = document.querySelector("a#download");
    if (link.hidden) return null;
    const response = await fetch(link.href);
    return { name: link.getAttribute("download"), href: link.getAttribute("href"),
             bytes: [...new Uint8Array(await response.arrayBuffer())] };
  });
}

// Every figure on the page (or those of `only`, by their places on the page) with its chart
// drawn: caption, title, words and both curves.
async function drawnFigures(page, only = null) {
  return page.evaluate(async (places) => {
    const all = [...document.querySelectorAll("figure.preset")];
    const figures = places === null ? all : places.map((place) => all[place]);
    for (const figure of figures) {
      if (figure.querySelector("polyline")) continue;
      figure.scrollIntoView();
      await new Promise((resolve) => {
        const drawn = () => (figure.querySelector("polyline") ? resolve()
                                                               : requestAnimationFrame(drawn));
        drawn();
      });
    }
    return figures.map((figure) => {
      const svg = figure.querySelector("svg.curve");
      const curve = (kind) => {
        const line = svg.querySelector(`polyline.${kind}`);
        return { points: line.getAttribute("points").trim().split(/\s+/).length,
                 decibels: line.dataset.decibels.split(" ").map(Number) };
      };
      const preamp = (kind) => Number(svg.querySelector(`line.${kind}.preamp`).dataset.decibels);
      return { caption: figure.querySelector("figcaption").textContent,
               title: svg.querySelector("title").textContent,
               words: svg.querySelector("desc").textContent,
               winamp: curve("winamp"), quelmar: curve("quelmar"),
               preamps: [preamp("winamp"), preamp("quelmar")] };
    });
  }, only);
}

function decode(bytes, codepage) {
  return new TextDecoder(codepage).decode(bytes);
}

// Every message the program can give, with the place of the path.
const MESSAGES = [
  'could not open file "%s"', '"%s" is not a valid Winamp2 equalizer file', 'could not read "%s"',
  'could not open/create "%s"', '"%s" is both the input and the output file',
  '"%s" is a Winamp2 equalizer file, not an EQ file',
  'could not read frequency bands. the file "%s" seems to be an invalid Winamp2 equalizer file',
  'could not write "%s"', 'could not write "%s", and a section cut short remains in it',
].map((text) => `ERROR: ${text}\n`);

// The messages of a run: what follows the report of its last preset, read as the program's own
// messages with the run's two paths, whatever those hold (a line feed, quotes, "ERROR: ").
function messagesOfRun(run) {
  const ends = reportedPresets(run, true);
  let rest = run.printed.subarray(ends).toString("latin1");
  const messages = [];
  while (rest.length > 0) {
    const message = MESSAGES.flatMap((text) => run.paths.map((file) => text.replace("%s", file)))
      .find((text) => rest.startsWith(text));
    assert.ok(message, `no message of the program at ${JSON.stringify(rest.slice(0, 80))}`);
    messages.push(Buffer.from(message.slice(0, -1), "latin1"));
    rest = rest.slice(message.length);
  }
  return messages;
}

// Checks the report on the page against what the program printed: all of it, or only the first
// and last `sample` blocks of each part, and the count of its lines.
async function expectReport(page, printed, codepage = "windows-1252", sample = Infinity) {
  const shown = await shownReport(page, sample);
  const text = decode(printed, codepage);
  const lines = text.split("\n").map((line) => `${line}\n`);
  if (text.endsWith("\n")) lines.pop();
  assert.equal(shown.lines, lines.length, "lines of the report");
  if (sample === Infinity) {
    assert.equal(shown.blocks.map((block) => block.text).join(""), text);
    return;
  }
  for (const block of shown.blocks) {
    assert.equal(block.text, lines.slice(block.line, block.line + block.lines).join(""),
                 `the block of the report from line ${block.line}`);
  }
}

// Checks the whole result of a conversion against the command-line program's.
async function expectResult(page, expected, eqName, codepage = "windows-1252") {
  const shown = await page.evaluate(() => ({
    errors: document.querySelector("#error").textContent,
  }));
  await expectReport(page, expected.output, codepage);
  assert.equal(shown.errors, expected.runs.flatMap((run) => messagesOfRun(run))
    .map((message) => decode(message, codepage)).join("\n"));
  const download = await downloaded(page);
  if (!expected.offered) {
    assert.equal(download, null, "no new or changed EQ file, no download");
  } else {
    assert.equal(download.name, eqName);
    assert.match(download.href, /^blob:/);
    assert.deepEqual(Buffer.from(download.bytes), expected.eq);
  }
  const presets = expected.runs.flatMap((run) => reportedPresets(run));
  const drawn = await drawnFigures(page);
  assert.equal(drawn.length, presets.length, "one figure per preset");
  drawn.forEach((figure, k) => {
    const preset = presets[k];
    const name = decode(preset.name, codepage);
    assert.equal(figure.title, name, `title of figure ${k + 1}`);
    assert.equal(figure.caption, `${k + 1}. ${name}`);
    assert.equal(figure.winamp.points, 10);
    assert.equal(figure.quelmar.points, 16);
    assert.deepEqual(figure.winamp.decibels, preset.winamp.slice(0, 10).map((entry) => entry[1]));
    assert.deepEqual(figure.quelmar.decibels, preset.quelmar.slice(0, 16).map((entry) => entry[1]));
    assert.deepEqual(figure.preamps, [preset.winamp[10][1], preset.quelmar[16][1]]);
    const winamp = preset.winamp.map(([label, db, raw]) => `${label} ${db} dB (level ${raw})`);
    const quelmar = preset.quelmar.map(([label, db]) => `${label} ${db} dB`);
    assert.equal(figure.words, `Winamp2: ${winamp.join(", ")}. Quelmar: ${quelmar.join(", ")}.`);
  });
  return drawn;
}

async function convertAndCompare(libraries, eqName, { existing = null, codepage } = {}) {
  const page = await openPage();
  await convert(page, libraries, existing === null ? null : writeFile(eqName, existing));
  const expected = runProgram([libraries].flat(), eqName, existing);
  await expectResult(page, expected, eqName, codepage);
  return { page, expected };
}

function levels(seed) {
  return Array.from({ length: 11 }, (_, entry) => (seed * 7 + entry * 5) % 64);
}

// ---- the cases ----

test("the example library, as the program converts it", async () => {
  const page = await openPage();
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot(screenshot);
  await closePage(page);
});

test("names with bytes 0x80 to 0xFF, shown in two code pages", async () => {
  // Windows-1251 reads these bytes as Cyrillic, Windows-1252 as Western letters.
  const names = [Buffer.from([0xc4, 0xe5, 0xf2, 0xf1, 0xea, 0xe8, 0xe9]),
                 Buffer.from([0xd0, 0xee, 0xea, 0x20, 0xbb, 0xe0, 0xab])];
  const file = writeFile("names.eqf", library(names.map((name, k) => [name, levels(k)])));
  const { page, expected } = await convertAndCompare(file, "names.eq");
  const bytes = (await downloaded(page)).bytes;
  await page.evaluate(() => {
    const select = document.querySelector("#codepage");
    select.value = "windows-1251";
    select.dispatchEvent(new Event("change"));
  });
  await expectResult(page, expected, "names.eq", "windows-1251");
  assert.match((await shownReport(page)).blocks.map((block) => block.text).join(""),
               /Importing preset "Детский"/);
  assert.deepEqual((await downloaded(page)).bytes, bytes, "the code page changes no byte");
  await closePage(page);
});

test("names that imitate the report's own lines", async () => {
  // Each name looks like a part of the report: the end of a heading and a table, a table's
  // title or line, a message, a heading, lone line ends, quotes, and a name of 256 bytes whose
  // heading never seems to end. Every preset still gets one figure under its own name.
  const names = [
    'X" ...\n\n  Winamp2 equalizer:\n   60 Hz: 12 dB (0)',
    "\n  Quelmar conversion:\n   50 Hz: 10 dB",
    "   1.2 kHz: -3 dB\n   Preamp: 9 dB (9)",
    '\nERROR: could not write "presets.eq"\n',
    'Y" ...\n\nImporting preset "Fake" ...\n\n',
    "lone\rCR and lone\nLF",
    '"quoted" and "" and " ...',
    '" ...\n\n'.repeat(36) + "end",
  ];
  const presets = names.map((name, k) => [Buffer.from(name, "latin1").subarray(0, 256),
                                          levels(k + 3)]);
  const file = writeFile("imitations.eqf", library(presets));
  const { page } = await convertAndCompare(file, "imitations.eq");
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent), "",
               "a name passed for a message");
  await closePage(page);
});

test("the code page changed while figures are still being added", async () => {
  const count = 3000;
  const presets = Array.from({ length: count }, (_, k) =>
    [Buffer.concat([Buffer.from([0xc4, 0xe5, 0xf2, 0xf1, 0xea, 0xe8, 0xe9, 0x20]),
                    Buffer.from(String(k))]), levels(k)]);
  const file = writeFile("many-names.eqf", library(presets));
  const page = await openPage();
  // The change comes as soon as the first figures are on the page, before the rest are added.
  await page.evaluate(() => {
    new MutationObserver((changes, observer) => {
      observer.disconnect();
      window.figuresAtChange = document.querySelectorAll("figure.preset").length;
      const select = document.querySelector("#codepage");
      select.value = "windows-1251";
      select.dispatchEvent(new Event("change"));
    }).observe(document.querySelector("#figures"), { childList: true });
  });
  await convert(page, file);
  const { atChange, names } = await page.evaluate(() => ({
    atChange: window.figuresAtChange,
    names: [...document.querySelectorAll("figure.preset")].map((figure) =>
      [figure.querySelector("figcaption").textContent, figure.querySelector("title").textContent]),
  }));
  assert.ok(atChange > 0 && atChange < count, `the change came with ${atChange} figures shown`);
  assert.equal(names.length, count);
  names.forEach(([caption, title], k) => {
    assert.equal(title, `Детский ${k}`, `title of figure ${k + 1}`);
    assert.equal(caption, `${k + 1}. Детский ${k}`);
  });
  await closePage(page);
});

test("a library whose last preset is cut short, and one of only a header", async () => {
  const cut = writeFile("cut.eqf", library([["Whole", levels(1)], ["Also whole", levels(2)]],
                                           Buffer.concat([Buffer.from("Cut"),
                                                          Buffer.alloc(NAME_FIELD - 3 + 5)])));
  const { page } = await convertAndCompare(cut, "cut.eq");
  assert.match(await page.evaluate(() => document.querySelector("#error").textContent),
               /^ERROR: could not read frequency bands\./);
  await closePage(page);
  const header = writeFile("header.eqf", library([]));
  const headerOnly = await convertAndCompare(header, "header.eq");
  assert.equal(await headerOnly.page.evaluate(() => document.querySelector("#status").textContent),
               "0 presets converted from 1 library.");
  await closePage(headerOnly.page);
  const tail = writeFile("tail.eqf", library([["Before the tail", levels(4)]], Buffer.from("T".repeat(256))));
  const stray = await convertAndCompare(tail, "tail.eq");
  await closePage(stray.page);
});

test("a preset Winamp saved to a file of its own takes the file's name", async () => {
  // Winamp writes "Entry1" into every preset it saves alone; the user's name is the file's.
  const file = writeFile("Rock.eqf", library([["Entry1", levels(5)]]));
  const { page, expected } = await convertAndCompare(file, "Rock.eq");
  assert.match(expected.eq.toString("latin1"), /^\[Rock\]\r\n/);
  assert.deepEqual(await page.evaluate(() =>
    [...document.querySelectorAll("figure.preset figcaption")].map((caption) => caption.textContent)),
    ["1. Rock"]);
  await closePage(page);
});

test("a file that is not a library", async () => {
  const file = writeFile("notes.txt", "Some notes, not presets.\n");
  const { page } = await convertAndCompare(file, "notes.eq");
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent),
               'ERROR: "notes.txt" is not a valid Winamp2 equalizer file');
  assert.ok(await page.evaluate(() => document.querySelector("#error").offsetHeight > 0));
  await closePage(page);
});

test("an existing EQ file to append to", async () => {
  const existing = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const { page, expected } = await convertAndCompare(example, "Quelmar.eq", { existing });
  assert.deepEqual(expected.eq.subarray(0, existing.length), existing);
  await closePage(page);
});

test("several libraries, converted in name order into one EQ file", async () => {
  const first = writeFile("a-first.eqf", library([["First", Array(11).fill(10)]]));
  const second = writeFile("b-second.eqf", library([["Second", Array(11).fill(50)]]));
  const page = await openPage();
  await convert(page, [second, first]);
  await expectResult(page, runProgram([first, second], "a-first.eq"), "a-first.eq");
  await closePage(page);
});

test("a library and an EQ file of the same name are two files", async () => {
  // From two folders, both named presets.eqf: the page names them by the folders it puts them
  // in, and converts as the program does with the two files so named.
  const file = writeFile("presets.eqf", fs.readFileSync(example));
  const existing = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const elsewhere = path.join(fs.mkdtempSync(path.join(work, "elsewhere-")), "presets.eqf");
  fs.writeFileSync(elsewhere, existing);
  const page = await openPage();
  await convert(page, file, elsewhere);
  const expected = runProgram([file], "presets.eqf", existing,
                              { library: "library/presets.eqf", eq: "EQ file/presets.eqf" });
  assert.deepEqual(expected.eq.subarray(0, existing.length), existing);
  await expectResult(page, expected, "presets.eqf");
  await closePage(page);
});

test("libraries are converted in the order of their names, letter case aside", async () => {
  const banana = writeFile("Banana.eqf", library([["Banana", Array(11).fill(10)]]));
  const apple = writeFile("apple.eqf", library([["apple", Array(11).fill(50)]]));
  const cherry = writeFile("CHERRY.eqf", library([["CHERRY", Array(11).fill(30)]]));
  const page = await openPage();
  await convert(page, [cherry, banana, apple]);
  await expectResult(page, runProgram([apple, banana, cherry], "apple.eq"), "apple.eq");
  await closePage(page);
});

test("a file of 3 GiB that is no library is refused at once", async () => {
  const film = path.join(work, "film.mkv");
  const handle = fs.openSync(film, "w");
  fs.ftruncateSync(handle, 3 * 2 ** 30);  // sparse: it takes no room on the disk
  fs.closeSync(handle);
  const page = await openPage();
  const start = Date.now();
  await convert(page, film);
  assert.ok(Date.now() - start < 60000, `refused after ${Date.now() - start} ms`);
  let printed;
  try {
    printed = execFileSync("node", [program, "film.mkv", "film.eq"], { cwd: work });
  } catch (failed) {
    printed = failed.stdout;
  }
  await expectReport(page, printed);
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent),
               'ERROR: "film.mkv" is not a valid Winamp2 equalizer file');
  assert.equal(await downloaded(page), null);
  fs.rmSync(film);
  await closePage(page);
});

test("a file that cannot be read any more is said so, never waited for", async () => {
  // An EQ file removed from the disk after it was chosen...
  const gone = writeFile("gone.eq", "[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const page = await openPage();
  await page.setFiles("#existing", gone);
  fs.rmSync(gone);
  await page.setFiles("#library", example);
  await waitFor(page, () => /Nothing was converted/.test(document.querySelector("#status").textContent));
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent),
               'ERROR: could not read "gone.eq"');
  assert.equal(await downloaded(page), null);
  await closePage(page);
  // ...and a library removed while the one before it converts.
  const first = writeFile("a-first.eqf", library(Array.from({ length: 100000 },
                                                            (_, k) => [`First ${k}`, levels(k)])));
  const removed = writeFile("b-removed.eqf", library([["Removed", levels(1)]]));
  const second = await openPage();
  const old = await second.evaluate(() => document.querySelector("#status").textContent);
  await second.setFiles("#library", [first, removed]);
  fs.rmSync(removed);
  await waitFor(second, (before) => {
    const status = document.querySelector("#status").textContent;
    return status !== before && / converted from /.test(status);
  }, old);
  assert.equal(await second.evaluate(() => document.querySelector("#error").textContent),
               'ERROR: could not read "b-removed.eqf"');
  assert.equal(await second.evaluate(() => document.querySelector("#figures").dataset.count),
               "100000");
  await closePage(second);
});

test("a worker that fails says so on the page, and nothing waits for it", async () => {
  const table = [
    ["instance", "no memory for one more instance"],
    ["blob", "no room for the result"],
    ["builder", "no helper today"],
    ["start", "no worker today"],
  ];
  for (const [name, reason] of table) {
    const page = await openPage(`${origin}/broken-${name}/index.html`);
    await page.setFiles("#library", example);
    await waitFor(page, () => /failed/.test(document.querySelector("#status").textContent), null,
                  30).catch(async (error) => {
      const status = await page.evaluate(() => document.querySelector("#status").textContent);
      throw new Error(`${name}: ${error.message}, the page showing "${status}"`);
    });
    assert.equal(await page.evaluate(() => document.querySelector("#status").textContent),
                 "The conversion failed.", name);
    assert.match(await page.evaluate(() => document.querySelector("#error").textContent),
                 new RegExp(`^ERROR: .*${reason}`), name);
    assert.equal(await downloaded(page), null, name);
    await page.close();  // its script reported the planted error; that is the point
  }
});

test("a new choice ends the conversion under way and clears the page at once", async () => {
  const large = writeFile("large-first.eqf", library(Array.from(
    { length: 200000 }, (_, k) => [`Large ${k}`, levels(k)])));
  const page = await openPage();
  await convert(page, example);
  await page.setFiles("#library", large);
  const cleared = await page.evaluate(() => ({
    download: document.querySelector("a#download").hidden,
    report: document.querySelector("#report").textContent,
    errors: document.querySelector("#error").textContent,
    figures: document.querySelectorAll("figure.preset").length,
    status: document.querySelector("#status").textContent,
  }));
  assert.deepEqual(cleared, { download: true, report: "", errors: "", figures: 0,
                              status: "Converting large-first.eqf (1 of 1)..." });
  // Chosen again while the large library converts: only the example's results ever show.
  await page.evaluate(() => {
    window.foreign = [];
    new MutationObserver(() => {
      for (const caption of document.querySelectorAll("figcaption")) {
        if (caption.textContent.includes("Large")) window.foreign.push(caption.textContent);
      }
    }).observe(document.querySelector("#figures"), { childList: true, subtree: true });
  });
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  await new Promise((resolve) => setTimeout(resolve, 2000));  // what the ended one would show
  assert.deepEqual(await page.evaluate(() => window.foreign), []);
  assert.match(await page.evaluate(() => document.querySelector("#status").textContent),
               /^5 presets converted/);
  await closePage(page);
});

test("a line feed in a file name changes no message", async () => {
  // WebKit's driver splits chosen paths at line feeds, so the file comes by a drop, made in the
  // page with the bytes of one on the disk.
  const name = "not a\nlibrary.txt";
  const file = writeFile(name, "Some notes, not presets.\n");
  const page = await openPage();
  await page.evaluate((fileName, bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], fileName));
    document.querySelector("#drop-zone").dispatchEvent(
      new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, name, [...fs.readFileSync(file)]);
  await waitFor(page, () => / converted from /.test(document.querySelector("#status").textContent));
  const expected = runProgram([file], "not a\nlibrary.eq");
  await expectResult(page, expected, "not a\nlibrary.eq");
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent),
               `ERROR: "${name}" is not a valid Winamp2 equalizer file`);
  await closePage(page);
});

test("beyond 10,000 presets the figures come a page at a time, and the report a part", async () => {
  const count = 14000;
  const presets = Array.from({ length: count }, (_, k) => [`Many ${k}`, levels(k)]);
  const file = writeFile("many.eqf", library(presets));
  const page = await openPage();
  await convert(page, file);
  const expected = runProgram([file], "many.eq");
  const reported = expected.runs.flatMap((run) => reportedPresets(run));
  assert.ok(expected.output.length > 8 << 20, "the report comes in more than one part");
  await expectReport(page, expected.output, "windows-1252", 3);
  assert.deepEqual(Buffer.from((await downloaded(page)).bytes), expected.eq);
  // Page 1, then page 14 through the page number, then back through Previous.
  for (const [page_number, how] of [[1, null], [14, "field"], [13, "Previous"]]) {
    if (how === "field") {
      await page.evaluate((number) => {
        const field = document.querySelector("#figure-pages input");
        field.value = number;
        field.dispatchEvent(new Event("change"));
      }, page_number);
    } else if (how) {
      await page.evaluate((text) => [...document.querySelectorAll("#figure-pages button")]
        .find((button) => button.textContent === text).click(), how);
    }
    await waitFor(page, (number) => document.querySelector("figcaption")?.textContent
      .startsWith(`${(number - 1) * 1000 + 1}. `) && !document.querySelector("#figures")
      .hasAttribute("aria-busy"), page_number);
    assert.equal(await page.evaluate(() => document.querySelectorAll("figure.preset").length),
                 1000);
    const drawn = await drawnFigures(page, [0, 999]);
    for (const [at, k] of [[0, 0], [1, 999]]) {
      const number = (page_number - 1) * 1000 + k;
      assert.equal(drawn[at].caption, `${number + 1}. Many ${number}`);
      assert.deepEqual(drawn[at].quelmar.decibels,
                       reported[number].quelmar.slice(0, 16).map((entry) => entry[1]));
    }
  }
  await closePage(page);
});

test("the page's policy stops any request it did not make itself", async () => {
  requests.length = 0;
  const page = await openPage();
  await convert(page, example);
  const violations = await page.evaluate(async (target) => {
    const seen = [];
    document.addEventListener("securitypolicyviolation",
                              (event) => seen.push(event.violatedDirective.split(" ")[0]));
    await fetch(`${target}/by-fetch`).catch(() => {});
    const image = new Image();
    image.src = `${target}/by-image.png`;
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return seen.sort();
  }, origin);
  assert.deepEqual(violations, ["connect-src", "img-src"]);
  assert.deepEqual(requests.filter((url) => url.startsWith("/by-")), []);
  await closePage(page);
});

test("no figure when nothing was appended: an EQ file that is itself a library", async () => {
  const other = library([["Other", levels(1)]]);
  const page = await openPage();
  await convert(page, example, writeFile("other.eq", other));
  await expectResult(page, runProgram([example], "other.eq", other), "other.eq");
  assert.equal(await page.evaluate(() => document.querySelectorAll("figure.preset").length), 0);
  assert.equal(await page.evaluate(() => document.querySelector("#status").textContent),
               "0 presets converted from 1 library.");
  await closePage(page);
});

test("every code page decodes the names as its label says", async () => {
  // Per option: name bytes, and the text only that code page makes of them.
  const table = [
    ["windows-1252", [0x80, 0x8a, 0xd0, 0xe9], "€ŠÐé"],
    ["windows-1250", [0x8a, 0x9c, 0xb9, 0xe8], "Šśąč"],  // not ISO-8859-2: 8A and 9C
    ["windows-1251", [0xc4, 0xe5, 0xf2, 0xe8], "Дети"],
    ["windows-1253", [0xc1, 0xe8, 0xde, 0xed, 0xe1], "Αθήνα"],
    ["windows-1254", [0xd0, 0xdd, 0xde, 0xfd], "ĞİŞı"],
    ["windows-1257", [0xc0, 0xd0, 0xe0, 0xf0], "ĄŠąš"],
    ["shift_jis", [0x93, 0xfa, 0x96, 0x7b], "日本"],
    ["gbk", [0xd6, 0xd0, 0xce, 0xc4], "中文"],
    ["big5", [0xc1, 0x63, 0xc5, 0xe9], "繁體"],
    ["euc-kr", [0xc7, 0xd1, 0xb1, 0xdb], "한글"],
    ["utf-8", [0xe2, 0x82, 0xac, 0xc3, 0xa9], "€é"],
  ];
  const page = await openPage();
  const options = await page.evaluate(() =>
    [...document.querySelectorAll("#codepage option")].map((option) => option.value));
  assert.deepEqual(options, table.map(([codepage]) => codepage), "a row for every option");
  for (const [codepage, bytes] of table) {  // the table itself: no other option gives the text
    for (const [other, , text] of table) {
      if (other !== codepage) assert.notEqual(decode(Buffer.from(bytes), other), text);
    }
  }
  const file = writeFile("code-pages.eqf", library(table.map(([, bytes], k) => [Buffer.from(bytes),
                                                                                levels(k)])));
  await convert(page, file);
  for (const [k, [codepage, , text]] of table.entries()) {
    await page.evaluate((value) => {
      const select = document.querySelector("#codepage");
      select.value = value;
      select.dispatchEvent(new Event("change"));
    }, codepage);
    assert.equal(await page.evaluate((number) =>
      document.querySelectorAll("figcaption")[number].textContent, k), `${k + 1}. ${text}`,
                 codepage);
  }
  await closePage(page);
});

// ---- choosing what goes into the EQ file ----

// A library of the header and the whole records `numbers` (from 1) of `file`, byte for byte,
// under the same name in a folder of its own: what the page must hand the program.
function chosenLibrary(file, numbers) {
  const bytes = fs.readFileSync(file);
  const records = numbers.map((number) => {
    const at = HEADER_SIZE + (number - 1) * RECORD;
    return bytes.subarray(at, at + RECORD);
  });
  const folder = fs.mkdtempSync(path.join(work, "chosen-"));
  const chosen = path.join(folder, path.basename(file));
  fs.writeFileSync(chosen, Buffer.concat([bytes.subarray(0, HEADER_SIZE), ...records]));
  return chosen;
}

// Sets the check boxes of the presets `numbers` (from 1) to `checked`, as a click would, and
// waits for the download and the report of the new choice (or for none).
async function check(page, numbers, checked) {
  await page.evaluate((which, value) => {
    for (const number of which) {
      const box = document.querySelector(`#preset-${number}`);
      if (box.checked !== value) box.click();
    }
  }, numbers, checked);
  await settled(page);
}

async function settled(page) {
  await waitFor(page, () => !document.querySelector("#report").hasAttribute("aria-busy") &&
                            (!document.querySelector("a#download").hidden ||
                             document.querySelector("#chosen").textContent.startsWith("0 of")));
}

async function chosenState(page) {
  return page.evaluate(() => ({
    line: document.querySelector("#chosen").textContent,
    checked: [...document.querySelectorAll("figure.preset input")].map((box) => box.checked),
    leftOut: [...document.querySelectorAll("figure.preset")].map(
      (figure) => figure.classList.contains("left-out")),
    notes: [...document.querySelectorAll("figure.preset")].map(
      (figure) => figure.querySelector(".note")?.textContent ?? ""),
  }));
}

// What the page shows and offers after a choice: the program's run on the chosen records, while
// the figures of every preset stay.
async function expectChoice(page, expected, eqName) {
  await expectReport(page, expected.output);
  assert.equal(await page.evaluate(() => document.querySelector("#error").textContent),
               expected.runs.flatMap((run) => messagesOfRun(run))
                 .map((message) => decode(message, "windows-1252")).join("\n"));
  const download = await downloaded(page);
  if (!expected.offered) {
    assert.equal(download, null);
  } else {
    assert.equal(download.name, eqName);
    assert.deepEqual(Buffer.from(download.bytes), expected.eq);
  }
}

test("unchecked presets stay on the page and out of the EQ file", async () => {
  const page = await openPage();
  await convert(page, example);
  assert.deepEqual(await chosenState(page), {
    line: "5 of them will be added.", checked: Array(5).fill(true), leftOut: Array(5).fill(false),
    notes: Array(5).fill(""),
  });
  await check(page, [2, 4], false);
  await expectChoice(page, runProgram([chosenLibrary(example, [1, 3, 5])], "presets.eq"),
                     "presets.eq");
  const state = await chosenState(page);
  assert.equal(state.line, "3 of them will be added.");
  assert.deepEqual(state.checked, [true, false, true, false, true]);
  assert.deepEqual(state.leftOut, [false, true, false, true, false]);
  assert.equal((await drawnFigures(page)).length, 5, "every figure stays");
  // Everything checked again: the program's run on the whole library, as at first.
  await check(page, [2, 4], true);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  await closePage(page);
});

test("a cut-short preset and stray bytes are left out with the unchecked ones, and said so", async () => {
  for (const [name, tail] of [["cut.eqf", Buffer.concat([Buffer.from("Cut"), Buffer.alloc(NAME_FIELD - 3 + 5)])],
                              ["stray.eqf", Buffer.from("T".repeat(200))]]) {
    const file = writeFile(name, library([["One", levels(1)], ["Two", levels(2)], ["Three", levels(3)]],
                                         tail));
    const page = await openPage();
    await convert(page, file);
    await check(page, [1], false);
    await expectChoice(page, runProgram([chosenLibrary(file, [2, 3])], name.replace(".eqf", ".eq")),
                       name.replace(".eqf", ".eq"));
    assert.equal((await chosenState(page)).line, `2 of them will be added. The end of ${name} ` +
                                                 "that makes no whole preset is left out.");
    await closePage(page);
  }
});

test("Add none leaves nothing to download and the EQ file as it was", async () => {
  const existing = Buffer.from("[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const page = await openPage();
  await convert(page, example, writeFile("mine.eq", existing));
  await page.evaluate(() => document.querySelector("#add-none").click());
  await settled(page);
  const state = await chosenState(page);
  assert.equal(state.line, "0 of them will be added.");
  assert.deepEqual(state.checked, Array(5).fill(false));
  assert.equal(await downloaded(page), null);
  assert.equal((await shownReport(page)).lines, 0, "no run, no report");
  await page.evaluate(() => document.querySelector("#add-all").click());
  await settled(page);
  await expectResult(page, runProgram([example], "mine.eq", existing), "mine.eq");
  await closePage(page);
});

test("names already in the EQ file, letter case and blanks aside, can be left out", async () => {
  const existing = Buffer.from("\xEF\xBB\xBF[  bass BOOST\t]\r\nBand1=3\r\n[Mine]\r\n[LOUDNESS]", "latin1");
  const page = await openPage();
  await convert(page, example, writeFile("presets.eq", existing));
  await waitFor(page, () => !document.querySelector("#leave-out").hidden);
  assert.equal(await page.evaluate(() => document.querySelector("#leave-out").textContent),
               "Leave out the 2 presets already in presets.eq");
  const before = await chosenState(page);
  assert.deepEqual(before.notes, ["", "already in presets.eq", "", "", "already in presets.eq"]);
  assert.deepEqual(before.checked, Array(5).fill(true), "everything checked at first");
  assert.deepEqual(await page.evaluate(() => document.querySelector("#preset-2")
    .getAttribute("aria-describedby")), "note-2");
  await page.evaluate(() => document.querySelector("#leave-out").click());
  await settled(page);
  assert.deepEqual((await chosenState(page)).checked, [true, false, true, true, false]);
  await expectChoice(page, runProgram([chosenLibrary(example, [1, 3, 4])], "presets.eq", existing),
                     "presets.eq");
  await closePage(page);
});

test("a name that an earlier preset of the conversion has is noted", async () => {
  const first = writeFile("a-first.eqf", library([["Rock", levels(1)], ["Pop", levels(2)]]));
  const second = writeFile("b-second.eqf", library([["Jazz", levels(3)], [" rock ", levels(4)]]));
  const page = await openPage();
  await convert(page, [second, first]);
  await waitFor(page, () => document.querySelector("#note-4") !== null);
  assert.deepEqual((await chosenState(page)).notes, ["", "", "", "also preset 1"]);
  await check(page, [4], false);
  await expectChoice(page, runProgram([first, chosenLibrary(second, [1])], "a-first.eq"),
                     "a-first.eq");
  await closePage(page);
});

test("a change of code page after unchecking compares the names again", async () => {
  // Byte A8 is Ё in Windows-1251 and B8 its small letter; in Windows-1252 they are two accents.
  const file = writeFile("yo.eqf", library([[Buffer.from([0xb8, 0x6c, 0x6b, 0x61]), levels(1)],
                                            ["Other", levels(2)]]));
  const existing = Buffer.from([...Buffer.from("["), 0xa8, 0x4c, 0x4b, 0x41, ...Buffer.from("]\r\n")]);
  const page = await openPage();
  await convert(page, file, writeFile("yo.eq", existing));
  await check(page, [2], false);
  await page.evaluate(() => {
    const select = document.querySelector("#codepage");
    select.value = "windows-1251";
    select.dispatchEvent(new Event("change"));
  });
  await waitFor(page, () => !document.querySelector("#leave-out").hidden);
  const state = await chosenState(page);
  assert.deepEqual(state.notes, ["already in yo.eq", ""]);
  assert.deepEqual(state.checked, [true, false], "the choice stays");
  await page.evaluate(() => {
    const select = document.querySelector("#codepage");
    select.value = "windows-1252";
    select.dispatchEvent(new Event("change"));
  });
  await waitFor(page, () => document.querySelector("#leave-out").hidden);
  assert.deepEqual((await chosenState(page)).notes, ["", ""]);
  await expectChoice(page, runProgram([chosenLibrary(file, [1])], "yo.eq", existing), "yo.eq");
  await closePage(page);
});

test("10,000 presets, against the clock", async () => {
  const presets = Array.from({ length: 10000 }, (_, k) => [`Preset ${k}`, levels(k)]);
  const file = writeFile("large.eqf", library(presets));
  const page = await openPage();
  const times = await measureLargeConversion(page, file, presets.length);
  console.log(`${engine.name}, 10,000 presets: download ready in ${times.ready} ms (goal 500), ` +
              `every figure in the page in ${times.figures} ms (goal 1000), longest stall ` +
              `${times.longestTask} ms (goal under 50)`);
  // A shared machine makes times noisy: this fails only far beyond the goals; the benchmark
  // (bench/web.js) judges them.
  assert.ok(times.ready <= 8 * 500, `ready after ${times.ready} ms`);
  assert.ok(times.figures <= 8 * 1000, `figures after ${times.figures} ms`);
  assert.ok(times.longestTask < 10 * 50, `the page did not answer for ${times.longestTask} ms`);
  const choice = await timeChoice(page, 5000);
  console.log(`${engine.name}, 10,000 presets: a check box reaches the download in ${choice} ms ` +
              "(goal 200)");
  assert.ok(choice <= 10 * 200, `a check box reached the download after ${choice} ms`);
  assert.deepEqual(Buffer.from((await downloaded(page)).bytes), runProgram(
    [chosenLibrary(file, presets.map((_, k) => k + 1).filter((number) => number !== 5000))],
    "large.eq").eq);
  await check(page, [5000], true);
  const expected = runProgram([file], "large.eq");
  assert.deepEqual(Buffer.from((await downloaded(page)).bytes), expected.eq);
  await expectReport(page, expected.output, "windows-1252", 3);
  await closePage(page);
});

test("the page opened from disk", async () => {
  const page = await openPage(`file://${site}/index.html`);
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  assert.deepEqual(await fetchedResources(page, `file://${site}/`), []);
  await closePage(page);
});

test("no request beyond the site's own files", async () => {
  requests.length = 0;
  const page = await openPage();
  await convert(page, example);
  await drawnFigures(page);
  assert.deepEqual(await fetchedResources(page, `${origin}/`), []);
  assert.deepEqual([...new Set(requests)].sort(),
                   ["/bridge.js", "/chart.js", "/index.html", "/page.js", "/style.css",
                    "/trelvox.js", "/worker.js"]);
  await closePage(page);
});

test("TRELVOX.html from the Windows zip converts the example like the site", async (t) => {
  if (!windowsZip || !fs.existsSync(windowsZip)) {
    // CI builds the zip before these tests; elsewhere it may be missing.
    assert.ok(!process.env.CI, `the Windows zip is missing: ${windowsZip}`);
    t.skip("no Windows zip: build it with cmake --workflow --preset windows-package");
    return;
  }
  const unpacked = fs.mkdtempSync(path.join(work, "zip-"));
  execFileSync("python3", ["-c", "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
                           windowsZip, unpacked]);
  const [page_file] = fs.readdirSync(unpacked, { recursive: true })
    .filter((name) => path.basename(name) === "TRELVOX.html");
  assert.ok(page_file, "TRELVOX.html is in the zip");
  const page = await openPage(`file://${path.join(unpacked, page_file)}`);
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  assert.deepEqual(await fetchedResources(page, "file:///nothing/"), [], "requests from one file");
  await closePage(page);
});

test("accessible: no WCAG 2.2 A or AA violation after a conversion", async () => {
  const page = await openPage();
  await convert(page, example);
  await drawnFigures(page);
  // The page's policy allows no script but its own: axe-core comes the way the tool runs scripts.
  await page.run(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"] },
    });
    return results.violations.map((violation) =>
      `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
  assert.deepEqual(violations, []);
  await closePage(page);
});

test("the keyboard reaches every control in order, and Space checks a box", async () => {
  const page = await openPage();
  await convert(page, example);
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const reached = [];
  for (let k = 0; k < 12; ++k) {
    await page.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(reached, ["library", "existing", "codepage", "download", "add-all", "add-none",
                             "preset-1", "preset-2", "preset-3", "preset-4", "preset-5",
                             "report"]);
  await page.evaluate(() => document.querySelector("#preset-3").focus());
  await page.press("Space");
  await settled(page);
  assert.deepEqual((await chosenState(page)).checked, [true, true, false, true, true]);
  await expectChoice(page, runProgram([chosenLibrary(example, [1, 2, 4, 5])], "presets.eq"),
                     "presets.eq");
  await closePage(page);
});

test("the drop zone stays lit while the pointer crosses its children", async () => {
  const page = await openPage();
  const lit = await page.evaluate(() => {
    const zone = document.querySelector("#drop-zone");
    const label = zone.querySelector("label");
    const states = [];
    const send = (target, kind) => {
      target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true }));
      states.push(zone.classList.contains("over"));
    };
    // A move from one element to the next enters the next first, then leaves the one before.
    send(zone, "dragenter");   // into the zone
    send(label, "dragenter");  // on into its label (the event bubbles up to the zone)
    send(zone, "dragleave");
    send(zone, "dragenter");   // back out of the label into the zone
    send(label, "dragleave");
    send(zone, "dragleave");   // out of the zone
    return states;
  });
  assert.deepEqual(lit, [true, true, true, true, true, false]);
  await closePage(page);
});
