// SPDX-License-Identifier: MIT
// Tests of the browser edition in Debian's Chromium, driven by Playwright. Everything the page
// shows and offers is compared with what the command-line program (the same WebAssembly build,
// under Node) prints and writes for the same files.
//
// Usage: node page_test.js SITE_DIR PROGRAM_JS SCREENSHOT_PNG
//   (with playwright-core where Node finds it, for example through NODE_PATH)
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { chromium } = require("playwright-core");

const [site, program, screenshot] = process.argv.slice(2).map((arg) => path.resolve(arg));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "trelvox-page-"));
const example = path.join(__dirname, "..", "..", "examples", "presets.eqf");

// ---- libraries and the command-line program ----

const SIGNATURE = Buffer.from("Winamp EQ library file v1.1");
const NAME_FIELD = 257;

// A library of presets given as [name bytes, 11 level bytes].
function library(presets) {
  const records = presets.map(([name, levels]) => {
    const field = Buffer.alloc(NAME_FIELD);
    Buffer.from(name).copy(field);
    return Buffer.concat([field, Buffer.from(levels)]);
  });
  return Buffer.concat([SIGNATURE, Buffer.alloc(4), ...records]);
}

function writeFile(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What the program prints and leaves in the EQ file when run on each library in turn, in a
// folder of its own holding copies of the files under their own names.
function runProgram(libraries, eqName, existing = null) {
  const folder = fs.mkdtempSync(path.join(work, "run-"));
  if (existing !== null) fs.writeFileSync(path.join(folder, eqName), existing);
  let output = Buffer.alloc(0);
  for (const file of libraries) {
    fs.copyFileSync(file, path.join(folder, path.basename(file)));
    let printed;
    try {
      printed = execFileSync("node", [program, path.basename(file), eqName],
                             { cwd: folder, maxBuffer: 1 << 30 });
    } catch (failed) {
      printed = failed.stdout;  // exit status 1 after an error message
    }
    output = Buffer.concat([output, printed]);
  }
  const eqFile = path.join(folder, eqName);
  return { output, eq: fs.existsSync(eqFile) ? fs.readFileSync(eqFile) : null };
}

// The presets of a report, read plainly: each name's bytes and both tables' figures.
function reportedPresets(output) {
  const text = output.toString("latin1");
  const presets = [];
  const heading = /\nImporting preset "([^]*?)" \.\.\.\n\n {2}Winamp2 equalizer:\n/g;
  for (let match; (match = heading.exec(text)) !== null;) {
    const lines = text.slice(heading.lastIndex).split("\n", 30);
    const figures = (from, count) => lines.slice(from, from + count).map(
      (line) => Number(/: (-?\d+) dB/.exec(line)[1]));
    const winamp = figures(0, 11);
    const quelmar = figures(13, 17);
    presets.push({ name: Buffer.from(match[1], "latin1"), winamp, quelmar });
  }
  return presets;
}

// ---- the browser and a server of the site ----

let browser;
let server;
let origin;
const requests = [];

function serve(request, response) {
  requests.push(request.url);
  const file = path.join(site, decodeURIComponent(new URL(request.url, origin).pathname));
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    response.writeHead(404).end();
    return;
  }
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
  response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
  response.end(fs.readFileSync(file));
}

before(async () => {
  server = http.createServer(serve);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// A fresh page of the site; every request it makes is kept for the test of requests.
async function openPage(url = `${origin}/index.html`) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  page.seen = [];
  page.errors = [];
  page.on("request", (request) => page.seen.push(request.url()));
  page.on("pageerror", (error) => page.errors.push(error.message));
  await page.goto(url);
  return page;
}

async function closePage(page) {
  assert.deepEqual(page.errors, [], "errors in the page's script");
  await page.close();
}

// Chooses libraries (and an existing EQ file) and waits until the page shows the result.
async function convert(page, libraries, existing = null) {
  if (existing !== null) await page.setInputFiles("#existing", existing);
  const before = await page.textContent("#status");
  await page.setInputFiles("#library", libraries);
  await page.waitForFunction((old) => {
    const status = document.querySelector("#status").textContent;
    return status !== old && / converted from /.test(status);
  }, before);
}

async function downloaded(page) {
  const link = page.locator("a#download");
  if (await link.isHidden()) return null;
  const bytes = await page.evaluate(async () => {
    const response = await fetch(document.querySelector("a#download").href);
    return [...new Uint8Array(await response.arrayBuffer())];
  });
  return { name: await link.getAttribute("download"), bytes: Buffer.from(bytes),
           href: await link.getAttribute("href") };
}

// The figures the page drew, each scrolled into view first: its title and both curves.
async function drawnFigures(page) {
  const figures = page.locator("figure.preset");
  const drawn = [];
  for (let k = 0; k < await figures.count(); ++k) {
    const figure = figures.nth(k);
    await figure.scrollIntoViewIfNeeded();
    await figure.locator("svg.curve polyline.quelmar").waitFor({ state: "attached" });
    drawn.push(await figure.evaluate((element) => {
      const svg = element.querySelector("svg.curve");
      const curve = (kind) => {
        const line = svg.querySelector(`polyline.${kind}`);
        return { points: line.getAttribute("points").trim().split(/\s+/).length,
                 decibels: line.dataset.decibels.split(" ").map(Number) };
      };
      const preamp = (kind) => Number(svg.querySelector(`line.${kind}.preamp`).dataset.decibels);
      return { title: svg.querySelector("title").textContent, winamp: curve("winamp"),
               quelmar: curve("quelmar"), preamps: [preamp("winamp"), preamp("quelmar")] };
    }));
  }
  return drawn;
}

function decode(bytes, codepage) {
  return new TextDecoder(codepage).decode(bytes);
}

// Checks the whole result of a conversion against the command-line program's.
async function expectResult(page, expected, eqName, codepage = "windows-1252") {
  assert.equal(await page.textContent("#report"), decode(expected.output, codepage));
  const errors = decode(expected.output, codepage).split("\n")
    .filter((line) => line.startsWith("ERROR: ")).join("\n");
  assert.equal(await page.textContent("#error"), errors);
  const download = await downloaded(page);
  if (expected.eq === null) {
    assert.equal(download, null, "no EQ file, no download");
  } else {
    assert.equal(download.name, eqName);
    assert.match(download.href, /^blob:/);
    assert.deepEqual(download.bytes, expected.eq);
  }
  const presets = reportedPresets(expected.output);
  const drawn = await drawnFigures(page);
  assert.equal(drawn.length, presets.length, "one figure per preset");
  drawn.forEach((figure, k) => {
    const preset = presets[k];
    assert.equal(figure.title, decode(preset.name, codepage));
    assert.equal(figure.winamp.points, 10);
    assert.equal(figure.quelmar.points, 16);
    assert.deepEqual(figure.winamp.decibels, preset.winamp.slice(0, 10));
    assert.deepEqual(figure.quelmar.decibels, preset.quelmar.slice(0, 16));
    assert.deepEqual(figure.preamps, [preset.winamp[10], preset.quelmar[16]]);
  });
}

// ---- the cases ----

test("the example library, as the program converts it", async () => {
  const page = await openPage();
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: screenshot });
  await closePage(page);
});

test("names with bytes 0x80 to 0xFF, shown in two code pages", async () => {
  // Windows-1251 reads these bytes as Cyrillic, Windows-1252 as Western letters.
  const names = [Buffer.from([0xc4, 0xe5, 0xf2, 0xf1, 0xea, 0xe8, 0xe9]),
                 Buffer.from([0xd0, 0xee, 0xea, 0x20, 0xbb, 0xe0, 0xab])];
  const file = writeFile("names.eqf", library(names.map((name, k) =>
    [name, Array.from({ length: 11 }, (_, entry) => (k * 20 + entry * 5) % 64)])));
  const page = await openPage();
  await convert(page, file);
  const expected = runProgram([file], "names.eq");
  await expectResult(page, expected, "names.eq", "windows-1252");
  const bytes = (await downloaded(page)).bytes;
  await page.selectOption("#codepage", "windows-1251");
  await expectResult(page, expected, "names.eq", "windows-1251");
  assert.match(await page.textContent("#report"), /Importing preset "Детский"/);
  assert.deepEqual((await downloaded(page)).bytes, bytes, "the code page changes no byte");
  await closePage(page);
});

test("a file that is not a library", async () => {
  const file = writeFile("notes.txt", "Some notes, not presets.\n");
  const page = await openPage();
  await convert(page, file);
  await expectResult(page, runProgram([file], "notes.eq"), "notes.eq");
  assert.equal(await page.textContent("#error"),
               'ERROR: "notes.txt" is not a valid Winamp2 equalizer file');
  assert.ok(await page.locator("#error").isVisible());
  await closePage(page);
});

test("an existing EQ file to append to", async () => {
  const existing = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const file = writeFile("Quelmar.eq", existing);
  const page = await openPage();
  await convert(page, example, file);
  const expected = runProgram([example], "Quelmar.eq", existing);
  await expectResult(page, expected, "Quelmar.eq");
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

test("10,000 presets: report and download within 2 seconds", async () => {
  const presets = Array.from({ length: 10000 }, (_, k) =>
    [`Preset ${k}`, Array.from({ length: 11 }, (_, entry) => (k * 7 + entry * 5) % 64)]);
  const file = writeFile("large.eqf", library(presets));
  const page = await openPage();
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.longestTask = Math.max(window.longestTask, entry.duration);
      }
    }).observe({ type: "longtask" });
  });
  const start = Date.now();
  await page.setInputFiles("#library", file);
  await page.waitForFunction(() => !document.querySelector("a#download").hidden &&
                                   document.querySelector("#report").textContent.length > 0);
  const elapsed = Date.now() - start;
  await page.waitForFunction(() => document.querySelectorAll("figure.preset").length === 10000);
  const longest = await page.evaluate(() => window.longestTask);
  console.log(`10,000 presets: report and download ready in ${elapsed} ms; all figures in ` +
              `${Date.now() - start} ms; longest task ${Math.round(longest)} ms`);
  assert.ok(elapsed <= 2000, `ready after ${elapsed} ms`);
  // The work is cut into short turns; a single turn of half a second would freeze the page.
  assert.ok(longest < 500, `the page did not answer for ${Math.round(longest)} ms`);
  const expected = runProgram([file], "large.eq");
  assert.deepEqual((await downloaded(page)).bytes, expected.eq);
  assert.equal(await page.textContent("#report"), decode(expected.output, "windows-1252"));
  await closePage(page);
});

test("the page opened from disk", async () => {
  const page = await openPage(`file://${site}/index.html`);
  await convert(page, example);
  await expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  const foreign = page.seen.filter((url) => !url.startsWith(`file://${site}/`) &&
                                            !/^(blob|data):/.test(url));
  assert.deepEqual(foreign, [], "requests beyond the site's own files");
  await closePage(page);
});

test("no request beyond the site's own files", async () => {
  const page = await openPage();
  await convert(page, example);
  await drawnFigures(page);
  const foreign = page.seen.filter((url) => !url.startsWith(`${origin}/`) &&
                                            !/^(blob|data):/.test(url));
  assert.deepEqual(foreign, []);
  assert.deepEqual([...new Set(requests)].sort(), ["/index.html", "/page.js", "/style.css",
                                                   "/trelvox.js"]);
  await closePage(page);
});
