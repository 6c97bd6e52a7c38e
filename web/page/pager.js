// SPDX-License-Identifier: MIT
// One control for the pages of the figures and the parts of the report: Previous, "Page [k] of
// N" and Next, hidden when there is one page only. Each page shown has an AbortSignal of its
// own, aborted when another page is chosen or the whole is abandoned.
import { latest } from "./latest.js";

export function clear(nav) {
  nav.replaceChildren();
  nav.hidden = true;
}

// The page chosen when the field or a button asks for `page` (from 0): within 0 to count - 1,
// and the first where it says no number.
export function pageOf(page, count) {
  return Math.min(count - 1, Math.max(0, Math.trunc(page) || 0));
}

// Which of the buttons are disabled on page `chosen` (from 0) of `count`.
export function disabled(page, count) {
  return { previous: page === 0, next: page === count - 1 };
}

// Fills `nav` for `count` pages and shows the first: `show(k, signal)` (k from 0) shows page k
// and may be abandoned through `signal`; its failure goes to `fail`, unless abandoned. `within`
// abandons the whole. Gives a promise of the first page shown.
export function make(nav, count, noun, show, fail, within) {
  clear(nav);
  const shown = latest(within);
  const go = (page) => {
    const signal = shown.begin();
    return Promise.resolve()
      .then(() => show(page, signal))
      .catch((error) => {
        if (!signal.aborted) fail(error);
      });
  };
  if (count <= 1) return go(0);
  const field = document.createElement("input");
  const button = (text, step) => {
    const made = document.createElement("button");
    made.type = "button";
    made.textContent = text;
    made.addEventListener("click", () => choose(Number(field.value) - 1 + step));
    return made;
  };
  field.type = "number";
  field.min = 1;
  field.max = count;
  field.value = 1;
  field.setAttribute("aria-label", `${noun} number, of ${count}`);
  field.addEventListener("change", () => choose(Number(field.value) - 1));
  const label = document.createElement("span");
  label.append(`${noun} `, field, ` of ${count}`);
  const previous = button("Previous", -1);
  const next = button("Next", 1);
  const choose = (page) => {
    const shownPage = pageOf(page, count);
    field.value = shownPage + 1;
    ({ previous: previous.disabled, next: next.disabled } = disabled(shownPage, count));
    return go(shownPage);
  };
  nav.append(previous, label, next);
  nav.hidden = false;
  return choose(0);
}
