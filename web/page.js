// SPDX-License-Identifier: MIT
// The page of TRELVOX's browser edition. It runs the program itself (trelvox.js: the C++
// program compiled to WebAssembly) once for each chosen library, as `trelvox LIBRARY EQFILE`
// on a command line would, in a fresh instance with an in-memory file system. It then shows
// what the program printed, offers the EQ file the program wrote, and draws every preset the
// program reported. Every number shown or drawn is read from the program's own output.
"use strict";

const libraryInput = document.getElementById("library");
const existingInput = document.getElementById("existing");
const codepageSelect = document.getElementById("codepage");
const dropZone = document.getElementById("drop-zone");
const statusLine = document.getElementById("status");
const errorBox = document.getElementById("error");
const downloadLink = document.getElementById("download");
const figureList = document.getElementById("figures");
const reportBox = document.getElementById("report");

// The program's working folder, apart from Emscripten's own and from the files that take its
// standard output and error.
const FOLDER = "/files";
const SVG = "http://www.w3.org/2000/svg";

// ---- running the program ----

// Points one of the program's standard streams at a new file, as a shell's redirection does.
function redirect(fs, descriptor, file) {
  fs.close(fs.getStream(descriptor));
  if (fs.open(file, "w").fd !== descriptor) throw new Error(`could not redirect ${descriptor}`);
}

// Runs the program once on a library and an EQ file (null: absent), in a fresh instance; gives
// its exit status, what it printed, and the EQ file afterwards (null: absent).
async function runProgram(library, eqName, eqBytes) {
  const program = await createTrelvox();
  const fs = program.FS;
  redirect(fs, 1, "/report");
  redirect(fs, 2, "/errors");
  fs.mkdir(FOLDER);
  fs.chdir(FOLDER);
  fs.writeFile(library.name, library.bytes);
  if (eqBytes !== null) fs.writeFile(eqName, eqBytes);
  const status = program.callMain([library.name, eqName]);
  const eq = fs.analyzePath(eqName).exists ? fs.readFile(eqName) : null;
  return { status, output: fs.readFile("/report"), errors: fs.readFile("/errors"), eq };
}

// The EQ file is named after the user's own, or else after the first library, with ".eq".
function eqFileName(firstLibrary, existing) {
  if (existing) return existing.name;
  const dot = firstLibrary.lastIndexOf(".");
  const name = (dot > 0 ? firstLibrary.slice(0, dot) : firstLibrary) + ".eq";
  return name === firstLibrary ? name + ".eq" : name;
}

function sameBytes(a, b) {
  return a.length === b.length && a.every((byte, k) => byte === b[k]);
}

// ---- reading the report ----

// Every byte as one character, so that positions in the text are positions in the bytes.
const asBytes = new TextDecoder("windows-1252");
const HEADING = '\nImporting preset "';
const HEADING_END = '" ...\n\n';
const WINAMP_TABLE = "  Winamp2 equalizer:\n";
const QUELMAR_TITLE = "  Quelmar conversion:";
const WINAMP_LINE = /^   (.*): (-?\d+) dB \(\d+\)$/;
const QUELMAR_LINE = /^   (.*): (-?\d+) dB$/;
const WINAMP_ENTRIES = 11;
const QUELMAR_ENTRIES = 17;

// The bands a table's labels name: each label with its frequency in hertz (null for the
// preamp). Every preset has the same labels, so each set is read once.
const bandsOfLabels = new Map();

function bandsOf(labels) {
  const key = labels.join("\n");
  if (!bandsOfLabels.has(key)) {
    bandsOfLabels.set(key, labels.map((label) => {
      const frequency = /^(\d+(?:\.\d+)?) (k?)Hz$/.exec(label.trim());
      const hertz = frequency ? Number(frequency[1]) * (frequency[2] ? 1000 : 1) : null;
      return { label: label.trim(), hertz };
    }));
  }
  return bandsOfLabels.get(key);
}

// A table of the report: its bands and their figures in decibels; null when the lines are not
// such a table.
function readTable(lines, pattern) {
  const labels = [];
  const decibels = [];
  for (const line of lines) {
    const match = pattern.exec(line);
    if (!match) return null;
    labels.push(match[1]);
    decibels.push(Number(match[2]));
  }
  return { bands: bandsOf(labels), decibels };
}

// The `count` lines that begin at `start`, and the position after them.
function linesAt(text, start, count) {
  const lines = [];
  let at = start;
  while (lines.length < count && at <= text.length) {
    const end = text.indexOf("\n", at);
    lines.push(text.slice(at, end < 0 ? text.length : end));
    at = end < 0 ? text.length + 1 : end + 1;
  }
  return { lines, after: at };
}

// Where the heading of the preset whose name starts at `nameStart` ends, or -1. A name may hold
// any byte: the heading ends where a table or a message follows it.
function headingEnd(text, nameStart) {
  for (let end = text.indexOf(HEADING_END, nameStart); end >= 0;
       end = text.indexOf(HEADING_END, end + 1)) {
    const next = end + HEADING_END.length;
    if (next === text.length || text.startsWith(WINAMP_TABLE, next) ||
        text.startsWith("ERROR: ", next)) {
      return end;
    }
  }
  return -1;
}

// Up to `limit` of the presets a run reported in full (their name bytes and both tables),
// from position `from` of its output on; and where the next one begins (-1: none).
function readPresets(output, text, from, limit) {
  const presets = [];
  let at = text.indexOf(HEADING, from);
  while (at >= 0 && presets.length < limit) {
    const nameStart = at + HEADING.length;
    const end = headingEnd(text, nameStart);
    if (end < 0) break;
    const body = end + HEADING_END.length;
    if (!text.startsWith(WINAMP_TABLE, body)) {  // its levels were cut short
      at = text.indexOf(HEADING, body);
      continue;
    }
    // 11 lines, an empty line, the Quelmar title and 17 lines.
    const quelmarStart = WINAMP_ENTRIES + 2;
    const { lines, after } = linesAt(text, body + WINAMP_TABLE.length,
                                     quelmarStart + QUELMAR_ENTRIES);
    const winamp = readTable(lines.slice(0, WINAMP_ENTRIES), WINAMP_LINE);
    const quelmar = readTable(lines.slice(quelmarStart), QUELMAR_LINE);
    if (winamp && quelmar && lines[quelmarStart - 1] === QUELMAR_TITLE) {
      presets.push({ name: output.subarray(nameStart, end), winamp, quelmar });
    }
    at = text.indexOf(HEADING, after);
  }
  return { presets, next: at };
}

// ---- drawing a preset ----

const CHART = { width: 600, height: 298, left: 48, right: 448, top: 26, bottom: 234 };
const PREAMP_X = { label: 520, winamp: 505, quelmar: 535 };
const LOWEST_HERTZ = 20;
const HIGHEST_HERTZ = 20000;
const FREQUENCY_TICKS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];
const DECIBEL_STEP = 6;

function svgElement(name, attributes = {}, text = undefined) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

function xOf(hertz) {
  const share = Math.log(hertz / LOWEST_HERTZ) / Math.log(HIGHEST_HERTZ / LOWEST_HERTZ);
  return CHART.left + share * (CHART.right - CHART.left);
}

// The decibel scale runs from +top to -top: 12 dB, or more in steps of 6 when a figure needs it.
function scaleOf(preset) {
  const largest = Math.max(12, ...[...preset.winamp.decibels, ...preset.quelmar.decibels].map(
    Math.abs));
  const top = Math.ceil(largest / DECIBEL_STEP) * DECIBEL_STEP;
  return (decibels) => CHART.top + (top - decibels) / (2 * top) * (CHART.bottom - CHART.top);
}

function hertzLabel(hertz) {
  return hertz >= 1000 ? `${hertz / 1000}k` : `${hertz}`;
}

function drawGrid(svg, yOf) {
  const top = Math.round((CHART.top - yOf(0)) / (yOf(1) - yOf(0)));
  for (let decibels = -top; decibels <= top; decibels += DECIBEL_STEP) {
    svg.append(svgElement("line", { class: decibels === 0 ? "axis" : "grid", x1: CHART.left,
                                    x2: CHART.right, y1: yOf(decibels), y2: yOf(decibels) }),
               svgElement("text", { class: "tick", x: CHART.left - 6, y: yOf(decibels) + 4,
                                    "text-anchor": "end" }, `${decibels > 0 ? "+" : ""}${decibels}`));
  }
  for (const hertz of FREQUENCY_TICKS) {
    svg.append(svgElement("line", { class: "grid", x1: xOf(hertz), x2: xOf(hertz),
                                    y1: CHART.top, y2: CHART.bottom }),
               svgElement("text", { class: "tick", x: xOf(hertz), y: CHART.bottom + 16,
                                    "text-anchor": "middle" }, hertzLabel(hertz)));
  }
  svg.append(svgElement("text", { class: "tick", x: CHART.right, y: CHART.bottom + 30,
                                  "text-anchor": "end" }, "Hz"),
             svgElement("text", { class: "tick", x: CHART.left - 6, y: CHART.top - 12,
                                  "text-anchor": "end" }, "dB"));
}

function marker(kind, x, y) {
  return kind === "winamp"
    ? svgElement("circle", { class: kind, cx: x, cy: y, r: 3.5 })
    : svgElement("rect", { class: kind, x: x - 3.5, y: y - 3.5, width: 7, height: 7 });
}

// One curve: a polyline through the bands in frequency order, with a marker on each band.
function drawCurve(svg, kind, points, yOf) {
  const at = points.map(([hertz, decibels]) => [xOf(hertz), yOf(decibels)]);
  svg.append(svgElement("polyline", { class: kind,
                                      points: at.map(([x, y]) => `${x.toFixed(1)},${y}`).join(" "),
                                      "data-decibels": points.map((p) => p[1]).join(" ") }));
  for (const [x, y] of at) svg.append(marker(kind, x, y));
}

// Both preamps, apart from the curves: a column of their own with the same scale.
function drawPreamps(svg, winamp, quelmar, yOf) {
  svg.append(svgElement("line", { class: "axis", x1: PREAMP_X.winamp - 12,
                                  x2: PREAMP_X.quelmar + 12, y1: yOf(0), y2: yOf(0) }),
             svgElement("text", { class: "tick", x: PREAMP_X.label, y: CHART.bottom + 16,
                                  "text-anchor": "middle" }, "Preamp"));
  for (const [kind, decibels, x] of [["winamp", winamp, PREAMP_X.winamp],
                                     ["quelmar", quelmar, PREAMP_X.quelmar]]) {
    svg.append(svgElement("line", { class: `${kind} preamp`, x1: x, x2: x, y1: yOf(0),
                                    y2: yOf(decibels), "data-decibels": decibels }),
               marker(kind, x, yOf(decibels)));
  }
}

function drawLegend(svg) {
  const y = CHART.height - 8;
  for (const [kind, x, text] of [["winamp", CHART.left, "Winamp2, as Winamp shows it"],
                                 ["quelmar", CHART.left + 250, "Quelmar, as converted"]]) {
    svg.append(svgElement("line", { class: kind, x1: x, x2: x + 28, y1: y - 4, y2: y - 4 }),
               marker(kind, x + 14, y - 4),
               svgElement("text", { class: "legend", x: x + 36, y }, text));
  }
}

// The [hertz, decibels] of a table's bands, and the decibels of its preamp.
function curveOf(table) {
  return table.bands.flatMap((band, k) => (band.hertz === null ? [] : [[band.hertz,
                                                                         table.decibels[k]]]));
}

function preampOf(table) {
  return table.decibels[table.bands.findIndex((band) => band.hertz === null)];
}

function drawChart(svg, preset) {
  const yOf = scaleOf(preset);
  drawGrid(svg, yOf);
  drawCurve(svg, "winamp", curveOf(preset.winamp), yOf);
  drawCurve(svg, "quelmar", curveOf(preset.quelmar), yOf);
  drawPreamps(svg, preampOf(preset.winamp), preampOf(preset.quelmar), yOf);
  drawLegend(svg);
}

// The chart's words: every figure of both tables, for readers who do not see it.
function describe(preset) {
  const list = (table) => table.bands.map(
    (band, k) => `${band.label} ${table.decibels[k]} dB`).join(", ");
  return `Winamp2: ${list(preset.winamp)}. Quelmar: ${list(preset.quelmar)}.`;
}

// Charts are drawn as they come into view: a large library has thousands. Figures come in
// groups of a few dozen, each group drawn when it nears the screen.
const GROUP_SIZE = 50;
const drawWhenSeen = new IntersectionObserver((sightings) => {
  for (const sighting of sightings) {
    if (!sighting.isIntersecting) continue;
    drawWhenSeen.unobserve(sighting.target);
    for (const figure of sighting.target.children) {
      drawChart(figure.querySelector("svg"), figure.preset);
    }
  }
}, { rootMargin: "600px" });

function makeFigure(preset, number) {
  const figure = document.createElement("figure");
  figure.className = "preset";
  figure.preset = preset;
  figure.number = number;
  const svg = svgElement("svg", { class: "curve", role: "img",
                                  viewBox: `0 0 ${CHART.width} ${CHART.height}` });
  svg.append(svgElement("title"), svgElement("desc", {}, describe(preset)));
  figure.append(document.createElement("figcaption"), svg);
  return figure;
}

// The name of a figure's preset, in its caption and its chart's title.
function nameFigure(figure, decoder) {
  const name = decoder.decode(figure.preset.name);
  figure.firstChild.textContent = `${figure.number}. ${name}`;
  figure.querySelector("title").textContent = name;
}

// ---- showing the results ----

let shown = null;  // the runs on the page: { runs, presets }

// A run's report in blocks of whole lines, which the browser lays out only when they are seen.
const REPORT_BLOCK_LINES = 2000;

function reportBlocks(text) {
  const blocks = [];
  for (let start = 0; start < text.length;) {
    let end = start;
    for (let k = 0; k < REPORT_BLOCK_LINES && end < text.length; ++k) {
      const lineEnd = text.indexOf("\n", end);
      end = lineEnd < 0 ? text.length : lineEnd + 1;
    }
    const block = document.createElement("pre");
    block.textContent = text.slice(start, end);
    blocks.push(block);
    start = end;
  }
  return blocks;
}

function errorLines(text) {
  return text.match(/^ERROR: .*$/gm) || [];
}

// The report, the error lines and the preset names in the chosen code page; the bytes stay.
function showText() {
  const decoder = new TextDecoder(codepageSelect.value);
  const outputs = shown.runs.map((run) => decoder.decode(run.output));
  reportBox.replaceChildren(...outputs.flatMap(reportBlocks));
  errorBox.textContent = shown.runs.flatMap((run, k) => [
    ...errorLines(outputs[k]), ...errorLines(decoder.decode(run.errors))
  ]).join("\n");
  for (const figure of figureList.querySelectorAll("figure.preset")) nameFigure(figure, decoder);
}

function offerDownload(name, bytes) {
  if (downloadLink.href) URL.revokeObjectURL(downloadLink.href);
  downloadLink.removeAttribute("href");
  downloadLink.hidden = bytes === null;
  if (bytes === null) return;
  downloadLink.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
  downloadLink.download = name;
  downloadLink.textContent = `Download ${name}`;
}

// Reads the presets of every run and adds their figures, a few hundred at a time so that the
// page answers meanwhile; gives their number.
async function showFigures(runs, isCurrent) {
  const decoder = new TextDecoder(codepageSelect.value);
  const perTurn = 500;
  let count = 0;
  for (const run of runs) {
    const text = asBytes.decode(run.output);
    for (let at = 0; at >= 0 && isCurrent();) {
      const part = readPresets(run.output, text, at, perTurn);
      at = part.next;
      for (let start = 0; start < part.presets.length; start += GROUP_SIZE) {
        const group = document.createElement("div");
        group.className = "group";
        group.append(...part.presets.slice(start, start + GROUP_SIZE).map((preset) => {
          const figure = makeFigure(preset, ++count);
          nameFigure(figure, decoder);
          return figure;
        }));
        figureList.append(group);
        drawWhenSeen.observe(group);
      }
      await nextTurn();
    }
  }
  return count;
}

function nextTurn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// ---- the conversion ----

let conversion = 0;  // counts the conversions begun; only the latest may show its results

// Converts the chosen libraries, in name order, into one EQ file, as one run of the program
// for each would; then shows everything.
async function convert() {
  const current = ++conversion;
  const isCurrent = () => current === conversion;
  drawWhenSeen.disconnect();
  figureList.replaceChildren();
  const libraries = [...libraryInput.files].sort(
    (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  if (libraries.length === 0) {
    shown = null;
    offerDownload("", null);
    reportBox.replaceChildren();
    errorBox.textContent = "";
    statusLine.textContent = "Choose a library to convert it.";
    return;
  }
  const existing = existingInput.files[0] || null;
  const eqName = eqFileName(libraries[0].name, existing);
  const original = existing ? new Uint8Array(await existing.arrayBuffer()) : null;
  let eq = original;
  const runs = [];
  for (const [k, file] of libraries.entries()) {
    statusLine.textContent = `Converting ${file.name} (${k + 1} of ${libraries.length})...`;
    const library = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    if (!isCurrent()) return;
    const run = await runProgram(library, eqName, eq);
    eq = run.eq;
    runs.push(run);
    await nextTurn();
  }
  if (!isCurrent()) return;
  // As the program creates no file for a library it refuses, there is nothing to download
  // when the EQ file is neither new nor changed.
  const changed = eq !== null && (original === null || !sameBytes(eq, original));
  shown = { runs };
  offerDownload(eqName, changed ? eq : null);
  showText();
  await nextTurn();
  const count = await showFigures(runs, isCurrent);
  if (!isCurrent()) return;
  statusLine.textContent = `${count} presets converted from ${libraries.length} ` +
                           `${libraries.length === 1 ? "library" : "libraries"}.`;
}

libraryInput.addEventListener("change", convert);
existingInput.addEventListener("change", convert);
codepageSelect.addEventListener("change", () => shown && showText());

// Files dropped anywhere on the drop zone are the libraries; dropped elsewhere on the page they
// are ignored rather than opened by the browser in place of the page.
for (const kind of ["dragover", "drop"]) {
  document.addEventListener(kind, (event) => event.preventDefault());
}
dropZone.addEventListener("dragover", () => dropZone.classList.add("over"));
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
dropZone.addEventListener("drop", (event) => {
  dropZone.classList.remove("over");
  if (event.dataTransfer.files.length === 0) return;
  libraryInput.files = event.dataTransfer.files;
  convert();
});
