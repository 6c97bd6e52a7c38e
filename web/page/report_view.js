// SPDX-License-Identifier: MIT
// The report, as the program printed it: made by the worker a part at a time as it is shown,
// laid out in blocks of lines (report_parts.js). A small report keeps all its text in the page, where Find finds
// it, a screen reader reads it and a selection copies it; a large one's blocks hold their text
// only near the screen. A button saves the whole report as a file, made as it is pressed.

import { offering } from "./download.js";
import { busyWhile, latest } from "./latest.js";
import * as pager from "./pager.js";
import { blockFrom } from "./report_parts.js";
import { pacer } from "./turns.js";
import { reportLabel } from "./wording.js";

const box = document.getElementById("report");
const boxBusy = (busy) =>
  busy ? box.setAttribute("aria-busy", "true") : box.removeAttribute("aria-busy");
const pages = document.getElementById("report-pages");
const download = offering(document.getElementById("report-download"));

// The blocks of the part on the page: each block's bytes, and the decoder they are shown by.
const blocks = new WeakMap();
let decoder = null;
let keepAll = false;

function fill(block) {
  block.textContent = decoder.decode(blocks.get(block));
  block.dataset.shown = "true";
}

const watch = new IntersectionObserver(
  (sightings) => {
    for (const { target: block, isIntersecting } of sightings) {
      if (isIntersecting) {
        fill(block);
      } else if (block.dataset.shown && !keepAll) {
        block.textContent = "";
        delete block.dataset.shown;
      }
    }
  },
  { rootMargin: "200px" },
);

export function clear() {
  shown.abort(new DOMException("the report was cleared", "AbortError"));
  watch.disconnect();
  box.replaceChildren();
  box.removeAttribute("aria-busy");
  pager.clear(pages);
  download.offer(null);
}

// Shows that the report is on its way: what was there is gone at once.
export function expect() {
  clear();
  box.setAttribute("aria-busy", "true");
}

// Shows that nothing more is on its way (the conversion failed).
export function settle() {
  box.removeAttribute("aria-busy");
}

// Shows part `part` of `report` (see show); stops at once when `signal` is aborted.
async function showPart(report, part, signal) {
  await busyWhile(boxBusy, signal, () => layPart(report, part, signal));
  performance.mark("page:report");
}

async function layPart(report, part, signal) {
  const bytes = await report.part(part, signal);
  signal.throwIfAborted();
  watch.disconnect();
  box.replaceChildren();
  const pause = pacer(signal);
  for (let from = 0, to = 0, lines = 0; from < bytes.length; from = to) {
    [to, lines] = blockFrom(bytes, from);
    const block = document.createElement("pre");
    block.style.setProperty("--lines", lines);
    blocks.set(block, bytes.subarray(from, to));
    if (keepAll) fill(block);
    box.append(block);
    watch.observe(block);
    await pause();
  }
}

// The report shown, and its parts: clear() abandons it, and a newer show().
const shown = latest();

// Shows `report` ({ parts, part(k, signal), file(signal) }: how many parts it comes in, a promise
// of the bytes of part k, of the whole report as a Blob), in the code page of `textDecoder`, its
// download named `fileName`, until cleared; `small`: all its text stays in the page. A part
// that fails goes to `fail`.
export async function show(report, { textDecoder, fileName, small, fail }) {
  clear();
  decoder = textDecoder;
  keepAll = small;
  const within = shown.begin();
  download.offer(() => report.file(within), fileName, reportLabel(fileName));
  await pager.make(
    pages,
    report.parts,
    "Part",
    (part, signal) => showPart(report, part, signal),
    fail,
    within,
  );
}

// The blocks on the page again, in the code page of `textDecoder`.
export function redecode(textDecoder) {
  decoder = textDecoder;
  for (const block of box.querySelectorAll("pre[data-shown]")) fill(block);
}
