// SPDX-License-Identifier: MIT
// The presets of a conversion as the page draws them, from the figures the program gave
// (protocol.js, web/program/figures.cc): { count, labels, name(k), figure(k) }. Nothing here is
// computed but where each preset's values begin, and a level's figures are looked up in the
// program's scales; the counts of values per preset are the counts of the labels of the report's
// two tables.

// The labels of a table, each with the frequency it names (null: the preamp).
function bandsOf(labels) {
  return labels.map((padded) => {
    const label = padded.trim();
    const frequency = /^(\d+(?:\.\d+)?) (k?)Hz$/.exec(label);
    return { label, hertz: frequency ? Number(frequency[1]) * (frequency[2] ? 1000 : 1) : null };
  });
}

// `figures` as the worker gives them; `renamed`, a Map of preset to its name (bytes) where a
// later run under another code page changed it.
export function of(figures, renamed = new Map()) {
  const winamp = bandsOf(figures.labels.winamp);
  const quelmar = bandsOf(figures.labels.quelmar);
  const values = (column, k, count) => Array.from(column.subarray(k * count, (k + 1) * count));
  const levels = (k) => values(figures.levels, k, winamp.length);
  return {
    count: figures.nameEnds.length,
    // The name of preset k, as bytes.
    name(k) {
      return (
        renamed.get(k) ??
        figures.names.subarray(k === 0 ? 0 : figures.nameEnds[k - 1], figures.nameEnds[k])
      );
    },
    // What the chart of preset k shows.
    figure(k) {
      return {
        winamp: {
          bands: winamp,
          decibels: levels(k).map((level) => figures.scales.decibels[level]),
          raw: levels(k).map((level) => figures.scales.raw[level]),
        },
        quelmar: { bands: quelmar, decibels: values(figures.gains, k, quelmar.length) },
      };
    },
    // The same presets, with `names` (a Map of preset to bytes) renamed.
    renamed(names) {
      return of(figures, new Map([...renamed, ...names]));
    },
  };
}

// No presets at all, before the figures come.
export const none = {
  count: 0,
  name: () => new Uint8Array(0),
  figure: () => null,
  renamed: () => none,
};

// Up to FIGURES_IN_PAGE presets every figure is in the page, where the browser's Find finds a
// preset by name; beyond, they come in pages of FIGURES_PER_PAGE.
const FIGURES_IN_PAGE = 10000;
const FIGURES_PER_PAGE = 1000;

// Page `page` (from 0) of the figures of `total` presets: { first, count } of the presets it
// shows, and how many pages there are.
export function pageOf(page, total) {
  const perPage = total <= FIGURES_IN_PAGE ? FIGURES_IN_PAGE : FIGURES_PER_PAGE;
  return {
    first: page * perPage,
    count: Math.min(perPage, total - page * perPage),
    pages: Math.ceil(total / perPage),
  };
}
