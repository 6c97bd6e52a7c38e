// SPDX-License-Identifier: MIT
// The page's controls and flow: the chosen libraries are converted by the program (program.js),
// and the page then shows what it printed, offers the EQ file it wrote, and adds a chart
// (chart.js) for every preset it appended.
"use strict";

(() => {
  const libraryInput = document.getElementById("library");
  const existingInput = document.getElementById("existing");
  const codepageSelect = document.getElementById("codepage");
  const dropZone = document.getElementById("drop-zone");
  const statusLine = document.getElementById("status");
  const errorBox = document.getElementById("error");
  const downloadLink = document.getElementById("download");
  const figureList = document.getElementById("figures");
  const reportBox = document.getElementById("report");

  // A run's report goes in blocks of whole lines, which the browser lays out only when seen.
  const REPORT_BLOCK_LINES = 400;
  // Figures are added in groups, each drawn when it nears the screen; the adding yields to the
  // browser after TURN_MILLISECONDS, so the page keeps answering while thousands are added.
  const GROUP_SIZE = 20;
  const TURN_MILLISECONDS = 25;
  const ERROR_START = "ERROR: ";
  const LINE_END = 10;

  function nextTurn() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  // Work done in pieces: after each piece, `pause()` yields to the browser once the turn has
  // lasted TURN_MILLISECONDS, and tells whether to go on (`goOn()`).
  function pacer(goOn) {
    let turnStart = performance.now();
    return async () => {
      if (performance.now() - turnStart > TURN_MILLISECONDS) {
        await nextTurn();
        turnStart = performance.now();
      }
      return goOn();
    };
  }

  // ---- the report and its messages ----

  // The report in blocks of whole lines, each decoded on its own: a line ends with byte 10 in
  // every code page offered, and no character goes on past it.
  function* reportBlocks(bytes, decoder) {
    for (let start = 0; start < bytes.length;) {
      let end = start;
      for (let k = 0; k < REPORT_BLOCK_LINES && end < bytes.length; ++k) {
        const lineEnd = bytes.indexOf(LINE_END, end);
        end = lineEnd < 0 ? bytes.length : lineEnd + 1;
      }
      const block = document.createElement("pre");
      block.textContent = decoder.decode(bytes.subarray(start, end));
      yield block;
      start = end;
    }
  }

  // The program's messages: the lines that end its output and begin with "ERROR: ". Every preset
  // heading ends with an empty line and every table with a figure, so no name can add to them.
  function messagesOf(bytes, decoder) {
    const lines = [];
    for (let end = bytes.at(-1) === LINE_END ? bytes.length - 1 : bytes.length; end > 0;) {
      const start = bytes.lastIndexOf(LINE_END, end - 1) + 1;
      const line = decoder.decode(bytes.subarray(start, end));
      if (!line.startsWith(ERROR_START)) break;
      lines.unshift(line);
      end = start - 1;
    }
    return lines;
  }

  // ---- a showing: the results of one conversion, and the code page of its names ----

  // The report and the messages in the showing's code page, a few blocks a turn, until a change
  // of code page or a newer conversion takes over.
  async function showText(showing, isCurrent) {
    const decoder = showing.decoder;
    const pause = pacer(() => isCurrent() && showing.decoder === decoder);
    errorBox.textContent = showing.runs.flatMap((run) => [
      ...messagesOf(run.output, decoder), ...messagesOf(run.errors, decoder),
    ]).join("\n");
    reportBox.replaceChildren();
    reportBox.setAttribute("aria-busy", "true");  // until every block is in
    for (const run of showing.runs) {
      for (const block of reportBlocks(run.output, decoder)) {
        reportBox.append(block);
        if (!await pause()) return;
      }
    }
    reportBox.removeAttribute("aria-busy");
  }

  function nameFigure(entry, decoder) {
    const name = decoder.decode(entry.name);
    entry.caption.textContent = `${entry.number}. ${name}`;
    chart.title(entry.svg, name);
  }

  // A change of code page renames every figure on the page; figures added later take the new
  // code page from the showing.
  function changeCodePage(showing, isCurrent, codepage) {
    showing.decoder = new TextDecoder(codepage);
    for (const entry of showing.entries) nameFigure(entry, showing.decoder);
    showText(showing, isCurrent);
  }

  function makeEntry(figures, index, number) {
    const figure = figures.at(index);
    const element = document.createElement("figure");
    element.className = "preset";
    const entry = { figures, index, number, name: figure.name, element,
                    caption: document.createElement("figcaption"), svg: chart.make(figure) };
    element.append(entry.caption, entry.svg);
    return entry;
  }

  // Adds a figure for every preset the runs appended, in turns; false when a newer conversion
  // took over meanwhile.
  async function addFigures(showing, isCurrent, drawWhenSeen) {
    const pause = pacer(isCurrent);
    figureList.setAttribute("aria-busy", "true");  // until every figure is in
    let number = 0;
    for (const run of showing.runs) {
      for (let index = 0; index < run.figures.count; index += GROUP_SIZE) {
        const group = document.createElement("div");
        group.className = "group";
        const entries = [];
        for (let k = index; k < Math.min(index + GROUP_SIZE, run.figures.count); ++k) {
          const entry = makeEntry(run.figures, k, ++number);
          nameFigure(entry, showing.decoder);
          entries.push(entry);
        }
        showing.entries.push(...entries);
        group.append(...entries.map((entry) => entry.element));
        figureList.append(group);
        drawWhenSeen(group, entries);
        if (!await pause()) return false;
      }
    }
    figureList.removeAttribute("aria-busy");
    return true;
  }

  // ---- the conversion ----

  // Charts are drawn when their group comes near the screen, a group a turn: a large library has
  // thousands.
  const groupsToDraw = new WeakMap();

  function drawGroup(group) {
    for (const entry of groupsToDraw.get(group) || []) {
      chart.draw(entry.svg, entry.figures.at(entry.index));
    }
    groupsToDraw.delete(group);
  }

  const drawing = new IntersectionObserver((sightings) => {
    for (const sighting of sightings) {
      if (!sighting.isIntersecting) continue;
      drawing.unobserve(sighting.target);
      setTimeout(drawGroup, 0, sighting.target);
    }
  }, { rootMargin: "600px" });

  function drawWhenSeen(group, entries) {
    groupsToDraw.set(group, entries);
    drawing.observe(group);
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

  let shown = null;  // the showing on the page and whether it is current, for a change of code page
  let conversions = 0;  // counts the conversions begun; only the latest may show its results

  function clear() {
    drawing.disconnect();
    figureList.replaceChildren();
    figureList.removeAttribute("aria-busy");
    shown = null;
  }

  // Converts the chosen libraries, in name order, into one EQ file, as one run of the program for
  // each would; then shows everything.
  async function convert() {
    const current = ++conversions;
    const isCurrent = () => current === conversions;
    clear();
    const libraries = [...libraryInput.files].sort(
      (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    if (libraries.length === 0) {
      offerDownload("", null);
      reportBox.replaceChildren();
      errorBox.textContent = "";
      statusLine.textContent = "Choose a library to convert it.";
      return;
    }
    const existing = existingInput.files[0] || null;
    const eqName = program.eqFileName(libraries[0].name, existing);
    const original = existing ? new Uint8Array(await existing.arrayBuffer()) : null;
    let eq = original;
    const runs = [];
    for (const [k, file] of libraries.entries()) {
      statusLine.textContent = `Converting ${file.name} (${k + 1} of ${libraries.length})...`;
      const library = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
      if (!isCurrent()) return;
      const run = await program.run(library, eqName, eq);
      eq = run.eq;
      runs.push(run);
      await nextTurn();
    }
    if (!isCurrent()) return;
    // As the program creates no file for a library it refuses, there is nothing to download
    // when the EQ file is neither new nor changed.
    const changed = eq !== null && (original === null || !program.sameBytes(eq, original));
    const showing = { runs, decoder: new TextDecoder(codepageSelect.value), entries: [] };
    shown = { showing, isCurrent };
    offerDownload(eqName, changed ? eq : null);
    await showText(showing, isCurrent);
    if (!isCurrent() || !await addFigures(showing, isCurrent, drawWhenSeen)) return;
    statusLine.textContent = `${showing.entries.length} presets converted from ` +
                             `${libraries.length} ${libraries.length === 1 ? "library" : "libraries"}.`;
  }

  libraryInput.addEventListener("change", convert);
  existingInput.addEventListener("change", convert);
  codepageSelect.addEventListener("change", () => {
    if (shown) changeCodePage(shown.showing, shown.isCurrent, codepageSelect.value);
  });

  // Files dropped anywhere on the drop zone are the libraries; dropped elsewhere on the page they
  // are ignored rather than opened by the browser in place of the page. The zone stays lit while
  // the pointer crosses its children: each of them enters and leaves on its own.
  for (const kind of ["dragover", "drop"]) {
    document.addEventListener(kind, (event) => event.preventDefault());
  }
  let dragDepth = 0;
  dropZone.addEventListener("dragenter", () => {
    dragDepth += 1;
    dropZone.classList.add("over");
  });
  dropZone.addEventListener("dragleave", () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) dropZone.classList.remove("over");
  });
  dropZone.addEventListener("drop", (event) => {
    dragDepth = 0;
    dropZone.classList.remove("over");
    if (event.dataTransfer.files.length === 0) return;
    libraryInput.files = event.dataTransfer.files;
    convert();
  });
})();
