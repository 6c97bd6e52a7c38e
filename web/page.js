// SPDX-License-Identifier: MIT
// The page's controls, and what they start: a choice of files starts a conversion (conversion.js)
// and abandons the one before through its AbortController; what the program gives goes to the
// screen by one path, and every failure by another. The list of presets (figure_list.js), the
// report (report_view.js) and the choice of presets (choice.js) draw what they are given.
"use strict";

(() => {
  const element = (id) => document.getElementById(id);
  const libraryInput = element("library");
  const folderInput = element("folder");
  const existingInput = element("existing");
  const codepageSelect = element("codepage");
  const dropZone = element("drop-zone");
  const statusLine = element("status");
  const errorBox = element("error");
  const downloadLink = element("download");
  const chosenLine = element("chosen");
  const choiceBar = element("choice");
  const addAllButton = element("add-all");
  const addNoneButton = element("add-none");
  const leaveOutButton = element("leave-out");

  // Up to this many presets the whole report's text stays in the page.
  const REPORT_IN_PAGE = 1000;
  // A choice of up to this many presets marks their boxes at once.
  const MARKED_AT_ONCE = 100;

  let controller = null;  // of the files on the page: a new choice of files aborts it
  let showing = null;  // the conversion on the page, and all the page shows of it

  // ---- one path for failures ----

  function isAbort(error) {
    return error?.name === "AbortError";
  }

  function fail(error) {
    if (isAbort(error)) return;
    if (showing !== null) showing.failed = true;
    reportView.settle();
    statusLine.textContent = "The conversion failed.";
    errorBox.textContent = `ERROR: ${error?.message ?? String(error)}`;
  }

  addEventListener("error", (event) => fail(event.error ?? new Error(event.message)));
  addEventListener("unhandledrejection", (event) => fail(event.reason));
  addEventListener("messageerror", () => fail(new Error("a message could not be read")));

  // ---- one path to the screen ----

  function offerDownload(blob) {
    if (downloadLink.href) URL.revokeObjectURL(downloadLink.href);
    downloadLink.removeAttribute("href");
    downloadLink.hidden = blob === null;
    if (blob === null) return;
    performance.mark("page:download");
    downloadLink.href = URL.createObjectURL(blob);
    downloadLink.download = showing.eqName;
    downloadLink.textContent = `Download ${showing.eqName}`;
  }

  // The program's messages, as it noted them (never searched for in its printed text).
  function showMessages() {
    errorBox.textContent = showing.runs.flatMap((run) => run.messages).map((bytes) => {
      const text = showing.decoder.decode(bytes);
      return text.endsWith("\n") ? text.slice(0, -1) : text;
    }).join("\n");
  }

  // The note beside preset k: its name is in the EQ file already, or an earlier preset's.
  function noteOf(k) {
    const notes = [];
    if (showing.notes?.already[k]) notes.push(`already in ${showing.existing.name}`);
    if (showing.notes?.also[k]) notes.push(`also preset ${showing.notes.also[k]}`);
    return notes.join("; ");
  }

  // What the list of presets shows, as the showing has it now.
  function view() {
    return { presets: showing.presets, decoder: showing.decoder, noteOf, fail,
             isChosen: (k) => showing.choice.chosen[k] === 1,
             toggle: (k, checked) => choose([k], checked) };
  }

  // As the program creates no file for a library it refuses, there is nothing to download when
  // the EQ file is neither new nor grown.
  function changed() {
    return showing.eq !== null &&
           (showing.existing === null || showing.eq.size !== showing.existing.size);
  }

  // The line above the download and the buttons of the choice; with `offer`, the download too.
  // Gives a promise of the download offered.
  function showChoice(offer = true) {
    const { count } = showing.presets;
    const chosen = showing.choice.count;
    choiceBar.hidden = count === 0;
    chosenLine.hidden = count === 0;
    const already = showing.notes?.alreadyCount ?? 0;
    leaveOutButton.hidden = already === 0;
    leaveOutButton.textContent = already === 0 ? "" :
      `Leave out the ${already} ${already === 1 ? "preset" : "presets"} already in ` +
      showing.existing.name;
    chosenLine.textContent = `${chosen} of them will be added.`;
    return offer ? offerChoice().catch(fail) : Promise.resolve();
  }

  // Offers the EQ file of the choice as it stands now; a newer choice abandons an older one's.
  // Until it is made, there is nothing to download: never the file of a choice gone by.
  async function offerChoice() {
    const mine = showing;
    mine.choosing?.abort(new DOMException("a newer choice of presets", "AbortError"));
    const controller = new AbortController();
    mine.choosing = controller;
    offerDownload(null);
    if (!changed()) return;
    const offer = downloadLink.parentElement;
    offer.setAttribute("aria-busy", "true");
    try {
      const made = await choice.eqFile(mine.choice, mine.eq, mine.places, mine.replaced,
                                       (pieces) => mine.conversion.choose(pieces));
      if (controller.signal.aborted || mine.signal.aborted) return;
      offerDownload(made);
    } finally {
      if (!controller.signal.aborted) offer.removeAttribute("aria-busy");  // else a newer one's
    }
  }

  // Chooses (or leaves out) the presets `indices`.
  // Chooses (or leaves out) the presets `indices`. The download comes first: the worker may make
  // it while a few boxes are marked, and many boxes follow it in turns, as the page draws them.
  function choose(indices, chosen) {
    choice.set(showing.choice, indices, chosen);
    const offered = showChoice();
    if (indices.length <= MARKED_AT_ONCE) figureList.refresh(view(), indices, true);
    else offered.then(redrawAll);
  }

  // Chooses (or leaves out) every preset.
  function chooseAll(chosen) {
    choice.set(showing.choice, showing.choice.chosen.keys(), chosen);
    showChoice().then(redrawAll);
  }

  // Every figure on the page anew; a newer redrawing abandons an older one.
  function redrawAll() {
    showing.redrawing?.abort();
    showing.redrawing = new AbortController();
    const { signal } = showing.redrawing;
    figureList.refreshAll(view(), signal).catch((error) => {
      if (!signal.aborted) fail(error);
    });
  }

  // The report, its runs' parts with those made anew under another code page in their places.
  function reportBlob() {
    if (showing.reportReplaced.size === 0) return showing.report;
    return new Blob(showing.reportParts.map(([begin, end], r) =>
      showing.reportReplaced.get(r) ?? showing.report.slice(begin, end)), { type: "text/plain" });
  }

  // Shows the report; gives a promise of its first part on the page.
  function showReport() {
    if (showing.report === null) return Promise.resolve();
    const first = showing.libraries[0].path.split("/").pop();
    const stem = first.lastIndexOf(".") > 0 ? first.slice(0, first.lastIndexOf(".")) : first;
    return reportView.show(reportBlob(), { textDecoder: showing.decoder, fileName: `${stem}.txt`,
                                           small: showing.presets.count <= REPORT_IN_PAGE, fail },
                           showing.signal);
  }

  function converted(result) {
    if (result.unreadable) {
      errorBox.textContent = `ERROR: could not read "${result.unreadable}"`;
      statusLine.textContent = "Nothing was converted.";
      reportView.settle();  // no report is on its way
      return;
    }
    Object.assign(showing, { eq: result.eq, places: result.places, runs: result.runs });
    performance.mark("page:places", { detail: { bytes: result.places.byteLength,
                                                count: result.places.length / 2 } });
    showing.choice = choice.all(result.places.length / 2);
    showMessages();
    showChoice();
    statusLine.textContent = "Drawing the presets...";
  }

  // The presets with a note in `notes` ({ already, also }, or null).
  function notedPresets(notes) {
    const noted = [];
    for (let k = 0; notes !== null && k < notes.already.length; ++k) {
      if (notes.already[k] || notes.also[k]) noted.push(k);
    }
    return noted;
  }

  async function askNotes() {
    const noted = await showing.conversion.notes(codepageSelect.value);
    if (noted === null || showing.signal.aborted) return;
    const before = notedPresets(showing.notes);
    noted.alreadyCount = noted.already.reduce((count, already) => count + already, 0);
    showing.notes = noted;
    figureList.refresh(view(), [...before, ...notedPresets(noted)]);
    showChoice(false);
  }

  function figuresCame(figures) {
    showing.presets = presets.of(figures);
    showing.figuresShown = figureList.show(view(), showing.signal);
    showChoice(false);
    askNotes().catch(fail);
    if (showing.runsCodepage !== codepageSelect.value) reconvert().catch(fail);
  }

  // The report, laid out once the figures are: they come first on the page's time.
  function reportCame({ report, parts }) {
    Object.assign(showing, { report, reportParts: parts });
    showing.reportShown = Promise.resolve(showing.figuresShown).then(showReport);
  }

  // ---- another code page ----

  // Converts anew, under the code page now chosen, the libraries whose lone preset may take its
  // file's name in it, and puts their sections, their parts of the report and their names in
  // place. A newer change of code page abandons an older one's.
  async function reconvert() {
    showing.codepageChange?.abort();
    const change = new AbortController();
    showing.codepageChange = change;
    const codepage = codepageSelect.value;
    const answer = await showing.conversion.reconvert(codepage);
    if (answer === null || change.signal.aborted || showing.signal.aborted) return;
    const names = new Map();
    for (const [key, result] of Object.entries(answer.results)) {
      const r = Number(key);
      const run = showing.runs[r];
      const first = showing.runs.slice(0, r).reduce((count, each) => count + each.sections, 0);
      showing.reportReplaced.set(r, result.report);
      if (run.sections === 1) {
        showing.replaced.set(first, result.section);
        names.set(first, new Uint8Array(result.name));
      }
    }
    showing.runsCodepage = codepage;
    showing.presets = showing.presets.renamed(names);
    figureList.refresh(view(), [...names.keys()]);
    showChoice();
    await Promise.all([showReport(), askNotes()]);
  }

  // A change of code page shows every name, message and line of the report anew, and brings the
  // names of presets saved alone up to date.
  function changeCodepage() {
    if (showing === null) return;
    showing.decoder = new TextDecoder(codepageSelect.value);
    showMessages();
    reportView.redecode(showing.decoder);
    if (showing.presets === presets.none) return;  // the figures will come in this code page
    redrawAll();
    askNotes().catch(fail);
    reconvert().catch(fail);
  }

  // ---- a choice of files ----

  // Removes every result from the page at once.
  function clear() {
    offerDownload(null);
    downloadLink.parentElement.removeAttribute("aria-busy");
    errorBox.textContent = "";
    figureList.clear();
    reportView.clear();
    choiceBar.hidden = true;
    chosenLine.hidden = true;
  }

  // The EQ file is named after the user's own, or else after the first library, with ".eq".
  function eqFileName(firstLibrary, existing) {
    if (existing) return existing.name;
    const name = firstLibrary.split("/").pop();
    const dot = name.lastIndexOf(".");
    const eqName = (dot > 0 ? name.slice(0, dot) : name) + ".eq";
    return eqName === name ? `${eqName}.eq` : eqName;
  }

  function skippedNote(skipped) {
    if (skipped === 0) return "";
    return ` ${skipped} ${skipped === 1 ? "file" : "files"} of another kind ` +
           `${skipped === 1 ? "was" : "were"} skipped.`;
  }

  // Converts the chosen libraries ({ libraries, skipped }, from files.js) into one EQ file, as
  // one run of the program for each would; then shows everything.
  async function convert({ libraries, skipped }) {
    performance.mark("page:choice");
    controller?.abort(new DOMException("a newer choice of files took over", "AbortError"));
    controller = new AbortController();
    const { signal } = controller;
    clear();
    showing = null;
    if (libraries.length === 0) {
      statusLine.textContent = "Choose a library to convert it." + skippedNote(skipped);
      return;
    }
    const existing = existingInput.files[0] ?? null;
    showing = { signal, libraries, existing, eqName: eqFileName(libraries[0].path, existing),
                decoder: new TextDecoder(codepageSelect.value), runsCodepage: codepageSelect.value,
                eq: null, places: new Float64Array(0), runs: [], presets: presets.none,
                choice: choice.all(0), notes: null, replaced: new Map(), report: null,
                reportParts: [], reportReplaced: new Map(), codepageChange: null, choosing: null,
                figuresShown: null, reportShown: null, failed: false, redrawing: null };
    const progress = (k) => {
      statusLine.textContent = `Converting ${libraries[k].path} (${k + 1} of ${libraries.length})...`;
    };
    progress(0);
    reportView.expect();
    showing.conversion = conversion.start(
      { libraries, existing, eqName: showing.eqName, codepage: showing.runsCodepage }, signal,
      { progress, converted, figures: figuresCame, report: reportCame });
    try {
      await showing.conversion.done;
      await Promise.all([showing.figuresShown, showing.reportShown]);
    } catch (error) {
      if (!signal.aborted) fail(error);
      return;
    }
    if (showing.failed || statusLine.textContent === "Nothing was converted.") return;
    const libraryWord = libraries.length === 1 ? "library" : "libraries";
    statusLine.textContent = `${showing.presets.count} presets converted from ` +
                             `${libraries.length} ${libraryWord}.` + skippedNote(skipped);
  }

  function convertChosen(input) {
    convert(files.fromInput(input)).catch(fail);
  }

  libraryInput.addEventListener("change", () => convertChosen(libraryInput));
  folderInput.addEventListener("change", () => convertChosen(folderInput));
  existingInput.addEventListener("change", () => {
    if (showing !== null) convert({ libraries: showing.libraries, skipped: 0 }).catch(fail);
  });
  codepageSelect.addEventListener("change", changeCodepage);

  addAllButton.addEventListener("click", () => chooseAll(true));
  addNoneButton.addEventListener("click", () => chooseAll(false));
  leaveOutButton.addEventListener("click", () => {
    const { already } = showing.notes;
    choose([...already.keys()].filter((k) => already[k]), false);
  });

  // Files and folders dropped anywhere on the drop zone are the libraries; dropped elsewhere on
  // the page they are ignored rather than opened by the browser in place of the page. The zone
  // stays lit while the pointer crosses its children: each of them enters and leaves on its own.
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
    const entries = files.dropped(event.dataTransfer);  // now: they are gone after this handler
    if (entries.length === 0) return;
    files.fromDrop(entries).then(convert).catch(fail);
  });

  pool.prepare();
})();
