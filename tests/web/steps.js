// SPDX-License-Identifier: MIT
// Steps on the page that the page tests and the web benchmark share, for every engine alike.
//
// Every wait has a deadline of its own and says, when it runs out, what it waited for and what
// the page showed then. Every comparison of bulk data happens in the page: the page computes a
// SHA-256 of what it offers or shows, and only a digest crosses the driver; on a mismatch, the
// first place where the bytes differ is fetched, to say where.
"use strict";

const crypto = require("node:crypto");

// A wait polls the page in turns of this many milliseconds: each turn is one call through the
// driver, well within every driver's own limit.
const TURN_MILLISECONDS = 2000;
// The durations of the waits of this run, by what they waited for, for the deadlines' record.
const waited = new Map();

// What the page shows in its status line and error box, for a failure's message.
async function pageState(page) {
  try {
    return await page.evaluate(() => ({
      status: document.querySelector("#status")?.textContent,
      error: document.querySelector("#error")?.textContent,
    }));
  } catch (error) {
    return { unreadable: error.message };
  }
}

// Waits until `condition(arg)` holds in the page, at most `seconds`; `what` names the wait.
async function waitFor(page, what, condition, arg = null, seconds = 120) {
  const start = Date.now();
  const deadline = start + seconds * 1000;
  for (;;) {
    const left = deadline - Date.now();
    // The condition goes into the script the driver runs: the page's policy forbids eval.
    const held = await page.evaluate(
      `async (value, turn) => {
      const test = ${condition};
      const until = performance.now() + turn;
      while (!(await test(value))) {
        if (performance.now() > until) return false;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return true;
    }`,
      arg,
      Math.max(0, Math.min(TURN_MILLISECONDS, left)),
    );
    if (held) break;
    if (Date.now() >= deadline) {
      throw new Error(
        `waited ${seconds} s for ${what}; the page shows ` + JSON.stringify(await pageState(page)),
      );
    }
  }
  const took = (Date.now() - start) / 1000;
  waited.set(what, Math.max(waited.get(what) ?? 0, took));
}

// The longest time each wait of this run took, in seconds.
function waitTimes() {
  return [...waited.entries()].sort((a, b) => b[1] - a[1]);
}

function sha256(bytes) {
  return crypto.createHash("sha256").update(bytes).digest("hex");
}

// Computes, in the page, the digest of the bytes that `source(arg)` gives there (a Blob, bytes
// or text, or null): { size, sha256 }, or null. With `chunk`, also the digest of each piece of
// that many bytes.
async function pageDigest(page, source, arg = null, chunk = 0) {
  return page.evaluate(
    `async (value, pieceSize) => {
    const from = ${source};
    const found = await from(value);
    if (found === null || found === undefined) return null;
    const bytes = found instanceof Blob ? new Uint8Array(await found.arrayBuffer())
      : typeof found === "string" ? new TextEncoder().encode(found) : found;
    const hex = async (data) => [...new Uint8Array(await crypto.subtle.digest("SHA-256", data))]
      .map((byte) => byte.toString(16).padStart(2, "0")).join("");
    const pieces = [];
    for (let at = 0; pieceSize > 0 && at < bytes.length; at += pieceSize) {
      pieces.push(await hex(bytes.subarray(at, at + pieceSize)));
    }
    return { size: bytes.length, sha256: await hex(bytes), pieces };
  }`,
    arg,
    chunk,
  );
}

const PIECE = 1 << 16;

function hexdump(bytes, start) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    lines.push(
      `${(start + at).toString(16).padStart(8, "0")}  ${[...row]
        .map((byte) => byte.toString(16).padStart(2, "0"))
        .join(" ")}  ${[...row]
        .map((byte) => (byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : "."))
        .join("")}`,
    );
  }
  return lines.join("\n");
}

// Checks that `source(arg)` gives, in the page, exactly `expected` (a Buffer): compared by digest;
// on a mismatch, the first differing place is fetched and shown. `what` names it.
async function expectSameBytes(page, what, expected, source, arg = null) {
  const shown = await pageDigest(page, source, arg);
  if (shown === null) throw new Error(`${what}: the page offers nothing`);
  if (shown.sha256 === sha256(expected) && shown.size === expected.length) return;
  const pieces = (await pageDigest(page, source, arg, PIECE)).pieces;
  let first = pieces.findIndex(
    (digest, k) => digest !== sha256(expected.subarray(k * PIECE, (k + 1) * PIECE)),
  );
  if (first < 0) first = pieces.length;
  const at = first * PIECE;
  const got = Buffer.from(
    await page.evaluate(
      `async (value, start, end) => {
    const from = ${source};
    const found = await from(value);
    const bytes = found instanceof Blob ? new Uint8Array(await found.slice(start, end).arrayBuffer())
      : (typeof found === "string" ? new TextEncoder().encode(found) : found).subarray(start, end);
    return [...bytes];
  }`,
      arg,
      at,
      at + PIECE,
    ),
  );
  const want = expected.subarray(at, at + PIECE);
  let byte = 0;
  while (byte < got.length && byte < want.length && got[byte] === want[byte]) ++byte;
  const around = Math.max(0, byte - 32);
  throw new Error(
    `${what}: ${shown.size} bytes in the page, ${expected.length} expected; the first ` +
      `difference is at byte ${at + byte}\npage:\n${hexdump(
        got.subarray(around, around + 96),
        at + around,
      )}\nexpected:\n` +
      `${hexdump(want.subarray(around, around + 96), at + around)}`,
  );
}

// The resources the page fetched that are not under `allowed`, from its own timing records.
async function fetchedResources(page, allowed) {
  const names = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((entry) => entry.name),
  );
  return names.filter((name) => !name.startsWith(allowed) && !/^(blob|data):/.test(name));
}

// Starts counting, in the page, the longest time it did not answer: the longest gap between two
// ticks of a timer that asks to run every millisecond, from the choice of a library on (or from
// now, with `now`), and the moment its status first says the conversion is done.
async function watchStalls(page, now = false) {
  await page.evaluate((fromNow) => {
    window.longestStall = 0;
    window.convertedAt = null;
    let last = fromNow ? performance.now() : null;
    document.querySelector("#library").addEventListener(
      "change",
      () => {
        last = performance.now();
      },
      { once: true, capture: true },
    );
    const status = document.querySelector("#status");
    const done = / converted from |^No preset was converted|^Nothing was converted/;
    new MutationObserver(() => {
      if (window.convertedAt === null && done.test(status.textContent)) {
        window.convertedAt = performance.now();
      }
    }).observe(status, { childList: true, characterData: true, subtree: true });
    clearTimeout(window.ticking);
    const tick = () => {
      const at = performance.now();
      if (last !== null) window.longestStall = Math.max(window.longestStall, at - last);
      if (last !== null) last = at;
      window.ticking = setTimeout(tick, 1);
    };
    tick();
  }, now);
}

// The times of a conversion watched (watchStalls), in milliseconds from the choice of its
// library, from the page's own marks (performance.mark; the worker's are on the page's timeline
// as "worker:..."): the download offered, every figure of the first page drawn, the report's
// first part shown, the notes marked, and done (the status says it); the longest stall; and the
// phases on the way.
function conversionTimes(page) {
  return page.evaluate(() => {
    clearTimeout(window.ticking);
    const marks = (name) => performance.getEntriesByName(name);
    const choice = marks("page:choice")[0]?.startTime ?? NaN;
    const at = (name) => Math.round((marks(name)[0]?.startTime ?? NaN) - choice);
    const last = (name) => Math.round((marks(name).at(-1)?.startTime ?? NaN) - choice);
    const runs = marks("worker:run");
    const ended = marks("worker:run-ended");
    return {
      offered: at("page:download"),
      figures: at("page:figures"),
      report: at("page:report"),
      notes: at("page:notes-marked"),
      done: Math.round(window.convertedAt - choice),
      longestStall: Math.round(window.longestStall),
      phases: {
        "runs (converting as the library is read)": Math.round(
          ended.reduce((sum, mark, k) => sum + mark.startTime - runs[k].startTime, 0),
        ),
        "the runs ended": last("worker:run-ended"),
        "the EQ file read whole, beside them": at("worker:eq-file-read"),
        "what they made handed over": at("page:places"),
        "the figures handed over": at("worker:figures-made"),
        "the notes handed over": at("page:notes"),
      },
    };
  });
}

// Converts a large library, timing it (conversionTimes) until every figure of the first page is
// in and the conversion is done.
async function measureLargeConversion(page, file, count, seconds = 900) {
  await watchStalls(page);
  await page.setFiles("#library", file);
  await waitFor(
    page,
    `the figures of ${count} presets, and the conversion done`,
    (total) =>
      window.convertedAt !== null &&
      !document.querySelector("#figures").hasAttribute("aria-busy") &&
      Number(document.querySelector("#figures").dataset.count) === total &&
      document.querySelectorAll("figure.preset").length ===
        Math.min(total, total > 10000 ? 1000 : total),
    count,
    seconds,
  );
  return conversionTimes(page);
}

// How long, in milliseconds, a click on `selector` takes to reach the download: from the click
// until the download of the new choice is offered (the page marks each offer, page:download),
// within `seconds`.
async function timeClick(page, selector, seconds = 300) {
  return Math.round(
    await page.evaluate(
      async (clicked, most) => {
        const offers = () => performance.getEntriesByName("page:download");
        const before = offers().length;
        const start = performance.now();
        document.querySelector(clicked).click();
        while (offers().length === before) {
          if (performance.now() - start > most * 1000) {
            throw new Error(`a click on ${clicked} offered no download within ${most} s`);
          }
          await new Promise((resolve) => setTimeout(resolve, 1));
        }
        return offers()[before].startTime - start;
      },
      selector,
      seconds,
    ),
  );
}

// Presses the download button `selector` as a user does, in the page, and resolves to what its
// press saved: a Blob, with `savedAs` the name it was saved under, or null when the press saved
// nothing (its check did not pass) or there is no button to press. The page saves through an
// anchor made for the moment; it is caught as it is clicked, and its Blob fetched there and then.
// A press that has not ended within `seconds` rejects, and says so.
function pressInPage(selector, seconds) {
  const button = document.querySelector(selector);
  if (button === null || button.hidden) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const click = HTMLAnchorElement.prototype.click;
    let saved = null;
    HTMLAnchorElement.prototype.click = function () {
      const name = this.download;
      saved = fetch(this.href)
        .then((response) => response.blob())
        .then((blob) => Object.assign(blob, { savedAs: name }));
    };
    const until = performance.now() + seconds * 1000;
    const ended = () => {
      if (button.hasAttribute("aria-busy")) {
        if (performance.now() < until) {
          setTimeout(ended, 5);
          return;
        }
        reject(new Error(`the press of ${selector} did not end within ${seconds} s`));
      }
      HTMLAnchorElement.prototype.click = click;
      resolve(saved);
    };
    button.click();
    ended();
  });
}

// The source, for pageDigest and expectSameBytes, of what a press of the download button
// `selector` saves (pressInPage).
function savedBy(selector, seconds = 120) {
  return `() => (${pressInPage})(${JSON.stringify(selector)}, ${seconds})`;
}

// The name a press of the download button `selector` saves its file under, or null.
async function savedName(page, selector) {
  return page.evaluate(`async () => ((await (${savedBy(selector)})())?.savedAs ?? null)`);
}

// How long a click on the check box of preset `number` takes to reach the download.
function timeChoice(page, number) {
  return timeClick(page, `#preset-${number}`);
}

module.exports = {
  savedBy,
  savedName,
  expectSameBytes,
  conversionTimes,
  fetchedResources,
  measureLargeConversion,
  pageDigest,
  pageState,
  sha256,
  timeChoice,
  timeClick,
  waitFor,
  waitTimes,
  watchStalls,
};
