// SPDX-License-Identifier: MIT
// The list of presets: a figure for each, with its check box, its name, its note and its chart
// (chart.js), all of them in the page or a page of them at a time (presets.pageOf). Figures are
// added in groups, a few a turn, and a group's charts are drawn when it nears the screen.
//
// What the list shows comes from a view: { presets (presets.js), decoder, isChosen(k),
// noteOf(k), toggle(k, checked), fail(error) }.

import * as chart from "./chart.js";
import { busyWhile, latest } from "./latest.js";
import * as pager from "./pager.js";
import { pageOf } from "./presets.js";
import { MARKED_AT_ONCE, frame, pacer } from "./turns.js";

const GROUP_SIZE = 20;
// Figures are made for `first` milliseconds a frame at first, then added; at most `most`, and
// half as long after a frame longer than `longFrame`.
const FIGURES_MILLISECONDS = { first: 3, most: 8, longFrame: 33 };
// Charts are made for this long at a time, once a frame, and this many at most: a chart costs
// the browser far more to lay out than to make (25 charts made in 3 ms took Chromium a frame of
// 45 ms to lay out and paint).
const CHARTS_MILLISECONDS = 3;
const CHARTS_A_FRAME = 6;
const list = document.getElementById("figures");
const pages = document.getElementById("figure-pages");
const listBusy = (busy) =>
  busy ? list.setAttribute("aria-busy", "true") : list.removeAttribute("aria-busy");

let view = null;
let entries = []; // the figures on the page: { k, element, box, label, svg, note }
const groups = new WeakMap(); // of each group on the page: its entries, until drawn
const waiting = []; // entries whose charts are to be drawn
let drawing = false;

// A figure with its check box and its caption, copied from one made once; its chart comes when
// it nears the screen. The caption labels the box; a note, when there is one, describes it.
let blank = null;

function made() {
  if (blank === null) {
    blank = document.createElement("figure");
    blank.className = "preset";
    const caption = document.createElement("figcaption");
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    label.append(box, document.createElement("span"));
    caption.append(label);
    blank.append(caption);
  }
  return blank.cloneNode(true);
}

// The boxes tell their preset by their id: one listener for all of them (below).
const BOX_ID = /^preset-(\d+)$/;

function entryOf(k) {
  const element = made();
  const label = element.firstChild.firstChild;
  const box = label.firstChild;
  box.id = `preset-${k + 1}`;
  return { k, element, box, label: label.lastChild, svg: null, note: null };
}

list.addEventListener("change", (event) => {
  const number = BOX_ID.exec(event.target.id);
  if (number !== null) view.toggle(Number(number[1]) - 1, event.target.checked);
});

// Shows the box of `entry` as the view has it now: checked, or its figure set apart.
function markChosen(entry) {
  const chosen = view.isChosen(entry.k);
  entry.box.checked = chosen;
  entry.element.classList.toggle("left-out", !chosen);
}

// Shows the name, the box and the note of `entry` as the view has them now.
function mark(entry) {
  const { k } = entry;
  const name = view.decoder.decode(view.presets.name(k));
  entry.label.textContent = `${k + 1}. ${name}`;
  if (entry.svg !== null) chart.title(entry.svg, name);
  markChosen(entry);
  const note = view.noteOf(k);
  if (note !== "" && entry.note === null) {
    entry.note = document.createElement("p");
    entry.note.className = "note";
    entry.note.id = `note-${k + 1}`;
    entry.element.insertBefore(entry.note, entry.svg); // before the chart, if drawn
    entry.box.setAttribute("aria-describedby", entry.note.id);
  }
  if (entry.note !== null) entry.note.textContent = note;
}

// Gives a figure its chart, named as the figure is.
function draw(entry) {
  entry.svg = chart.make();
  chart.title(entry.svg, view.decoder.decode(view.presets.name(entry.k)));
  chart.draw(entry.svg, view.presets.figure(entry.k));
  entry.element.append(entry.svg);
}

// Draws the waiting charts, a few each time the browser draws, bounded by time and by count. A
// chart that fails is said, and the rest are drawn.
async function drawWaiting() {
  if (drawing) return;
  drawing = true;
  try {
    while (waiting.length > 0) {
      await frame();
      const start = performance.now();
      for (
        let made = 0;
        waiting.length > 0 &&
        made < CHARTS_A_FRAME &&
        performance.now() - start < CHARTS_MILLISECONDS;
        ++made
      ) {
        const entry = waiting.shift();
        try {
          if (entry.element.isConnected) draw(entry);
        } catch (error) {
          view.fail(error);
        }
      }
    }
  } finally {
    drawing = false;
  }
}

const nearScreen = new IntersectionObserver(
  (sightings) => {
    for (const { target: group, isIntersecting } of sightings) {
      if (!isIntersecting || !groups.has(group)) continue;
      nearScreen.unobserve(group);
      waiting.push(...groups.get(group));
      groups.delete(group);
    }
    drawWaiting().catch((error) => view.fail(error));
  },
  { rootMargin: "600px" },
);

// Shows the figures from `first` on, `count` of them, in groups and turns.
async function showPage(first, count, signal) {
  nearScreen.disconnect();
  waiting.length = 0;
  list.replaceChildren();
  entries = [];
  await busyWhile(listBusy, signal, () => addFigures(first, count, signal)); // every figure in
  performance.mark("page:figures");
}

// A group of figures from `from`, made apart from the page.
function groupOf(from, end) {
  const group = document.createElement("div");
  group.className = "group";
  const added = [];
  for (let k = from; k < Math.min(from + GROUP_SIZE, end); ++k) {
    const entry = entryOf(k);
    mark(entry);
    added.push(entry);
    group.append(entry.element);
  }
  entries.push(...added);
  groups.set(group, added);
  return group;
}

// Adds the figures to the page a piece each frame: the browser's own work on the figures added
// (their style, and their layout where it lays out more than those near the screen, as WebKit
// does) costs it several times what making them took, and a piece and that work must fit in a
// frame (pieces of a turn's work made stalls of 40 to 110 ms at 10,000 presets). A piece is
// the groups made in `budget` milliseconds, which grows while the frames come quickly and is
// halved after one that did not, so each engine adds as much a frame as it lays out in time.
async function addFigures(first, count, signal) {
  let budget = FIGURES_MILLISECONDS.first;
  let frameStart = performance.now();
  for (let from = first; from < first + count;) {
    const made = document.createDocumentFragment();
    const start = performance.now();
    do {
      made.append(groupOf(from, first + count));
      from += GROUP_SIZE;
    } while (from < first + count && performance.now() - start < budget);
    const added = [...made.children];
    list.append(made);
    for (const group of added) nearScreen.observe(group);
    if (added[0].previousSibling === null) {
      requestAnimationFrame(() => performance.mark("page:first-paint"));
    }
    await frame();
    signal.throwIfAborted();
    const frameTook = performance.now() - frameStart;
    frameStart = performance.now();
    const { longFrame, most } = FIGURES_MILLISECONDS;
    budget = frameTook > longFrame ? Math.max(1, budget / 2) : Math.min(most, budget + 1);
  }
}

// The presets shown, from the first shown on: clear() abandons them, and a newer show().
const shown = latest();

// Shows the presets of `newView`, all of them or the first page, until cleared. Resolves once
// the first page is in.
export async function show(newView) {
  clear();
  view = newView;
  const { count } = view.presets;
  list.dataset.count = count;
  await pager.make(
    pages,
    pageOf(0, count).pages,
    "Page",
    (page, signal) => {
      const { first, count: onPage } = pageOf(page, count);
      return showPage(first, onPage, signal);
    },
    view.fail,
    shown.begin(),
  );
}

// The figures on the page of the presets `indices` again, as the view has them now (notes, or
// new names; with `chosenOnly`, only their boxes: a new choice): up to MARKED_AT_ONCE at once,
// more in turns (the notes of an EQ file that holds half of 10,000 names are 5,000 figures
// marked, a stall of a frame and more). `indices` may instead tell of preset k whether it is
// one of them: the notes of a million presets are then a look at each figure on the page, not
// a list of half a million. Gives a promise of them all marked; figures taken off the page
// meanwhile are passed over.
export async function refresh(newView, indices, chosenOnly = false) {
  view = newView;
  const pause = pacer(new AbortController().signal);
  const update = chosenOnly ? markChosen : mark;
  if (typeof indices === "function") {
    for (const entry of [...entries]) {
      if (indices(entry.k)) update(entry);
      await pause();
    }
    return;
  }
  for (let done = 0; done < indices.length; done += 1) {
    const first = entries.length > 0 ? entries[0].k : 0;
    const k = indices[done];
    const entry = entries[k - first];
    if (entry !== undefined && entry.k === k) update(entry);
    if (indices.length > MARKED_AT_ONCE) await pause();
  }
}

// Every figure on the page again, as the view has them now (another code page, or a choice of
// all or none), in turns; `signal` abandons it.
export async function refreshAll(newView, signal) {
  view = newView;
  const pause = pacer(signal);
  await busyWhile(listBusy, signal, async () => {
    for (const entry of [...entries]) {
      mark(entry);
      await pause();
    }
  });
}

export function clear() {
  shown.abort(new DOMException("the figures were cleared", "AbortError"));
  nearScreen.disconnect();
  waiting.length = 0;
  list.replaceChildren();
  list.removeAttribute("aria-busy");
  delete list.dataset.count;
  entries = [];
  pager.clear(pages);
}
