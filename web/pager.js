// SPDX-License-Identifier: MIT
// One control for the pages of the figures and the parts of the report: Previous, "Page [k] of
// N" and Next, hidden when there is one page only. Each page shown has an AbortSignal of its
// own, aborted when another page is chosen or the whole is abandoned.
"use strict";

const pager = (() => {
  function clear(nav) {
    nav.replaceChildren();
    nav.hidden = true;
  }

  // Fills `nav` for `count` pages and shows the first: `show(k, signal)` (k from 0) shows page k
  // and may be abandoned through `signal`; its failure goes to `fail`, unless abandoned. Gives
  // { first: a promise of the first page shown, abort(): abandons whatever page is shown }.
  function make(nav, count, noun, show, fail) {
    clear(nav);
    let controller = null;
    const go = (page) => {
      controller?.abort();
      controller = new AbortController();
      const { signal } = controller;
      return Promise.resolve().then(() => show(page, signal)).catch((error) => {
        if (!signal.aborted) fail(error);
      });
    };
    const abort = () => controller?.abort();
    if (count <= 1) return { first: go(0), abort };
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
      const chosen = Math.min(count - 1, Math.max(0, Math.trunc(page) || 0));
      field.value = chosen + 1;
      previous.disabled = chosen === 0;
      next.disabled = chosen === count - 1;
      return go(chosen);
    };
    nav.append(previous, label, next);
    nav.hidden = false;
    return { first: choose(0), abort };
  }

  return { make, clear };
})();
