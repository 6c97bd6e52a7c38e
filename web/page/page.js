// SPDX-License-Identifier: MIT
// The page's controls: a choice of files begins a conversion (session.js), which abandons the
// one before through its AbortController; the controls act on the session shown. Everything a
// session shows goes through one screen, the elements below, and every failure the page did not
// expect ends on it as a failed conversion.
import { offering } from "./download.js";
import * as figureList from "./figure_list.js";
import * as files from "./files.js";
import { latest } from "./latest.js";
import * as pool from "./pool.js";
import * as reportView from "./report_view.js";
import * as session from "./session.js";
import * as wording from "./wording.js";

const element = (id) => document.getElementById(id);
const libraryInput = element("library");
const folderInput = element("folder");
const existingInput = element("existing");
const existingLine = element("existing-chosen");
const existingName = element("existing-name");
const withoutButton = element("without-existing");
const librariesLine = element("libraries-chosen");
const codepageSelect = element("codepage");
const dropZone = element("drop-zone");
const statusLine = element("status");
const errorBox = element("error");
const downloadButton = element("download");
const download = offering(downloadButton);
const chosenLine = element("chosen");
const adviceLine = element("advice");
const choiceBar = element("choice");
const addAllButton = element("add-all");
const addNoneButton = element("add-none");
const leaveOutButton = element("leave-out");

const conversions = latest(); // a new choice of files abandons the conversion before
let shown = null; // the session the controls act on
let existing = null; // the EQ file chosen last (a File), kept as its box is emptied
let statusText = statusLine.textContent; // what the session said last, under a check's line
let checkingText = ""; // while the EQ file is read again at a press, what the status line says

// What every session shows through (session.js), each part as it shows it:
//   status(text), error(text): the status line and the error box;
//   checking(text): what the status line says over the status while a press reads the EQ file
//     again ("" when it is done);
//   offer(make, name): the download, saved as `name`, of what `make()` resolves to at a press (a
//     Blob, or null where there is nothing to save), or none when make is null;
//   offerBusy(busy): whether the download is being made anew (a new code page);
//   advice(text): what to do with the download, beside it ("" when there is none);
//   choiceBar({ line, presets, leaveOut, leftOut }): the line that counts the presets chosen, the
//     count of presets (0 hides the bar), and the button that leaves out those already in the EQ
//     file: its label ("" hides it), and whether it did (it then waits for another choice);
//   figures: { show(view), refresh(view, indices or which(k), chosenOnly) (a promise of them marked),
//     refreshAll(view, signal) } and
//   report: { show(report, options), expect(), settle(), redecode(decoder) }, as
//     figure_list.js and report_view.js draw them.
const screen = {
  status: (text) => {
    statusText = text;
    statusLine.textContent = checkingText || statusText;
  },
  error: (text) => {
    errorBox.textContent = text;
  },
  checking: (text) => {
    checkingText = text;
    statusLine.textContent = checkingText || statusText;
  },
  // The download, made at a press and saved only when its press passed the check.
  offer(make, name) {
    if (make === null) download.offer(null);
    else download.offer(make, name, wording.downloadLabel(name));
  },
  offerBusy(busy) {
    if (busy) downloadButton.parentElement.setAttribute("aria-busy", "true");
    else downloadButton.parentElement.removeAttribute("aria-busy");
  },
  advice(text) {
    adviceLine.hidden = text === "";
    adviceLine.textContent = text;
  },
  choiceBar({ line, presets, leaveOut, leftOut }) {
    choiceBar.hidden = presets === 0;
    chosenLine.hidden = presets === 0;
    leaveOutButton.hidden = leaveOut === "";
    leaveOutButton.textContent = leaveOut;
    leaveOutButton.disabled = leftOut;
    chosenLine.textContent = line;
  },
  figures: figureList,
  report: reportView,
};

function fail(error) {
  if (error?.name === "AbortError") return;
  if (shown !== null) {
    shown.fail(error);
    return;
  }
  screen.status(wording.failed);
  screen.error(wording.failure(error));
}

addEventListener("error", (event) => fail(event.error ?? new Error(event.message)));
addEventListener("unhandledrejection", (event) => fail(event.reason));

// Removes every result from the page at once.
function clear() {
  screen.offer(null);
  screen.advice("");
  screen.offerBusy(false);
  errorBox.textContent = "";
  figureList.clear();
  reportView.clear();
  choiceBar.hidden = true;
  chosenLine.hidden = true;
}

// Converts the chosen libraries ({ libraries, skipped }, from files.js) into one EQ file, as
// one run of the program for each would; then shows everything.
function convert(picked) {
  performance.mark("page:choice");
  const signal = conversions.begin(
    new DOMException("a newer choice of files took over", "AbortError"),
  );
  clear();
  shown = null;
  screen.checking("");
  librariesLine.hidden = picked.libraries.length === 0;
  librariesLine.textContent = wording.librariesLine(picked.libraries.map(({ path }) => path));
  if (picked.libraries.length === 0) {
    screen.status(wording.chooseALibrary + wording.skippedNote(picked.skipped));
    return;
  }
  shown = session.begin(picked, existing, codepageSelect.value, signal, screen);
}

// The EQ file the presets are added to, or none; the conversion shown, if any, begins anew.
function addTo(file) {
  existing = file;
  existingLine.hidden = existing === null;
  existingName.textContent = existing === null ? "" : wording.addedTo(existing.name);
  withoutButton.textContent = existing === null ? "" : wording.without(existing.name);
  if (shown !== null) convert(shown.files);
}

// The files of a box, which is emptied at once: choosing the same file again, changed on disk
// or not, is a new choice (a box that still holds it would not say so).
function taken(input) {
  const picked = files.fromInput(input);
  input.value = "";
  return picked;
}

libraryInput.addEventListener("change", () => convert(taken(libraryInput)));
folderInput.addEventListener("change", () => convert(taken(folderInput)));
existingInput.addEventListener("change", () => {
  const file = existingInput.files[0] ?? null;
  existingInput.value = "";
  addTo(file);
});
// An EQ file chosen by mistake, changed or gone is let go of, without a reload.
withoutButton.addEventListener("click", () => addTo(null));
codepageSelect.addEventListener("change", () => shown?.changeCodepage(codepageSelect.value));

addAllButton.addEventListener("click", () => shown.chooseAll(true));
addNoneButton.addEventListener("click", () => shown.chooseAll(false));
leaveOutButton.addEventListener("click", () => shown.leaveOutAlready());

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
  const entries = files.dropped(event.dataTransfer); // now: they are gone after this handler
  if (entries.length === 0) return;
  files.fromDrop(entries).then(convert).catch(fail);
});

pool.prepare();
