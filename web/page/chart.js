// SPDX-License-Identifier: MIT
// One preset's chart: the ten Winamp2 bands as Winamp shows them (dashed, circles) and the
// sixteen converted bands (solid, squares) on a logarithmic frequency axis, both preamps in a
// column of their own, and every figure in words for those who do not see the chart. It draws
// the figures the program gave (presets.js) and computes none of them.
//
// A library can hold thousands of presets, so what every chart shares is drawn once, in a hidden
// drawing of its own that the charts refer to: the grids (one for each decibel scale), the legend
// and the markers. A chart itself is then a few elements.

const SVG = "http://www.w3.org/2000/svg";
const BOX = { width: 600, height: 298, left: 48, right: 448, top: 26, bottom: 234 };
const PREAMP_X = { label: 520, winamp: 505, quelmar: 535 };
const LOWEST_HERTZ = 20;
const HIGHEST_HERTZ = 20000;
const FREQUENCY_TICKS = [20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000];
const DECIBEL_STEP = 6;
const SMALLEST_TOP = 12;
const MARKER_SIZE = 7;
const SHARED = "chart-shared";

function element(name, attributes = {}, text = undefined) {
  const made = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
  if (text !== undefined) made.textContent = text;
  return made;
}

function xOf(hertz) {
  const share = Math.log(hertz / LOWEST_HERTZ) / Math.log(HIGHEST_HERTZ / LOWEST_HERTZ);
  return BOX.left + share * (BOX.right - BOX.left);
}

function scale(top) {
  return (decibels) => BOX.top + ((top - decibels) / (2 * top)) * (BOX.bottom - BOX.top);
}

// The decibel scale runs from +top to -top: 12 dB, or more in steps of 6 when a figure needs it.
function topOf(figure) {
  const largest = Math.max(
    SMALLEST_TOP,
    ...[...figure.winamp.decibels, ...figure.quelmar.decibels].map(Math.abs),
  );
  return Math.ceil(largest / DECIBEL_STEP) * DECIBEL_STEP;
}

function hertzLabel(hertz) {
  return hertz >= 1000 ? `${hertz / 1000}k` : `${hertz}`;
}

// ---- what the charts share ----

function sharedDrawing() {
  let shared = document.getElementById(SHARED);
  if (shared) return shared.querySelector("defs");
  shared = element("svg", { id: SHARED, width: 0, height: 0, "aria-hidden": "true" });
  const defs = element("defs");
  for (const kind of ["winamp", "quelmar"]) {
    const center = MARKER_SIZE / 2;
    const marker = element("marker", {
      id: `${kind}-marker`,
      markerUnits: "userSpaceOnUse",
      markerWidth: MARKER_SIZE,
      markerHeight: MARKER_SIZE,
      refX: center,
      refY: center,
    });
    marker.append(
      kind === "winamp"
        ? element("circle", { class: kind, cx: center, cy: center, r: center })
        : element("rect", { class: kind, width: MARKER_SIZE, height: MARKER_SIZE }),
    );
    defs.append(marker);
  }
  defs.append(legend());
  shared.append(defs);
  document.body.append(shared);
  return defs;
}

function legend() {
  const drawn = element("g", { id: "chart-legend" });
  const y = BOX.height - 8;
  for (const [kind, x, text] of [
    ["winamp", BOX.left, "Winamp2, as Winamp shows it"],
    ["quelmar", BOX.left + 270, "Quelmar, as converted"],
  ]) {
    drawn.append(
      element("polyline", {
        class: kind,
        "marker-mid": `url(#${kind}-marker)`,
        points: `${x},${y - 4} ${x + 14},${y - 4} ${x + 28},${y - 4}`,
      }),
      element("text", { class: "legend", x: x + 36, y }, text),
    );
  }
  return drawn;
}

// The grid of the scale from +top to -top, with the preamps' axis, drawn once.
function gridId(top) {
  const id = `chart-grid-${top}`;
  if (document.getElementById(id)) return id;
  const yOf = scale(top);
  const grid = element("g", { id });
  for (let decibels = -top; decibels <= top; decibels += DECIBEL_STEP) {
    grid.append(
      element("line", {
        class: decibels === 0 ? "axis" : "grid",
        x1: BOX.left,
        x2: BOX.right,
        y1: yOf(decibels),
        y2: yOf(decibels),
      }),
      element(
        "text",
        { class: "tick", x: BOX.left - 6, y: yOf(decibels) + 4, "text-anchor": "end" },
        `${decibels > 0 ? "+" : ""}${decibels}`,
      ),
    );
  }
  for (const hertz of FREQUENCY_TICKS) {
    grid.append(
      element("line", {
        class: "grid",
        x1: xOf(hertz),
        x2: xOf(hertz),
        y1: BOX.top,
        y2: BOX.bottom,
      }),
      element(
        "text",
        { class: "tick", x: xOf(hertz), y: BOX.bottom + 16, "text-anchor": "middle" },
        hertzLabel(hertz),
      ),
    );
  }
  grid.append(
    element(
      "text",
      { class: "tick", x: BOX.right, y: BOX.bottom + 30, "text-anchor": "end" },
      "Hz",
    ),
    element(
      "text",
      { class: "tick", x: BOX.left - 6, y: BOX.top - 12, "text-anchor": "end" },
      "dB",
    ),
    element("line", {
      class: "axis",
      x1: PREAMP_X.winamp - 12,
      x2: PREAMP_X.quelmar + 12,
      y1: yOf(0),
      y2: yOf(0),
    }),
    element(
      "text",
      { class: "tick", x: PREAMP_X.label, y: BOX.bottom + 16, "text-anchor": "middle" },
      "Preamp",
    ),
  );
  sharedDrawing().append(grid);
  return id;
}

// ---- one chart ----

// The [hertz, decibels] of a table's bands, in frequency order, and its preamp's decibels.
function curveOf(table) {
  return table.bands.flatMap((band, k) =>
    band.hertz === null ? [] : [[band.hertz, table.decibels[k]]],
  );
}

function preampOf(table) {
  return table.decibels[table.bands.findIndex((band) => band.hertz === null)];
}

function markers(kind) {
  const url = `url(#${kind}-marker)`;
  return { "marker-start": url, "marker-mid": url, "marker-end": url };
}

// One curve: a polyline through the bands, with a marker on each.
function curve(kind, points, yOf) {
  return element("polyline", {
    class: kind,
    ...markers(kind),
    points: points
      .map(([hertz, decibels]) => `${xOf(hertz).toFixed(1)},${yOf(decibels)}`)
      .join(" "),
    "data-decibels": points.map((point) => point[1]).join(" "),
  });
}

function preamp(kind, decibels, yOf) {
  const x = PREAMP_X[kind];
  return element("line", {
    class: `${kind} preamp`,
    "marker-end": `url(#${kind}-marker)`,
    x1: x,
    x2: x,
    y1: yOf(0),
    y2: yOf(decibels),
    "data-decibels": decibels,
  });
}

// The chart's words: every figure of both tables, the raw Winamp2 levels as the report gives
// them.
function describe(figure) {
  const winamp = figure.winamp.bands.map(
    (band, k) => `${band.label} ${figure.winamp.decibels[k]} dB (level ${figure.winamp.raw[k]})`,
  );
  const quelmar = figure.quelmar.bands.map(
    (band, k) => `${band.label} ${figure.quelmar.decibels[k]} dB`,
  );
  return `Winamp2: ${winamp.join(", ")}. Quelmar: ${quelmar.join(", ")}.`;
}

// An empty chart, made by copying one made once: a page may make thousands. `title` names it;
// `draw` gives it its words and its curves.
let blank = null;

export function make() {
  blank ??= element("svg", {
    class: "curve",
    role: "img",
    viewBox: `0 0 ${BOX.width} ${BOX.height}`,
  });
  if (!blank.firstChild) blank.append(element("title"), element("desc"));
  return blank.cloneNode(true);
}

export function title(svg, name) {
  svg.firstChild.textContent = name;
}

export function draw(svg, figure) {
  const top = topOf(figure);
  const yOf = scale(top);
  svg.children[1].textContent = describe(figure);
  svg.append(
    element("use", { href: `#${gridId(top)}` }),
    curve("winamp", curveOf(figure.winamp), yOf),
    curve("quelmar", curveOf(figure.quelmar), yOf),
    preamp("winamp", preampOf(figure.winamp), yOf),
    preamp("quelmar", preampOf(figure.quelmar), yOf),
    element("use", { href: "#chart-legend" }),
  );
}
