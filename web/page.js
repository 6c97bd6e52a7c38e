// SPDX-License-Identifier: MIT
// The page's controls, and what they start: a choice of files starts a conversion (conversion.js)
// and abandons the one before through its AbortController; what the program gives goes to the
// screen by one path, and every failure by another. The list of presets (figure_list.js), the
// report (report_view.js) and the choice of presets (choice.js) draw what they are given.
import * as choice from "./choice.js";
import * as conversion from "./conversion.js";
import { offering } from "./download.js";
import * as figureList from "./figure_list.js";
import * as files from "./files.js";
import { latest } from "./latest.js";
import * as pool from "./pool.js";
import * as presets from "./presets.js";
import { withReplaced } from "./report_parts.js";
import * as reportView from "./report_view.js";
import * as wording from "./wording.js";

const element = (id) => document.getElementById(id);
const libraryInput = element("library");
const folderInput = element("folder");
const existingInput = element("existing");
const codepageSelect = element("codepage");
const dropZone = element("drop-zone");
const statusLine = element("status");
const errorBox = element("error");
const downloadLink = element("download");
const download = offering(downloadLink);
const chosenLine = element("chosen");
const choiceBar = element("choice");
const addAllButton = element("add-all");
const addNoneButton = element("add-none");
const leaveOutButton = element("leave-out");

// A choice of up to this many presets marks their boxes at once.
const MARKED_AT_ONCE = 100;

const conversions = latest();  // a new choice of files abandons the conversion before
let showing = null;  // the conversion on the page, and all the page shows of it (shown())

// The conversion of `files` ({ libraries, skipped }, from files.js) into the EQ file `existing`
// (a File, or null), as the page shows it, from its start on: everything the page shows of it,
// and how it ended.
function shown({ libraries, skipped }, existing, signal) {
  const codepage = codepageSelect.value;
  return {
    signal,  // aborted when a newer choice of files takes over
    files: { libraries, existing, skipped,
             eqName: wording.eqFileName(libraries[0].path, existing) },
    request: null,  // conversion.start's: done, notes, reconvert, choose
    decoder: new TextDecoder(codepage),
    result: { eq: null, places: new Float64Array(0), runs: [] },  // what CONVERTED brought
    presets: presets.none,
    choice: choice.all(0),
    notes: null,  // { already, also, alreadyCount }
    // What a later code page changed: the code page of the runs, the sections and the parts of
    // the report made anew, by preset and by run.
    renamed: { codepage, sections: new Map(), reportParts: new Map() },
    report: null,  // { blob, parts }
    laidOut: { figures: null, report: null },  // promises of the first page of each
    work: { redraw: latest(signal), codepage: latest(signal), choice: latest(signal) },
    outcome: null,  // "unreadable" or "failed" when it ends so
  };
}

// ---- one path for failures ----

function isAbort(error) {
  return error?.name === "AbortError";
}

function fail(error) {
  if (isAbort(error)) return;
  if (showing !== null) showing.outcome = "failed";
  reportView.settle();
  statusLine.textContent = "The conversion failed.";
  errorBox.textContent = `ERROR: ${error?.message ?? String(error)}`;
}

addEventListener("error", (event) => fail(event.error ?? new Error(event.message)));
addEventListener("unhandledrejection", (event) => fail(event.reason));

// ---- one path to the screen ----

function offerDownload(blob) {
  if (blob === null) {
    download.offer(null);
    return;
  }
  performance.mark("page:download");
  const name = showing.files.eqName;
  download.offer(blob, name, `Download ${name}`);
}

// The program's messages, as it noted them (never searched for in its printed text).
function showMessages() {
  errorBox.textContent = showing.result.runs.flatMap((run) => run.messages).map((bytes) => {
    const text = showing.decoder.decode(bytes);
    return text.endsWith("\n") ? text.slice(0, -1) : text;
  }).join("\n");
}

// What the list of presets shows, as the showing has it now.
function view() {
  return { presets: showing.presets, decoder: showing.decoder, fail,
           noteOf: (k) => wording.noteOf(showing.notes, k, showing.files.existing?.name),
           isChosen: (k) => showing.choice.chosen[k] === 1,
           toggle: (k, checked) => choose([k], checked) };
}

// As the program creates no file for a library it refuses, there is nothing to download when
// the EQ file is neither new nor grown.
function changed() {
  const { eq } = showing.result;
  const { existing } = showing.files;
  return eq !== null && (existing === null || eq.size !== existing.size);
}

// The line above the download and the buttons of the choice; with `offer`, the download too.
// Gives a promise of the download offered.
function showChoice(offer = true) {
  const { count } = showing.presets;
  choiceBar.hidden = count === 0;
  chosenLine.hidden = count === 0;
  const label = wording.leaveOutLabel(showing.notes?.alreadyCount ?? 0,
                                      showing.files.existing?.name);
  leaveOutButton.hidden = label === "";
  leaveOutButton.textContent = label;
  chosenLine.textContent = `${showing.choice.count} of them will be added.`;
  return offer ? offerChoice().catch(fail) : Promise.resolve();
}

// Offers the EQ file of the choice as it stands now; a newer choice abandons an older one's.
// Until it is made, there is nothing to download: never the file of a choice gone by.
async function offerChoice() {
  const mine = showing;
  const signal = mine.work.choice.begin();
  offerDownload(null);
  if (!changed()) return;
  const offer = downloadLink.parentElement;
  offer.setAttribute("aria-busy", "true");
  try {
    const { eq, places } = mine.result;
    const made = await choice.eqFile(mine.choice, eq, places, mine.renamed.sections,
                                     (pieces) => mine.request.choose(pieces, signal));
    signal.throwIfAborted();
    offerDownload(made);
  } finally {
    if (!signal.aborted) offer.removeAttribute("aria-busy");  // else a newer one's to say
  }
}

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
  const signal = showing.work.redraw.begin();
  figureList.refreshAll(view(), signal).catch((error) => {
    if (!signal.aborted) fail(error);
  });
}

// Shows the report; gives a promise of its first part on the page.
function showReport() {
  if (showing.report === null) return Promise.resolve();
  const { blob, parts } = showing.report;
  return reportView.show(withReplaced(blob, parts, showing.renamed.reportParts), {
    textDecoder: showing.decoder, fail,
    fileName: wording.reportFileName(showing.files.libraries[0].path),
    small: wording.keepsWholeReport(showing.presets.count),
  });
}

function unreadable(name) {
  showing.outcome = "unreadable";
  errorBox.textContent = `ERROR: could not read "${name}"`;
  statusLine.textContent = "Nothing was converted.";
  reportView.settle();  // no report is on its way
}

function converted(result) {
  showing.result = result;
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
  const mine = showing;
  const noted = await mine.request.notes(codepageSelect.value, mine.signal);
  const before = notedPresets(mine.notes);
  noted.alreadyCount = noted.already.reduce((count, already) => count + already, 0);
  mine.notes = noted;
  figureList.refresh(view(), [...before, ...notedPresets(noted)]);
  showChoice(false);
}

function figuresCame(figures) {
  showing.presets = presets.of(figures);
  showing.laidOut.figures = figureList.show(view());
  showChoice(false);
  askNotes().catch(fail);
  if (showing.renamed.codepage !== codepageSelect.value) reconvert().catch(fail);
}

// The report, laid out once the figures are: they come first on the page's time.
function reportCame({ report, parts }) {
  showing.report = { blob: report, parts };
  showing.laidOut.report = Promise.resolve(showing.laidOut.figures).then(showReport);
}

// ---- another code page ----

// Converts anew, under the code page now chosen, the libraries whose lone preset may take its
// file's name in it, and puts their sections, their parts of the report and their names in
// place. A newer change of code page abandons an older one's, in the worker too.
async function reconvert() {
  const mine = showing;
  const signal = mine.work.codepage.begin();
  const codepage = codepageSelect.value;
  const { results } = await mine.request.reconvert(codepage, signal);
  const names = new Map();
  const { runs } = mine.result;
  for (const [key, result] of Object.entries(results)) {
    const r = Number(key);
    const first = runs.slice(0, r).reduce((count, each) => count + each.sections, 0);
    mine.renamed.reportParts.set(r, result.report);
    if (runs[r].sections === 1) {
      mine.renamed.sections.set(first, result.section);
      names.set(first, new Uint8Array(result.name));
    }
  }
  mine.renamed.codepage = codepage;
  mine.presets = mine.presets.renamed(names);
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

// Converts the chosen libraries ({ libraries, skipped }, from files.js) into one EQ file, as
// one run of the program for each would; then shows everything.
async function convert(chosen) {
  performance.mark("page:choice");
  const signal = conversions.begin(new DOMException("a newer choice of files took over",
                                                    "AbortError"));
  clear();
  showing = null;
  const { libraries, skipped } = chosen;
  if (libraries.length === 0) {
    statusLine.textContent = "Choose a library to convert it." + wording.skippedNote(skipped);
    return;
  }
  const mine = shown(chosen, existingInput.files[0] ?? null, signal);
  showing = mine;
  const progress = (k) => {
    statusLine.textContent = `Converting ${libraries[k].path} (${k + 1} of ${libraries.length})...`;
  };
  progress(0);
  reportView.expect();
  mine.request = conversion.start(
    { libraries, existing: mine.files.existing, eqName: mine.files.eqName,
      codepage: mine.renamed.codepage }, signal,
    { progress, unreadable, converted, figures: figuresCame, report: reportCame });
  try {
    await mine.request.done;
    await Promise.all([mine.laidOut.figures, mine.laidOut.report]);
  } catch (error) {
    if (!signal.aborted) fail(error);
    return;
  }
  if (mine.outcome !== null) return;
  statusLine.textContent = wording.convertedLine(mine.presets.count, libraries.length, skipped);
}

function convertChosen(input) {
  convert(files.fromInput(input)).catch(fail);
}

libraryInput.addEventListener("change", () => convertChosen(libraryInput));
folderInput.addEventListener("change", () => convertChosen(folderInput));
existingInput.addEventListener("change", () => {
  if (showing === null) return;
  const { libraries, skipped } = showing.files;
  convert({ libraries, skipped }).catch(fail);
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
