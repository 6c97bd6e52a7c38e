// SPDX-License-Identifier: MIT
// The list of presets: a figure for each, with its check box, its name, its note and its chart
// (chart.js). Up to FIGURES_IN_PAGE presets every figure is in the page, where the browser's Find
// finds a preset by name; beyond, they come in pages of FIGURES_PER_PAGE. Figures are added in
// groups, a few a turn, and a group's charts are drawn when it nears the screen.
//
// What the list shows comes from a view: { presets (presets.js), decoder, isChosen(k),
// noteOf(k), toggle(k, checked), fail(error) }.
"use strict";

const figureList = (() => {
  const FIGURES_IN_PAGE = 10000;
  const FIGURES_PER_PAGE = 1000;
  const GROUP_SIZE = 20;
  const list = document.getElementById("figures");
  const pages = document.getElementById("figure-pages");

  let view = null;
  let entries = [];  // the figures on the page: { k, element, box, label, svg, note }
  const groups = new WeakMap();  // of each group on the page: its entries, until drawn
  const waiting = [];  // entries whose charts are to be drawn
  let drawing = false;

  // A figure with its check box, its caption and its empty chart, copied from one made once. The
  // caption labels the box; a note, when there is one, describes it.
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
      blank.append(caption, chart.make());
    }
    return blank.cloneNode(true);
  }

  function entryOf(k) {
    const element = made();
    const box = element.querySelector("input");
    box.id = `preset-${k + 1}`;
    box.addEventListener("change", () => view.toggle(k, box.checked));
    return { k, element, box, label: element.querySelector("span"), svg: element.lastChild,
             note: null };
  }

  // Shows the name, the box and the note of `entry` as the view has them now.
  function mark(entry) {
    const { k } = entry;
    const name = view.decoder.decode(view.presets.name(k));
    entry.label.textContent = `${k + 1}. ${name}`;
    chart.title(entry.svg, name);
    entry.box.checked = view.isChosen(k);
    entry.element.classList.toggle("left-out", !view.isChosen(k));
    const note = view.noteOf(k);
    if (note !== "" && entry.note === null) {
      entry.note = document.createElement("p");
      entry.note.className = "note";
      entry.note.id = `note-${k + 1}`;
      entry.element.insertBefore(entry.note, entry.svg);
      entry.box.setAttribute("aria-describedby", entry.note.id);
    }
    if (entry.note !== null) entry.note.textContent = note;
  }

  // Draws the waiting charts, a few a turn; a chart that fails is said, and the rest are drawn.
  async function drawWaiting() {
    if (drawing) return;
    drawing = true;
    const pause = turns.pacer(new AbortController().signal);
    try {
      while (waiting.length > 0) {
        const entry = waiting.shift();
        try {
          if (entry.element.isConnected) chart.draw(entry.svg, view.presets.figure(entry.k));
        } catch (error) {
          view.fail(error);
        }
        await pause();
      }
    } finally {
      drawing = false;
    }
  }

  const nearScreen = new IntersectionObserver((sightings) => {
    for (const { target: group, isIntersecting } of sightings) {
      if (!isIntersecting || !groups.has(group)) continue;
      nearScreen.unobserve(group);
      waiting.push(...groups.get(group));
      groups.delete(group);
    }
    drawWaiting().catch((error) => view.fail(error));
  }, { rootMargin: "600px" });

  // Shows the figures from `first` on, `count` of them, in groups and turns.
  async function showPage(first, count, signal) {
    nearScreen.disconnect();
    waiting.length = 0;
    list.replaceChildren();
    entries = [];
    list.setAttribute("aria-busy", "true");  // until every figure of the page is in
    try {
      await addFigures(first, count, signal);
    } finally {
      if (!signal.aborted) list.removeAttribute("aria-busy");  // else a newer page's to say
    }
    performance.mark("page:figures");
  }

  async function addFigures(first, count, signal) {
    const pause = turns.pacer(signal);
    for (let from = first; from < first + count; from += GROUP_SIZE) {
      const group = document.createElement("div");
      group.className = "group";
      const added = [];
      for (let k = from; k < Math.min(from + GROUP_SIZE, first + count); ++k) {
        const entry = entryOf(k);
        mark(entry);
        added.push(entry);
      }
      entries.push(...added);
      group.append(...added.map((entry) => entry.element));
      list.append(group);
      groups.set(group, added);
      nearScreen.observe(group);
      if (from === first) requestAnimationFrame(() => performance.mark("page:first-paint"));
      await pause();
    }
  }

  // Shows the presets of `newView`, all of them or the first page; `signal` abandons it, and the
  // pages shown later. Resolves once the first page is in.
  async function show(newView, signal) {
    clear();
    view = newView;
    const { count } = view.presets;
    list.dataset.count = count;
    const perPage = count <= FIGURES_IN_PAGE ? FIGURES_IN_PAGE : FIGURES_PER_PAGE;
    const shown = pager.make(pages, Math.ceil(count / perPage), "Page", (page, pageSignal) =>
      showPage(page * perPage, Math.min(perPage, count - page * perPage), pageSignal), view.fail);
    signal.addEventListener("abort", shown.abort, { once: true });
    await shown.first;
  }

  // The figures on the page again, as the view has them now (a new choice, names or notes).
  function refresh(newView) {
    view = newView;
    for (const entry of entries) mark(entry);
  }

  function clear() {
    nearScreen.disconnect();
    waiting.length = 0;
    list.replaceChildren();
    list.removeAttribute("aria-busy");
    delete list.dataset.count;
    entries = [];
    pager.clear(pages);
  }

  return { show, refresh, clear };
})();
