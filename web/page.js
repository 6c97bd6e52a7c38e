// SPDX-License-Identifier: MIT
// The page's controls and flow: the chosen libraries are converted by the program in its worker
// (bridge.js), and the page then shows the program's messages, offers the EQ file it wrote, adds
// a chart (chart.js) for every preset it appended, and shows its report. However large the
// library, the page only ever holds what is near the screen: the report is read from its Blob a
// block at a time, and beyond FIGURES_IN_PAGE presets the figures come a page at a time.
"use strict";

(() => {
  const libraryInput = document.getElementById("library");
  const existingInput = document.getElementById("existing");
  const codepageSelect = document.getElementById("codepage");
  const dropZone = document.getElementById("drop-zone");
  const statusLine = document.getElementById("status");
  const errorBox = document.getElementById("error");
  const downloadLink = document.getElementById("download");
  const figurePages = document.getElementById("figure-pages");
  const figureList = document.getElementById("figures");
  const reportPages = document.getElementById("report-pages");
  const reportBox = document.getElementById("report");
  const chosenLine = document.getElementById("chosen");
  const choiceBar = document.getElementById("choice");
  const addAllButton = document.getElementById("add-all");
  const addNoneButton = document.getElementById("add-none");
  const leaveOutButton = document.getElementById("leave-out");

  // Up to this many presets every figure is in the page, where the browser's Find finds a
  // preset by name; beyond it the figures come in pages of FIGURES_PER_PAGE.
  const FIGURES_IN_PAGE = 10000;
  const FIGURES_PER_PAGE = 1000;
  // The report comes in parts of about PART_BYTES, and a part in blocks of BLOCK_LINES lines: no
  // engine lays out a box of millions of lines. No line of it is longer than LONGEST_LINE.
  const PART_BYTES = 8 << 20;
  const BLOCK_LINES = 1000;
  const LONGEST_LINE = 4096;
  // Figures are added in groups, each drawn when it nears the screen; the adding yields to the
  // browser after TURN_MILLISECONDS, so the page keeps answering while thousands are added.
  const GROUP_SIZE = 20;
  const TURN_MILLISECONDS = 8;
  const LINE_END = 10;
  // The layout of a library, for the presets chosen from it (the program's reader knows it too).
  const HEADER_SIZE = 31;
  const RECORD_SIZE = 268;
  // Check boxes changed within this time of each other make one new download.
  const CHOICE_MILLISECONDS = 30;

  // Yields to the browser for one task: a message to itself, which, unlike a timer, no browser
  // delays by a few milliseconds once such turns follow each other.
  const turns = new MessageChannel();
  const waiting = [];
  turns.port1.onmessage = () => waiting.shift()();

  function nextTurn() {
    return new Promise((resolve) => {
      waiting.push(resolve);
      turns.port2.postMessage(null);
    });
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

  // ---- pages: one control for the pages of the figures and the parts of the report ----

  // Fills `nav` with Previous, "Page [k] of N" and Next for `count` pages, calling `show(k)`
  // (from 0) on a change; hidden when there is one page only.
  function pager(nav, count, noun, show) {
    nav.replaceChildren();
    nav.hidden = count <= 1;
    if (count <= 1) return;
    const button = (text, step) => {
      const made = document.createElement("button");
      made.type = "button";
      made.textContent = text;
      made.addEventListener("click", () => go(Number(field.value) - 1 + step));
      return made;
    };
    const field = document.createElement("input");
    field.type = "number";
    field.min = 1;
    field.max = count;
    field.value = 1;
    field.setAttribute("aria-label", `${noun} number, of ${count}`);
    field.addEventListener("change", () => go(Number(field.value) - 1));
    const label = document.createElement("span");
    label.append(`${noun} `, field, ` of ${count}`);
    const previous = button("Previous", -1);
    const next = button("Next", 1);
    function go(page) {
      const chosen = Math.min(count - 1, Math.max(0, Math.trunc(page) || 0));
      field.value = chosen + 1;
      previous.disabled = chosen === 0;
      next.disabled = chosen === count - 1;
      show(chosen);
    }
    previous.disabled = true;
    nav.append(previous, label, next);
  }

  // ---- messages ----

  // The program's messages, as it noted them (never searched for in its printed text), each
  // without its line end.
  function showMessages(showing) {
    errorBox.textContent = showing.runs.flatMap((run) => run.messages).map((bytes) => {
      const text = showing.decoder.decode(bytes);
      return text.endsWith("\n") ? text.slice(0, -1) : text;
    }).join("\n");
  }

  // ---- the report, a part and a block at a time ----

  // The report comes in parts of about PART_BYTES, each cut at a line start; the part on the page
  // comes in blocks of BLOCK_LINES lines, each holding its text only near the screen and the
  // height of its lines always.
  const reportBlocks = new WeakMap();

  function fillBlock(block) {
    const { showing, bytes } = reportBlocks.get(block);
    block.textContent = showing.decoder.decode(bytes);
    block.dataset.shown = "true";
  }

  const reportWatch = new IntersectionObserver((sightings) => {
    for (const sighting of sightings) {
      const block = sighting.target;
      if (sighting.isIntersecting) {
        fillBlock(block);
      } else if (block.dataset.shown) {
        block.textContent = "";
        delete block.dataset.shown;
      }
    }
  }, { rootMargin: "200px" });

  // The offset of the first line start at or after `offset` in the report.
  async function lineStart(report, offset) {
    if (offset === 0 || offset >= report.size) return Math.min(offset, report.size);
    const bytes = new Uint8Array(await report.blob.slice(offset - 1, offset - 1 + LONGEST_LINE)
      .arrayBuffer());
    const end = bytes.indexOf(LINE_END);
    return end < 0 ? report.size : offset + end;
  }

  async function showReportPart(showing, part) {
    const turn = ++showing.reportPart;
    const isCurrent = () => showing.isCurrent() && showing.reportPart === turn;
    const { report } = showing;
    reportBox.setAttribute("aria-busy", "true");  // until every block of the part is in
    const [start, end] = await Promise.all([lineStart(report, part * PART_BYTES),
                                            lineStart(report, (part + 1) * PART_BYTES)]);
    const bytes = new Uint8Array(await report.blob.slice(start, end).arrayBuffer());
    if (!isCurrent()) return;
    reportWatch.disconnect();
    reportBox.replaceChildren();
    const pause = pacer(isCurrent);
    for (let from = 0; from < bytes.length;) {
      let to = from;
      let lines = 0;
      while (lines < BLOCK_LINES && to < bytes.length) {
        const lineEnd = bytes.indexOf(LINE_END, to);
        to = lineEnd < 0 ? bytes.length : lineEnd + 1;
        ++lines;
      }
      const block = document.createElement("pre");
      block.style.setProperty("--lines", lines);
      block.dataset.lines = lines;
      reportBlocks.set(block, { showing, bytes: bytes.subarray(from, to) });
      reportBox.append(block);
      reportWatch.observe(block);
      from = to;
      if (!await pause()) return;
    }
    reportBox.removeAttribute("aria-busy");
  }

  function showReport(showing) {
    const parts = Math.ceil(showing.report.size / PART_BYTES);
    pager(reportPages, parts, "Part", (part) => showReportPart(showing, part));
    if (parts > 0) {
      showReportPart(showing, 0);
      return;
    }
    ++showing.reportPart;
    reportWatch.disconnect();
    reportBox.replaceChildren();
    reportBox.removeAttribute("aria-busy");
  }

  // The report again, in the showing's code page: the blocks near the screen are filled anew.
  function redecodeReport() {
    for (const block of reportBox.querySelectorAll("pre[data-shown]")) fillBlock(block);
  }

  // ---- the figures ----

  function nameFigure(entry, decoder) {
    const name = decoder.decode(entry.figure.name);
    entry.label.textContent = `${entry.number}. ${name}`;
    chart.title(entry.svg, name);
  }

  // A figure with its check box, its caption and its chart, copied from one made once. The
  // caption labels the box; a note, when there is one, describes it.
  let blankEntry = null;

  function makeEntry(showing, figure, number) {
    if (blankEntry === null) {
      blankEntry = document.createElement("figure");
      blankEntry.className = "preset";
      const caption = document.createElement("figcaption");
      const label = document.createElement("label");
      const box = document.createElement("input");
      box.type = "checkbox";
      label.append(box, document.createElement("span"));
      caption.append(label);
      blankEntry.append(caption, chart.make());
    }
    const element = blankEntry.cloneNode(true);
    const box = element.querySelector("input");
    box.id = `preset-${number}`;
    box.addEventListener("change", () => choose(showing, [number - 1], box.checked));
    const entry = { figure, number, element, box, label: element.querySelector("span"),
                    svg: element.lastChild, note: null };
    markEntry(showing, entry);
    return entry;
  }

  // Shows whether the preset of `entry` is chosen, and its note.
  function markEntry(showing, entry) {
    const k = entry.number - 1;
    entry.box.checked = showing.chosen[k] === 1;
    entry.element.classList.toggle("left-out", showing.chosen[k] === 0);
    const note = noteOf(showing, k);
    if (note !== "" && entry.note === null) {
      entry.note = document.createElement("p");
      entry.note.className = "note";
      entry.note.id = `note-${entry.number}`;
      entry.element.insertBefore(entry.note, entry.svg);
      entry.box.setAttribute("aria-describedby", entry.note.id);
    }
    if (entry.note !== null) entry.note.textContent = note;
  }

  // Charts are drawn when their group comes near the screen, a few a turn: a page has thousands,
  // and a chart takes a while.
  const groupsToDraw = new WeakMap();
  const chartsToDraw = [];

  async function drawCharts() {
    const pause = pacer(() => true);
    while (chartsToDraw.length > 0) {
      const entry = chartsToDraw.shift();
      if (entry.element.isConnected) chart.draw(entry.svg, entry.figure);
      await pause();
    }
  }

  const drawing = new IntersectionObserver((sightings) => {
    const idle = chartsToDraw.length === 0;
    for (const sighting of sightings) {
      if (!sighting.isIntersecting) continue;
      drawing.unobserve(sighting.target);
      chartsToDraw.push(...groupsToDraw.get(sighting.target));
      groupsToDraw.delete(sighting.target);
    }
    if (idle && chartsToDraw.length > 0) drawCharts();
  }, { rootMargin: "600px" });

  // Adds the figures ({ length, at(k) }) numbered `first` + 1 on, in groups and turns; false when
  // the showing was replaced meanwhile (a newer conversion, or another page of figures).
  async function addFigures(showing, figures, first, isCurrent) {
    const pause = pacer(isCurrent);
    for (let index = 0; index < figures.length; index += GROUP_SIZE) {
      const group = document.createElement("div");
      group.className = "group";
      const entries = [];
      for (let k = index; k < Math.min(index + GROUP_SIZE, figures.length); ++k) {
        const entry = makeEntry(showing, figures.at(k), first + k + 1);
        nameFigure(entry, showing.decoder);
        entries.push(entry);
      }
      showing.entries.push(...entries);
      group.append(...entries.map((entry) => entry.element));
      figureList.append(group);
      groupsToDraw.set(group, entries);
      drawing.observe(group);
      if (!await pause()) return false;
    }
    return true;
  }

  // Shows page `page` of the figures: all of them when there are no more than FIGURES_IN_PAGE.
  async function showFigurePage(showing, page) {
    const turn = ++showing.figurePage;
    const isCurrent = () => showing.isCurrent() && showing.figurePage === turn;
    const perPage = showing.figures.count <= FIGURES_IN_PAGE ? FIGURES_IN_PAGE : FIGURES_PER_PAGE;
    drawing.disconnect();
    figureList.replaceChildren();
    showing.entries = [];
    figureList.setAttribute("aria-busy", "true");  // until every figure of the page is in
    const figures = await showing.figures.read(page * perPage, perPage);
    if (!isCurrent() || !await addFigures(showing, figures, page * perPage, isCurrent)) return;
    figureList.removeAttribute("aria-busy");
  }

  async function showFigures(showing) {
    const { count } = showing.figures;
    figureList.dataset.count = count;
    const pages = count <= FIGURES_IN_PAGE ? 1 : Math.ceil(count / FIGURES_PER_PAGE);
    pager(figurePages, pages, "Page", (page) => showFigurePage(showing, page));
    await showFigurePage(showing, 0);
  }

  // A change of code page renames every figure on the page and shows the messages and the
  // report anew; figures added later take the new code page from the showing.
  function changeCodePage(showing, codepage) {
    showing.decoder = new TextDecoder(codepage);
    for (const entry of showing.entries) nameFigure(entry, showing.decoder);
    showMessages(showing);
    redecodeReport();
    if (showing.figures !== null) findNames(showing);
  }

  // ---- which presets go into the EQ file ----

  // The note of preset k: its name is in the EQ file already, or an earlier preset's.
  function noteOf(showing, k) {
    const notes = [];
    if (showing.already?.[k]) notes.push(`already in ${showing.existing.name}`);
    if (showing.also?.[k]) notes.push(`also preset ${showing.also[k]}`);
    return notes.join("; ");
  }

  // A name as readers of the EQ file compare it: letter case aside, blanks and tabs around it
  // ignored.
  function comparable(text) {
    return text.replace(/^[ \t]+|[ \t]+$/g, "").toUpperCase();
  }

  // The section names the EQ file held, as text in the showing's code page.
  async function sectionNames(showing) {
    const names = new Set();
    if (showing.names === null) return names;
    const bytes = new Uint8Array(await showing.names.arrayBuffer());
    for (let at = 0; at + 2 <= bytes.length;) {
      const size = bytes[at] | (bytes[at + 1] << 8);
      names.add(comparable(showing.decoder.decode(bytes.subarray(at + 2, at + 2 + size))));
      at += 2 + size;
    }
    return names;
  }

  // Finds, in the showing's code page, the presets whose names the EQ file holds already and
  // those whose names an earlier preset of the conversion has; then notes them on the page.
  async function findNames(showing) {
    const turn = ++showing.namesTurn;
    const isCurrent = () => showing.isCurrent() && showing.namesTurn === turn;
    const decoder = showing.decoder;
    const held = await sectionNames(showing);
    const { count } = showing.figures;
    const already = new Uint8Array(count);
    const also = new Int32Array(count);
    const first = new Map();
    const pause = pacer(isCurrent);
    for (let from = 0; from < count; from += FIGURES_PER_PAGE) {
      const figures = await showing.figures.read(from, FIGURES_PER_PAGE);
      for (let k = 0; k < figures.length; ++k) {
        const name = comparable(decoder.decode(figures.at(k).name));
        already[from + k] = held.has(name) ? 1 : 0;
        if (first.has(name)) also[from + k] = first.get(name);
        else first.set(name, from + k + 1);
      }
      if (!await pause()) return;
    }
    if (!isCurrent()) return;
    Object.assign(showing, { already, also, alreadyCount: already.reduce((n, a) => n + a, 0) });
    for (const entry of showing.entries) markEntry(showing, entry);
    showChoice(showing);
  }

  // The buttons above the figures and the line that says how many presets will be added.
  function showChoice(showing) {
    const { count } = showing.figures;
    choiceBar.hidden = count === 0;
    leaveOutButton.hidden = !showing.alreadyCount;
    if (showing.alreadyCount) {
      const presets = showing.alreadyCount === 1 ? "preset" : "presets";
      leaveOutButton.textContent = `Leave out the ${showing.alreadyCount} ${presets} already in ` +
                                   showing.existing.name;
    }
    chosenLine.hidden = count === 0;
    const tails = showing.chosenCount === count ? [] : showing.libraries.filter(
      (library, r) => showing.figures.perRun[r] > 0 &&
                      library.data.size > HEADER_SIZE + RECORD_SIZE * showing.figures.perRun[r]);
    chosenLine.textContent = `${showing.chosenCount} of them will be added.` + tails.map(
      (library) => ` The end of ${library.name} that makes no whole preset is left out.`).join("");
  }

  // Chooses (or leaves out) the presets `indices`, and brings the download up to date.
  function choose(showing, indices, chosen) {
    const value = chosen ? 1 : 0;
    for (const k of indices) {
      showing.chosenCount += value - showing.chosen[k];
      showing.chosen[k] = value;
    }
    for (const entry of showing.entries) markEntry(showing, entry);
    showChoice(showing);
    // The download and the report of the choice before are gone at once; the new ones follow
    // shortly.
    offerDownload("", null);
    ++showing.reportPart;  // a part of the report still being laid out is not wanted now
    reportBox.setAttribute("aria-busy", "true");
    clearTimeout(showing.choiceTimer);
    showing.choiceTimer = setTimeout(applyChoice, CHOICE_MILLISECONDS, showing);
  }

  // A library made of the header and the chosen whole records of library `r`, byte for byte as
  // they stand in it; null when none of its presets is chosen.
  function chosenLibrary(showing, r, first) {
    const library = showing.libraries[r];
    const parts = [library.data.slice(0, HEADER_SIZE)];
    for (let k = 0; k < showing.figures.perRun[r];) {
      if (!showing.chosen[first + k]) {
        ++k;
        continue;
      }
      const start = k;
      while (k < showing.figures.perRun[r] && showing.chosen[first + k]) ++k;
      parts.push(library.data.slice(HEADER_SIZE + start * RECORD_SIZE, HEADER_SIZE + k * RECORD_SIZE));
    }
    return parts.length === 1 ? null : { name: library.name, data: new Blob(parts) };
  }

  // Shows a result of the program: its messages, its EQ file to download and its report (null:
  // none, or not yet).
  function showResult(showing, result) {
    showing.runs = result.runs;
    showMessages(showing);
    offerDownload(showing.eqName, result.changed ? result.eq : null);
    if (result.report === null) return;
    showing.report = result.report;
    showReport(showing);
  }

  // Brings the download and the report up to date with the choice: the whole conversion when
  // every preset is chosen, nothing when none is, and otherwise the program's run on libraries
  // made of the chosen presets.
  async function applyChoice(showing) {
    const turn = ++showing.choiceTurn;
    const isCurrent = () => showing.isCurrent() && showing.choiceTurn === turn;
    showing.subset?.cancel();
    showing.subset = null;
    const { count, perRun } = showing.figures;
    if (showing.chosenCount === count) {
      showResult(showing, showing.full);
      return;
    }
    if (showing.chosenCount === 0) {
      showResult(showing, { runs: [], eq: null, changed: false, report: { size: 0 } });
      return;
    }
    const libraries = [];
    for (let r = 0, first = 0; r < perRun.length; first += perRun[r], ++r) {
      const chosen = chosenLibrary(showing, r, first);
      if (chosen !== null) libraries.push(chosen);
    }
    const subset = bridge.convert({ libraries, existing: showing.existingData,
                                    eqName: showing.eqName, figures: false }, () => {});
    showing.subset = subset;
    try {
      const ready = await subset.ready;
      if (!isCurrent()) return;
      showResult(showing, { runs: ready.runs, eq: ready.eq, changed: changed(showing, ready.eq),
                            report: null });
      const report = await subset.report;
      if (!isCurrent()) return;
      showing.report = report;
      showReport(showing);
    } catch (error) {
      if (isCurrent() && error.name !== "AbortError") errorBox.textContent = `ERROR: ${error.message}`;
    }
  }

  // As the program creates no file for a library it refuses, there is nothing to download when
  // the EQ file is neither new nor grown.
  function changed(showing, eq) {
    return eq !== null && (showing.existing === null || eq.size !== showing.existing.size);
  }

  addAllButton.addEventListener("click", () => {
    if (shown?.figures) choose(shown, shown.chosen.keys(), true);
  });
  addNoneButton.addEventListener("click", () => {
    if (shown?.figures) choose(shown, shown.chosen.keys(), false);
  });
  leaveOutButton.addEventListener("click", () => {
    if (shown?.already) choose(shown, [...shown.already.keys()].filter((k) => shown.already[k]), false);
  });

  // ---- the conversion ----

  function offerDownload(name, blob) {
    if (downloadLink.href) URL.revokeObjectURL(downloadLink.href);
    downloadLink.removeAttribute("href");
    downloadLink.hidden = blob === null;
    if (blob === null) return;
    downloadLink.href = URL.createObjectURL(blob);
    downloadLink.download = name;
    downloadLink.textContent = `Download ${name}`;
  }

  let conversion = null;  // the conversion under way, if any
  let shown = null;  // the showing on the page, for a change of code page
  let conversions = 0;  // counts the conversions begun; only the latest may show its results

  // Removes every result from the page at once.
  function clear() {
    conversion?.cancel();
    conversion = null;
    if (shown) {
      clearTimeout(shown.choiceTimer);
      shown.subset?.cancel();
    }
    shown = null;
    offerDownload("", null);
    errorBox.textContent = "";
    drawing.disconnect();
    reportWatch.disconnect();
    figureList.replaceChildren();
    figureList.removeAttribute("aria-busy");
    delete figureList.dataset.count;
    reportBox.replaceChildren();
    reportBox.removeAttribute("aria-busy");
    for (const nav of [figurePages, reportPages]) pager(nav, 0);
    choiceBar.hidden = true;
    chosenLine.hidden = true;
  }

  // Windows lists a folder with letter case aside: names are compared folded to upper case, and
  // only names that are then equal in their code units.
  function byName(a, b) {
    const order = (x, y) => (x < y ? -1 : x > y ? 1 : 0);
    return order(a.name.toUpperCase(), b.name.toUpperCase()) || order(a.name, b.name);
  }

  // Converts the chosen libraries, in name order, into one EQ file, as one run of the program for
  // each would; then shows everything.
  async function convert() {
    const current = ++conversions;
    const isCurrent = () => current === conversions;
    clear();
    const libraries = [...libraryInput.files].sort(byName);
    if (libraries.length === 0) {
      statusLine.textContent = "Choose a library to convert it.";
      return;
    }
    const existing = existingInput.files[0] || null;
    const eqName = bridge.eqFileName(libraries[0].name, existing);
    const progress = (k) => {
      if (isCurrent()) {
        statusLine.textContent =
          `Converting ${libraries[k].name} (${k + 1} of ${libraries.length})...`;
      }
    };
    progress(0);
    conversion = bridge.convert({
      libraries: libraries.map((file) => ({ name: file.name, data: file })),
      existing: existing && { name: existing.name, data: existing }, eqName }, progress);
    // The messages and the EQ file come first, then the figures, which take a second reading of
    // each library, and the report.
    const pending = conversion;
    let showing = null;
    try {
      const result = await pending.ready;
      if (!isCurrent()) return;
      if (result.unreadable) {
        conversion = null;
        errorBox.textContent = `ERROR: could not read "${result.unreadable}"`;
        statusLine.textContent = "Nothing was converted.";
        return;
      }
      showing = { runs: result.runs, report: null, figures: null, entries: [],
                  decoder: new TextDecoder(codepageSelect.value), figurePage: 0, reportPart: 0,
                  isCurrent, eqName, existing, existingData: existing && { name: existing.name, data: existing },
                  libraries: libraries.map((file) => ({ name: file.name, data: file })),
                  names: await pending.names, already: null, also: null, alreadyCount: 0,
                  chosen: null, chosenCount: 0, choiceTurn: 0, namesTurn: 0, subset: null };
      showing.full = { runs: result.runs, eq: result.eq, changed: changed(showing, result.eq),
                       report: null };
      shown = showing;
      offerDownload(eqName, showing.full.changed ? result.eq : null);
      showMessages(showing);
      statusLine.textContent = "Drawing the presets...";
      const reportShown = pending.report.then((report) => {
        showing.full.report = report;
        if (!isCurrent() || (showing.chosen && showing.chosenCount !== showing.figures.count)) return;
        showing.report = report;
        showReport(showing);
      });
      showing.figures = await pending.figures;
      if (!isCurrent()) return;
      showing.chosen = new Uint8Array(showing.figures.count).fill(1);
      showing.chosenCount = showing.figures.count;
      showChoice(showing);
      await showFigures(showing);
      findNames(showing);
      await reportShown;
    } catch (error) {
      if (isCurrent() && error.name !== "AbortError") {
        errorBox.textContent = `ERROR: ${error.message}`;
        statusLine.textContent = "The conversion failed.";
      }
      return;
    }
    if (!isCurrent()) return;
    conversion = null;
    statusLine.textContent = `${showing.figures.count} presets converted from ` +
                             `${libraries.length} ${libraries.length === 1 ? "library" : "libraries"}.`;
  }

  libraryInput.addEventListener("change", convert);
  existingInput.addEventListener("change", convert);
  codepageSelect.addEventListener("change", () => {
    if (shown) changeCodePage(shown, codepageSelect.value);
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
