// SPDX-License-Identifier: MIT
// The page's own logic: the presets as it draws them and their pages, the report cut into parts,
// the names of its downloads and what it says, its turns, and files read in its worker's place.
import assert from "node:assert/strict";
import { test } from "node:test";
import { readInPieces } from "../../../web/page/conversion.js";
import { busyWhile } from "../../../web/page/latest.js";
import * as pager from "../../../web/page/pager.js";
import * as presets from "../../../web/page/presets.js";
import * as reportParts from "../../../web/page/report_parts.js";
import { frame, next, pacer, TURN_MILLISECONDS } from "../../../web/page/turns.js";
import { isReadFailure } from "../../../web/shared/unreadable.js";
import * as wording from "../../../web/page/wording.js";

test("the presets' columns: each preset's name and figures, where they begin", () => {
  const figures = {
    labels: { winamp: [" 60 Hz", "12 kHz", "Preamp"], quelmar: ["  50 Hz", "1.2 kHz", " Preamp"] },
    names: new Uint8Array(Buffer.from("RockJazzPop")),
    nameEnds: Float64Array.of(4, 8, 11),
    raw: Uint16Array.of(0, 1, 2, 10, 11, 12, 65535, 21, 22),
    decibels: Int8Array.of(12, 11, 10, 8, 7, 6, 12, 4, 3),
    gains: Int8Array.of(10, 9, 8, 6, 5, 4, 2, 1, 0),
  };
  const shown = presets.of(figures);
  assert.equal(shown.count, 3);
  assert.deepEqual(
    [0, 1, 2].map((k) => Buffer.from(shown.name(k)).toString()),
    ["Rock", "Jazz", "Pop"],
  );
  const last = shown.figure(2);
  assert.deepEqual(last.winamp.bands, [
    { label: "60 Hz", hertz: 60 },
    { label: "12 kHz", hertz: 12000 },
    { label: "Preamp", hertz: null },
  ]);
  assert.deepEqual(
    [last.winamp.decibels, last.winamp.raw, last.quelmar.decibels],
    [
      [12, 4, 3],
      [65535, 21, 22],
      [2, 1, 0],
    ],
  );
  assert.equal(last.quelmar.bands[1].hertz, 1200);
  const renamed = shown.renamed(new Map([[1, Buffer.from("Blues")]]));
  assert.equal(Buffer.from(renamed.name(1)).toString(), "Blues");
  assert.equal(
    Buffer.from(renamed.renamed(new Map([[0, Buffer.from("Soul")]])).name(1)).toString(),
    "Blues",
    "a second renaming keeps the first",
  );
});

test("the pages of figures: all in the page up to 10,000 presets, then pages of 1,000", () => {
  const table = [
    // presets, page, what it shows
    [0, 0, { first: 0, count: 0, pages: 0 }],
    [10000, 0, { first: 0, count: 10000, pages: 1 }],
    [10001, 0, { first: 0, count: 1000, pages: 11 }],
    [10001, 10, { first: 10000, count: 1, pages: 11 }],
    [14500, 14, { first: 14000, count: 500, pages: 15 }],
  ];
  for (const [count, page, shows] of table)
    assert.deepEqual(presets.pageOf(page, count), shows, `${count}`);
  assert.deepEqual(
    [pager.pageOf(-3, 15), pager.pageOf(20, 15), pager.pageOf("", 15), pager.pageOf(2.7, 15)],
    [0, 14, 0, 2],
  );
  assert.deepEqual(
    [pager.disabled(0, 15), pager.disabled(1, 15), pager.disabled(14, 15)],
    [
      { previous: true, next: false },
      { previous: false, next: false },
      { previous: false, next: true },
    ],
  );
});

test("the report's parts begin at line starts and join to the whole report", async () => {
  const lines = Array.from({ length: 300 }, (_, k) => `line ${k}${"x".repeat(k % 37)}\n`);
  const text = lines.join("") + "no line end at the end";
  const report = new Blob([text]);
  for (const partBytes of [64, 100, 997, text.length, 2 * text.length]) {
    const count = reportParts.partCount(report, partBytes);
    assert.equal(count, Math.ceil(text.length / partBytes));
    const parts = [];
    for (let part = 0; part < count; ++part)
      parts.push(await reportParts.partRange(report, part, partBytes));
    assert.equal(parts[0][0], 0);
    assert.equal(parts.at(-1)[1], text.length);
    const longestLine = Math.max(...text.split("\n").map((line) => line.length + 1));
    for (const [k, [begin, end]] of parts.entries()) {
      assert.ok(
        begin === 0 || begin === text.length || text[begin - 1] === "\n",
        `part ${k} begins at a line start`,
      );
      assert.ok(end - begin <= partBytes + longestLine, `part ${k} of about ${partBytes} bytes`);
      if (k > 0) assert.equal(begin, parts[k - 1][1], `part ${k} follows the one before`);
      assert.ok(end >= begin);
    }
  }
  const bytes = new TextEncoder().encode(text);
  assert.deepEqual(reportParts.blockFrom(bytes, 0, 10), [lines.slice(0, 10).join("").length, 10]);
  const lastLine = bytes.length - "no line end at the end".length;
  assert.deepEqual(reportParts.blockFrom(bytes, lastLine, 10), [bytes.length, 1]);
  assert.deepEqual(
    reportParts.blockFrom(new TextEncoder().encode("\n\nabc\n"), 0, 2),
    [2, 2],
    "empty lines are lines",
  );
});

test("the report with the parts of runs made anew under another code page in their places", async () => {
  const report = new Blob(["first run\n", "second run\n", "third run\n"], { type: "text/plain" });
  const parts = [
    [0, 10],
    [10, 21],
    [21, 31],
  ];
  assert.equal(reportParts.withReplaced(report, parts, new Map()), report);
  const replaced = reportParts.withReplaced(report, parts, new Map([[1, new Blob(["2nd run\n"])]]));
  assert.equal(await replaced.text(), "first run\n2nd run\nthird run\n");
  assert.equal(replaced.type, "text/plain");
});

test("the downloads' names and what the page says", () => {
  const table = [
    // first library, EQ file, the EQ file's download, the report's download
    ["Rock.eqf", null, "Rock.eq", "Rock.txt"],
    ["jazz/old/Soft.Q1", null, "Soft.eq", "Soft.txt"],
    ["My.Jazz.EQF", null, "My.Jazz.eq", "My.Jazz.txt"],
    ["presets.eq", null, "presets.eq.eq", "presets.txt"],
    ["Warm", null, "Warm.eq", "Warm.txt"],
    [".eqf", null, "presets.eq", "presets.txt"], // nothing left but dots: a plain name
    ["saved/..eqf", null, "presets.eq", "presets.txt"],
    [".hidden.eqf", null, "hidden.eq", "hidden.txt"], // a browser would drop the dot anyway
    ["..x.eqf", null, "x.eq", "x.txt"],
    ["Rock.eqf", { name: "Quelmar.eq" }, "Quelmar.eq", "Rock.txt"],
  ];
  for (const [library, existing, eqName, reportName] of table) {
    assert.deepEqual(
      [wording.eqFileName(library, existing), wording.reportFileName(library)],
      [eqName, reportName],
      library,
    );
  }
  assert.deepEqual([999, 1000, 1001].map(wording.keepsWholeReport), [true, true, false]);
  const counted = [
    // presets, libraries, files skipped, whether the program said why, the status line
    [5, 1, 0, false, "5 presets converted from 1 library."],
    [1, 1, 0, false, "1 preset converted from 1 library."],
    [1, 2, 2, false, "1 preset converted from 2 libraries. 2 files of another kind were skipped."],
    [0, 1, 0, true, "Nothing was converted."], // the error box says why
    [0, 1, 0, false, "No preset was converted: the library holds none."],
    [
      0,
      4,
      1,
      false,
      "No preset was converted: the libraries hold none. 1 file of another kind was skipped.",
    ],
  ];
  for (const [presets, libraries, skipped, said, line] of counted) {
    assert.equal(wording.convertedLine(presets, libraries, skipped, said), line);
  }
  const chosenLines = [
    // chosen, presets, the line
    [5, 5, "5 of them will be added."],
    [0, 5, "None of them will be added."],
    [1, 5, "1 of them will be added."],
    [1, 1, "It will be added."],
    [0, 1, "It will not be added."],
  ];
  for (const [chosen, presets, line] of chosenLines) {
    assert.equal(wording.chosenLine(chosen, presets), line, `${chosen} of ${presets}`);
  }
  assert.equal(
    wording.leaveOutLabel(1, "mine.eq", true),
    "The 1 preset already in mine.eq is left out",
  );
  assert.equal(
    wording.leaveOutLabel(3, "mine.eq", true),
    "The 3 presets already in mine.eq are left out",
  );
  assert.equal(wording.leaveOutLabel(0, "mine.eq", true), "");
  assert.match(
    wording.adviceFor("mine.eq", "mine.eq"),
    /^Close the Quelmar player first, then save mine\.eq over your mine\.eq: it holds all that mine\.eq held, and the new presets after it\./,
  );
  assert.match(
    wording.adviceFor("Rock.eq", undefined),
    /^Close the Quelmar player first, then save Rock\.eq in place of the player's EQ file: it holds the new presets alone\./,
  );
  assert.equal(wording.lookingLine("mine.eq"), "Looking for the presets mine.eq holds already...");
  assert.equal(wording.lookingLine(undefined), "Looking for presets of the same name...");
  assert.equal(
    wording.convertedLine(0, 1, 0),
    "No preset was converted: the library holds none.",
    "nothing said: the library holds no preset",
  );
  assert.equal(
    wording.changedSinceChosen("mine.eq"),
    'ERROR: could not read "mine.eq" as it was chosen: it changed since (the player ' +
      "saved it, or a download was saved over it), or it was removed. Choose it again to " +
      "add the presets to it as it is now.",
  );
  assert.equal(
    wording.changedSinceConverted("mine.eq"),
    'ERROR: "mine.eq" changed since it was converted (the player saved it, or a ' +
      "download was saved over it): a download now would lose what it holds. Choose it " +
      "again to add the presets to it as it is now.",
  );
  assert.equal(wording.nothingToDownload, "Nothing to download: choose your EQ file again.");
  assert.equal(
    wording.beyondTheBrowser(8012998, 2),
    "ERROR: the libraries hold 8012998 presets, more than a browser can hold at once " +
      "(about a million). The program converts any number of them: trelvox on Linux, " +
      "trelvox.exe on Windows.",
  );
  assert.match(wording.beyondTheBrowser(8012998, 1), /^ERROR: the library holds 8012998 presets,/);
  const librariesLines = [
    // the libraries chosen, the line beside their box
    [["Rock.eqf"], "Chosen: Rock.eqf."],
    [["a.eqf", "b.q1"], "Chosen: 2 libraries, a.eqf and b.q1."],
    [["a.eqf", "b.eqf", "jazz/c.eqf"], "Chosen: 3 libraries, a.eqf, b.eqf and jazz/c.eqf."],
    [["a", "b", "c", "d", "e"], "Chosen: 5 libraries, a, b, c and 2 more."],
    [["a", "b", "c", "d"], "Chosen: 4 libraries, a, b, c and 1 more."],
  ];
  for (const [paths, line] of librariesLines) assert.equal(wording.librariesLine(paths), line);
  assert.deepEqual(
    [wording.addedTo("mine.eq"), wording.without("mine.eq"), wording.checking("mine.eq")],
    ["The presets are added to mine.eq.", "Go on without mine.eq", "Checking mine.eq…"],
  );
  assert.deepEqual(
    [wording.converting("jazz/Rock.eqf", 1, 3), wording.failure(new Error("no chart"))],
    ["Converting jazz/Rock.eqf (2 of 3)...", "ERROR: no chart"],
  );
  assert.equal(
    wording.adviceFor("Rock.eq", undefined),
    "Close the Quelmar player first, then save Rock.eq in place of the player's EQ file: " +
      "it holds the new presets alone. To add them to the presets the player has, choose " +
      "its EQ file above instead.",
  );
  assert.equal(
    wording.adviceFor("mine.eq", "mine.eq"),
    "Close the Quelmar player first, then save mine.eq over your mine.eq: it holds all " +
      "that mine.eq held, and the new presets after it. A player left open may write its " +
      "own EQ file over it as it closes.",
  );
  assert.equal(wording.skippedNote(252), " 252 files of another kind were skipped.");
  const noted = { already: [1, 0, 1, 0], also: [0, 0, 1, 0] };
  assert.deepEqual(
    [0, 1, 2, 3].map((k) => wording.noteOf(noted, k, "mine.eq")),
    ["already in mine.eq", "", "already in mine.eq; also preset 1", ""],
  );
  assert.equal(wording.noteOf(null, 0, "mine.eq"), "");
  assert.deepEqual(
    [0, 1, 2].map((count) => wording.leaveOutLabel(count, "mine.eq")),
    ["", "Leave out the 1 preset already in mine.eq", "Leave out the 2 presets already in mine.eq"],
  );
});

test("work in turns yields once a turn has lasted its time, and stops once abandoned", async () => {
  let now = 0;
  let yields = 0;
  const clock = {
    now: () => now,
    next: async () => {
      yields += 1;
    },
  };
  const controller = new AbortController();
  const pause = pacer(controller.signal, clock);
  now = TURN_MILLISECONDS;
  await pause();
  assert.equal(yields, 0, "a turn of exactly its time goes on");
  now += 1;
  await pause();
  await pause();
  assert.equal(yields, 1, "one yield, then a new turn");
  controller.abort(new DOMException("a newer page", "AbortError"));
  await assert.rejects(pause(), { name: "AbortError" });
  const late = new AbortController();
  const abortedWhileYielding = pacer(late.signal, {
    now: () => (now += 100),
    next: async () => late.abort(),
  });
  await assert.rejects(
    abortedWhileYielding(),
    { name: "AbortError" },
    "abandoned during the yield",
  );
});

test("a file read by the page in pieces, or null where it cannot be read", async () => {
  const none = async () => {};
  const signal = new AbortController().signal;
  const bytes = new Uint8Array(9 << 20).map((_, k) => k % 253);
  assert.deepEqual(await readInPieces(new Blob([bytes]), bytes.length, signal, none), bytes);
  assert.deepEqual(await readInPieces(new Blob([]), 0, signal, none), new Uint8Array(0));
  assert.equal(
    await readInPieces(new Blob([bytes.subarray(0, 100)]), 101, signal, none),
    null,
    "a file that became shorter",
  );
  assert.equal(
    await readInPieces(new Blob(["x"]), 0, signal, none),
    null,
    "an empty file that grew",
  );
  const failing = (error) => ({
    slice: () => ({ arrayBuffer: () => Promise.reject(error) }),
    arrayBuffer: () => Promise.reject(error),
  });
  for (const error of [
    new DOMException("gone", "NotFoundError"),
    new DOMException("", "NotReadableError"),
    new DOMException("removed (Firefox)", "AbortError"),
  ]) {
    assert.equal(await readInPieces(failing(error), 5, signal, none), null, error.name);
  }
  await assert.rejects(readInPieces(failing(new TypeError("a fault")), 5, signal, none), TypeError);
  const controller = new AbortController();
  const abandoned = readInPieces(new Blob([bytes]), bytes.length, controller.signal, async () =>
    controller.abort(new DOMException("newer", "AbortError")),
  );
  await assert.rejects(abandoned, { message: "newer" }, "abandoned by the page, not unreadable");
});

test("what is a file's failure to be read, as each engine says it", () => {
  const table = [
    // what was thrown, whether it is the file's failure
    [new DOMException("gone", "NotFoundError"), true],
    [new DOMException("changed", "NotReadableError"), true],
    [new DOMException("refused to a worker", "SecurityError"), true],
    [new DOMException("removed (Firefox, on the page)", "AbortError"), true],
    [{ name: "NS_ERROR_FILE_NOT_FOUND" }, true], // Firefox's FileReaderSync
    [{ name: "NS_ERROR_FAILURE" }, true],
    [new DOMException("a slip", "DataCloneError"), false],
    [new TypeError("a fault"), false],
    [{ name: "NotFoundError" }, false], // not said by a browser
    [{ name: "ERROR NS_ERROR_FAILURE" }, false],
    [undefined, false],
  ];
  for (const [error, failure] of table)
    assert.equal(isReadFailure(error), failure, String(error?.name));
});

test("busy while the work runs; a newer piece of work keeps the mark, a failure lets it go", async () => {
  const table = [
    // what the work does, the marks made, what it ends in
    ["ends", async () => 7, [true, false], 7],
    [
      "fails",
      async () => {
        throw new Error("no");
      },
      [true, false],
      "no",
    ],
    ["is superseded", async (controller) => controller.abort(), [true], undefined],
  ];
  for (const [what, work, marks, ended] of table) {
    const controller = new AbortController();
    const made = [];
    const result = await busyWhile(
      (busy) => made.push(busy),
      controller.signal,
      () => work(controller),
    ).catch((error) => error.message);
    assert.deepEqual(made, marks, what);
    assert.equal(result, ended, what);
  }
});

test("turns: a turn is a task of its own, a frame waits for the browser to draw, a pacer keeps time", async (context) => {
  // The turns' channel keeps no Node process alive (it is unref'd): a timer does, meanwhile.
  const alive = setInterval(() => {}, 1000);
  context.after(() => clearInterval(alive));
  const order = [];
  const turn = next();
  assert.ok(turn instanceof Promise);
  turn.then(() => order.push("turn"));
  await Promise.resolve();
  order.push("microtasks");
  await turn;
  await next(); // the channel serves every turn that follows
  assert.deepEqual(order, ["microtasks", "turn"]);
  const drawn = [];
  globalThis.requestAnimationFrame = (callback) => drawn.push(callback);
  try {
    let framed = false;
    const waiting = frame().then(() => {
      framed = true;
    });
    await next();
    assert.equal(framed, false, "no frame yet");
    drawn.shift()(0);
    await waiting;
    assert.equal(framed, true);
  } finally {
    delete globalThis.requestAnimationFrame;
  }
  // With the page's own clock: a turn of work that outlasts TURN_MILLISECONDS yields.
  const pause = pacer(new AbortController().signal);
  const start = performance.now();
  while (performance.now() - start <= TURN_MILLISECONDS + 1) {
    /* a long piece of work */
  }
  let yielded = false;
  const paused = pause().then(() => {
    yielded = true;
  });
  await Promise.resolve();
  await Promise.resolve();
  assert.equal(yielded, false, "it waits for a turn, not for a microtask");
  await paused;
});

test("a band's frequency, from a label that is one; no presets before the figures come", () => {
  const labels = [
    "60 Hz",
    "1.2 kHz",
    "  50 Hz",
    "Preamp",
    "60 Hz!",
    "x60 Hz",
    "1.25 kHz",
    "16 kHz",
  ];
  const figures = {
    labels: { winamp: labels, quelmar: ["Preamp"] },
    names: new Uint8Array(Buffer.from("AB")),
    nameEnds: Float64Array.of(1, 2),
    raw: new Uint16Array(2 * labels.length),
    decibels: new Int8Array(2 * labels.length),
    gains: new Int8Array(2),
  };
  const shown = presets.of(figures);
  assert.deepEqual(
    shown.figure(0).winamp.bands.map(({ hertz }) => hertz),
    [60, 1200, 50, null, null, null, 1250, 16000],
  );
  assert.deepEqual(
    [Buffer.from(shown.name(0)).toString(), Buffer.from(shown.name(1)).toString()],
    ["A", "B"],
  );
  const { none } = presets;
  assert.deepEqual(
    [none.count, none.name(0), none.figure(0), none.renamed(new Map())],
    [0, new Uint8Array(0), null, none],
  );
});
