// SPDX-License-Identifier: MIT
// Steps on the page that the page tests and the web benchmark share, for every engine alike.
"use strict";

// Waits until `condition(arg)` holds in the page.
async function waitFor(page, condition, arg = null, seconds = 120) {
  const deadline = Date.now() + seconds * 1000;
  while (!await page.evaluate(condition, arg)) {
    if (Date.now() > deadline) throw new Error(`waited ${seconds} s for ${condition}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// The resources the page fetched that are not under `allowed`, from its own timing records.
async function fetchedResources(page, allowed) {
  const names = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((entry) => entry.name));
  return names.filter((name) => !name.startsWith(allowed) && !/^(blob|data):/.test(name));
}

// Converts a large library, timing when the download is ready, when every figure is reachable,
// and the longest time the page did not answer once the choice reached it (measured alike in
// every engine: the longest gap between two ticks of a timer that asks to run every
// millisecond; the tool's own work of choosing the file comes before and is not the page's).
async function measureLargeConversion(page, file, count) {
  await page.evaluate(() => {
    window.longestTask = 0;
    let last = null;
    document.querySelector("#library").addEventListener("change", () => {
      last = performance.now();
    }, { once: true, capture: true });
    const tick = () => {
      const now = performance.now();
      if (last !== null) window.longestTask = Math.max(window.longestTask, now - last);
      if (last !== null) last = now;
      window.ticking = setTimeout(tick, 1);
    };
    tick();
  });
  const start = Date.now();
  await page.setFiles("#library", file);
  await waitFor(page, () => !document.querySelector("a#download").hidden);
  const ready = Date.now() - start;
  // Up to 10,000 presets every figure is in the page; beyond, the first page of them is, and the
  // rest a page away.
  await waitFor(page, (total) => {
    const figures = document.querySelector("#figures");
    return !figures.hasAttribute("aria-busy") && Number(figures.dataset.count) === total &&
           document.querySelectorAll("figure.preset").length === (total > 10000 ? 1000 : total);
  }, count, 900);
  const figures = Date.now() - start;
  const longestTask = Math.round(await page.evaluate(() => {
    clearTimeout(window.ticking);
    return window.longestTask;
  }));
  return { ready, figures, longestTask };
}

// How long, in milliseconds, a click on the check box of preset `number` takes to reach the
// download: from the click until the download of the new choice is offered.
async function timeChoice(page, number) {
  return Math.round(await page.evaluate(async (which) => {
    const link = document.querySelector("a#download");
    const start = performance.now();
    document.querySelector(`#preset-${which}`).click();
    await new Promise((resolve) => {
      const offered = () => (link.hidden ? requestAnimationFrame(offered) : resolve());
      offered();
    });
    return performance.now() - start;
  }, number));
}

// The report as the page shows it, block by block, each read once it is filled: of each part,
// every block, or only the first and last `sample` blocks (a large report has hundreds). Gives
// the blocks read as { line (the first, from 0), lines, text } and the count of all lines.
async function shownReport(page, sample = Infinity) {
  return page.evaluate(async (most) => {
    const report = document.querySelector("#report");
    const parts = document.querySelector("#report-pages");
    const until = (done) => new Promise((resolve, reject) => {
      const check = () => {
        const answer = done();
        if (answer === null) reject(new Error("a block of the report went away"));
        else if (answer) resolve();
        else requestAnimationFrame(check);
      };
      check();
    });
    await until(() => !report.hasAttribute("aria-busy"));
    const count = parts.hidden ? 1 : Number(parts.querySelector("input").max);
    const blocks = [];
    let line = 0;
    for (let part = 0; part < count; ++part) {
      if (part > 0) {
        const field = parts.querySelector("input");
        field.value = part + 1;
        field.dispatchEvent(new Event("change"));
        await until(() => report.hasAttribute("aria-busy"));
        await until(() => !report.hasAttribute("aria-busy"));
      }
      const all = [...report.querySelectorAll("pre")];
      for (const [k, block] of all.entries()) {
        const lines = Number(block.dataset.lines);
        if (k < most || k >= all.length - most) {
          block.scrollIntoView();
          await until(() => (block.isConnected ? Boolean(block.dataset.shown) : null));
          blocks.push({ line, lines, text: block.textContent });
        }
        line += lines;
      }
    }
    return { blocks, lines: line };
  }, Math.min(sample, 2 ** 31));
}

module.exports = { fetchedResources, measureLargeConversion, shownReport, timeChoice, waitFor };
