// SPDX-License-Identifier: MIT
// web/page/session.js: whole conversions driven through stand-ins for the worker (the conversion's
// answers, given by the table) and for the screen (which records what it was shown); and
// web/shared/fingerprint.js, by which a session knows the chosen EQ file again.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as fingerprint from "../../../web/shared/fingerprint.js";
import * as limits from "../../../web/page/limits.js";
import * as session from "../../../web/page/session.js";
import * as wording from "../../../web/page/wording.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// A screen that keeps the last of everything it was shown.
function recordingScreen() {
  const shown = {
    status: "",
    error: "",
    offer: null,
    busy: false,
    bar: null,
    settled: 0,
    figures: null,
    advice: "",
    statuses: [],
    offers: 0,
    checking: [], // what the status line said over the status, at each press's check
  };
  return {
    shown,
    checking: (text) => {
      shown.checking.push(text);
    },
    status: (text) => {
      shown.status = text;
      shown.statuses.push(text);
    },
    advice: (text) => {
      shown.advice = text;
    },
    error: (text) => {
      shown.error = text;
    },
    offer: (blob, name, check) => {
      shown.offer = blob === null ? null : { blob, name, check };
      shown.offers += 1;
    },
    offerBusy: (busy) => {
      shown.busy = busy;
    },
    choiceBar: (bar) => {
      shown.bar = bar;
    },
    figures: {
      show: async (view) => {
        shown.figures = view;
      },
      refresh: () => {},
      refreshAll: async () => {},
    },
    report: {
      show: async () => {},
      expect: () => {},
      settle: () => {
        shown.settled += 1;
      },
      redecode: () => {},
    },
  };
}

// One preset's figures, as web/program/figures.cc gives them, named `name`.
function figuresOf(names) {
  const bytes = Buffer.from(names.join(""));
  let end = 0;
  return {
    labels: { winamp: ["Preamp"], quelmar: [" Preamp"] },
    names: new Uint8Array(bytes),
    nameEnds: Float64Array.from(names, (name) => (end += name.length)),
    raw: new Uint16Array(names.length),
    decibels: new Int8Array(names.length),
    gains: new Int8Array(names.length),
  };
}

// A conversion whose answers the test gives: `started.on` holds the session's handlers, and
// `finish()` ends it.
function standIn() {
  const started = { on: null, job: null, finish: null, reconverted: {}, already: [0, 0] };
  started.start = (job, signal, on) => {
    started.job = job;
    started.on = on;
    return {
      done: new Promise((resolve) => {
        started.finish = resolve;
      }),
      notes: async () => ({ already: Uint8Array.from(started.already), also: new Int32Array(2) }),
      reconvert: async () => ({ results: started.reconverted }),
      choose: async () => new Blob(["copied"]),
    };
  };
  return started;
}

// The worker's answers for a conversion of one preset, Rock, through to its end.
function answerRock(started) {
  started.on.converted({
    appended: new Blob([SECTIONS]),
    places: Float64Array.of(2, 39),
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true }],
  });
  started.on.figures(figuresOf(["Rock"]));
  started.on.report({ report: new Blob(["report"]), parts: [[0, 6]] });
  started.finish();
}

const MINE = "[Mine]\r\nPreAmp=31";
const SECTIONS =
  "\r\n[Rock]\r\nPreAmp=0\r\nDefault=1\r\n\r\n[Pop]\r\nPreAmp=0\r\nDefault=1\r\n\r\n";
const library = { path: "two.eqf", file: new Blob(["a library"]) };

// Converts `two.eqf` into `existing` (a File, or null) and gives the session's answers as the
// worker would; `now` is what the EQ file holds when the download is pressed, or an error its
// read throws.
async function converted(
  existing,
  now = existing,
  { already = [0, 0], runs = null, first = library } = {},
) {
  const screen = recordingScreen();
  const started = standIn();
  const controller = new AbortController();
  const reads = [];
  const fingerprintOf = async (file) => {
    reads.push(file);
    if (now instanceof Error) throw now;
    return fingerprint.ofFile(now);
  };
  started.already = already;
  const libraries = first === library ? [library] : [first, library];
  const conversion = session.begin(
    { libraries, skipped: 0 },
    existing,
    "windows-1252",
    controller.signal,
    screen,
    { start: started.start, fingerprintOf },
  );
  await tick(); // the libraries' sizes are looked at first
  const base = existing?.size ?? 0;
  const read = existing === null ? null : await fingerprint.ofFile(existing);
  const lead = SECTIONS.indexOf("[");
  started.on.converted({
    appended: new Blob([SECTIONS], { type: "application/octet-stream" }),
    places: Float64Array.of(base + lead, base + 39, base + 39, base + SECTIONS.length),
    read,
    runs: runs ?? [{ path: "two.eqf", messages: [], sections: 2, appended: true }],
  });
  started.on.figures(figuresOf(["Rock", "Pop"]));
  started.on.report({ report: new Blob(["report"]), parts: [[0, 6]] });
  started.finish();
  await conversion.done;
  await tick();
  return { screen, started, conversion, controller, reads };
}

const text = async (blob) => Buffer.from(await blob.arrayBuffer()).toString();

test("a conversion into an EQ file: the download is the file's own bytes, then the sections", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, started, reads } = await converted(existing);
  assert.deepEqual(started.job.existing, existing);
  assert.equal(screen.shown.status, "2 presets converted from 1 library.");
  assert.equal(screen.shown.offer.name, "mine.eq");
  assert.equal(await text(screen.shown.offer.blob), MINE + SECTIONS);
  assert.deepEqual(screen.shown.bar, {
    line: "2 of them will be added.",
    presets: 2,
    leaveOut: "",
    leftOut: false,
  });
  assert.equal(reads.length, 0, "nothing is read again before the press");
  assert.equal(await screen.shown.offer.check(), true, "unchanged: the download is given");
  assert.deepEqual(reads, [existing]);
  assert.notEqual(screen.shown.offer, null);
  assert.deepEqual(screen.shown.checking, ["Checking mine.eq…", ""], "said while it reads");
});

test("an EQ file that changed before the press: no download, and a sentence that says why", async () => {
  const table = [
    // what the file holds at the press, or how its read fails
    ["a section the player added", new Blob([MINE + "\r\n[Player]\r\nPreAmp=1\r\n"])],
    ["a download saved over it", new Blob([MINE + SECTIONS])],
    ["the same size, another byte", new Blob([MINE.replace("31", "32")])],
    ["cut short", new Blob([MINE.slice(0, 5)])],
    [
      "refused, as Chromium and WebKit do",
      new DOMException("permission problems", "NotReadableError"),
    ],
    ["removed (Firefox)", new DOMException("gone", "NotFoundError")],
  ];
  for (const [what, now] of table) {
    const { screen } = await converted(new File([MINE], "mine.eq"), now);
    const { check } = screen.shown.offer;
    assert.equal(await check(), false, what);
    assert.equal(screen.shown.offer, null, `${what}: the download is taken away`);
    assert.equal(screen.shown.status, wording.nothingToDownload, what);
    assert.equal(screen.shown.error, wording.changedSinceConverted("mine.eq"), what);
    assert.equal(screen.shown.bar.presets, 0, `${what}: no choice is offered`);
  }
});

test("a fault while the EQ file is checked fails the conversion, said on the page", async () => {
  const { screen } = await converted(new File([MINE], "mine.eq"), new TypeError("a fault"));
  assert.equal(await screen.shown.offer.check(), false);
  assert.equal(screen.shown.status, "The conversion failed.");
  assert.equal(screen.shown.error, "ERROR: a fault");
});

test("without an EQ file the download is the sections alone, and the press reads nothing", async () => {
  const { screen, reads } = await converted(null);
  assert.equal(screen.shown.offer.name, "two.eq");
  assert.equal(await text(screen.shown.offer.blob), SECTIONS);
  assert.equal(await screen.shown.offer.check(), true);
  assert.equal(reads.length, 0);
});

test("an EQ file the worker could not read as it was chosen converts nothing, and says so", async () => {
  const screen = recordingScreen();
  const started = standIn();
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    new File([MINE], "mine.eq"),
    "windows-1252",
    new AbortController().signal,
    screen,
    { start: started.start },
  );
  await tick(); // the libraries' sizes are looked at first
  started.on.unreadable("mine.eq");
  started.finish();
  await conversion.done;
  assert.equal(screen.shown.status, "Nothing was converted.");
  assert.equal(screen.shown.error, wording.changedSinceChosen("mine.eq"));
  assert.equal(screen.shown.offer, null);
  assert.equal(screen.shown.settled, 1, "the report waits for nothing");
});

test("a conversion superseded mid-way shows nothing of what its worker still answers", async () => {
  const screen = recordingScreen();
  const started = standIn();
  const controller = new AbortController();
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    controller.signal,
    screen,
    { start: started.start },
  );
  await tick();
  started.on.progress(0);
  assert.equal(screen.shown.status, "Converting two.eqf (1 of 1)...");
  controller.abort(new DOMException("a newer choice of files took over", "AbortError"));
  screen.shown.status = "the newer conversion's";
  started.on.converted({
    appended: new Blob([SECTIONS]),
    places: Float64Array.of(2, 39),
    read: null,
    runs: [],
  });
  started.on.figures(figuresOf(["Rock"]));
  started.on.unreadable("mine.eq");
  started.finish();
  await conversion.done;
  await tick();
  assert.deepEqual(
    [screen.shown.status, screen.shown.offer, screen.shown.figures, screen.shown.error],
    ["the newer conversion's", null, null, ""],
  );
  conversion.fail(new Error("late"));
  assert.equal(screen.shown.error, "", "a failure after the abort is not said");
});

test("a new code page during a choice puts the renamed section in the download", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, started, conversion } = await converted(existing);
  conversion.choose([0], false); // Rock left out
  await tick();
  const pop = SECTIONS.slice(39);
  assert.equal(await text(screen.shown.offer.blob), MINE + "\r\n" + pop);
  const renamed = "[Popé]\r\nPreAmp=0\r\nDefault=1\r\n\r\n";
  started.reconverted = {
    0: {
      section: Buffer.from(renamed),
      report: new Blob(["r"]),
      name: Buffer.from("Popé"),
      first: 1,
    },
  };
  conversion.changeCodepage("utf-8");
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(await text(screen.shown.offer.blob), MINE + "\r\n" + renamed);
  assert.deepEqual(screen.shown.bar, {
    line: "1 of them will be added.",
    presets: 2,
    leaveOut: "",
    leftOut: false,
  });
  assert.equal(await screen.shown.offer.check(), true);
});

test("a fingerprint tells the bytes apart, however they are cut into pieces", async () => {
  const bytes = Buffer.from("[Mine]\r\nPreAmp=31\r\n".repeat(50));
  const whole = fingerprint.fingerprinter();
  whole.add(bytes);
  for (const piece of [1, 7, 64, bytes.length]) {
    const pieces = fingerprint.fingerprinter();
    for (let at = 0; at < bytes.length; at += piece) pieces.add(bytes.subarray(at, at + piece));
    assert.ok(fingerprint.same(whole.value, pieces.value), `pieces of ${piece}`);
  }
  assert.equal(whole.value.size, bytes.length);
  for (const at of [0, 1, 500, bytes.length - 1]) {
    const changed = Buffer.from(bytes);
    changed[at] ^= 1;
    assert.ok(
      !fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([changed]))),
      `byte ${at} changed`,
    );
  }
  assert.ok(fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([bytes]))));
  assert.ok(!fingerprint.same(whole.value, await fingerprint.ofFile(new Blob([bytes, "\n"]))));
  assert.ok(!fingerprint.same(whole.value, null));
  // Chromium's stream of a changed File fails with a TypeError: a failed read all the same.
  const failing = new ReadableStream({
    pull: (controller) => controller.error(new TypeError("network error")),
  });
  await assert.rejects(
    fingerprint.eachPiece(failing, () => {}),
    (error) => error.name === "NotReadableError" && /network error/.test(error.message),
  );
  const stopped = new AbortController();
  stopped.abort(new DOMException("stopped", "AbortError"));
  await assert.rejects(fingerprint.ofFile(new Blob([bytes]), stopped.signal), /stopped/);
});

// A stand-in for a large file: its size, and the bytes it begins with.
const largeFile = (size, begins) => ({ size, name: "large.eqf", slice: () => new Blob([begins]) });
const SIGNED = "Winamp EQ library file v1.1";

test("libraries beyond what a browser holds are refused at once, and the program named", async () => {
  const table = [
    // the libraries' sizes and starts, the presets said to be beyond (0: converted)
    [[[limits.MOST_LIBRARY_BYTES, SIGNED]], 0],
    [[[limits.MOST_LIBRARY_BYTES + 1, SIGNED]], Math.floor((limits.MOST_LIBRARY_BYTES - 30) / 268)],
    [[[2 ** 31, SIGNED]], Math.floor((2 ** 31 - 31) / 268)],
    [[[2 ** 31, "a film, not a library"]], 0], // refused by the program, as any file that is no library
    [
      [
        [200 << 20, SIGNED],
        [200 << 20, SIGNED],
      ],
      2 * Math.floor(((200 << 20) - 31) / 268),
    ],
    [
      [
        [200 << 20, SIGNED],
        [200 << 20, "not one"],
      ],
      0,
    ],
    [
      [
        [limits.MOST_LIBRARY_BYTES, SIGNED],
        [1, "x"],
      ],
      0,
    ], // the libraries alone are within
    [[[2 ** 31, SIGNED.slice(0, 20)]], 0], // only the start of the signature
    [[[2 ** 31, SIGNED.replace("v1.1", "v1.2")]], 0],
  ];
  for (const [files, beyond] of table) {
    const libraries = files.map(([size, begins]) => ({
      path: "large.eqf",
      file: largeFile(size, begins),
    }));
    assert.equal(await limits.presetsBeyond(libraries), beyond, JSON.stringify(files));
  }
  // Within the limit nothing is read; a start that cannot be read is no library's.
  const read = [];
  assert.equal(
    await limits.presetsBeyond([{ file: largeFile(1000, SIGNED) }], async (file) =>
      read.push(file),
    ),
    0,
  );
  assert.deepEqual(read, []);
  const unreadable = {
    size: 2 ** 31,
    slice: () => ({
      arrayBuffer: async () => {
        throw new Error("gone");
      },
    }),
  };
  assert.equal(await limits.presetsBeyond([{ file: unreadable }]), 0);
  const screen = recordingScreen();
  const started = standIn();
  const libraries = [{ path: "large.eqf", file: largeFile(2 ** 31, SIGNED) }];
  await session.begin(
    { libraries, skipped: 0 },
    null,
    "windows-1252",
    new AbortController().signal,
    screen,
    { start: started.start },
  ).done;
  assert.equal(started.job, null, "nothing is converted");
  assert.equal(screen.shown.status, "Nothing was converted.");
  assert.match(
    screen.shown.error,
    /^ERROR: the library holds 8012998 presets, more than a browser .*trelvox\.exe on Windows\.$/,
  );
  assert.equal(screen.shown.offer, null);
});

test("the download is named after the first library that gave a preset", async () => {
  const header = { path: "header.eqf", file: new Blob(["only a header"]) };
  const runs = [
    { path: "header.eqf", messages: [], sections: 0, appended: false },
    { path: "two.eqf", messages: [], sections: 2, appended: true },
  ];
  const { screen } = await converted(null, null, { runs, first: header });
  assert.equal(screen.shown.offer.name, "two.eq");
  assert.match(screen.shown.advice, /^Close the Quelmar player first, then save two\.eq in place/);
  const mine = await converted(new File([MINE], "mine.eq"), undefined, { runs, first: header });
  assert.equal(mine.screen.shown.offer.name, "mine.eq", "the EQ file chosen names it");
  assert.match(
    mine.screen.shown.advice,
    /save mine\.eq over your mine\.eq: it holds all that mine\.eq held/,
  );
});

test("the page is at work until the notes are there, then counts what it converted", async () => {
  const { screen } = await converted(new File([MINE], "mine.eq"));
  const { statuses } = screen.shown;
  assert.deepEqual(statuses.slice(-2), [
    "Looking for the presets mine.eq holds already...",
    "2 presets converted from 1 library.",
  ]);
});

test("the button that leaves out the presets already in the EQ file says what it did", async () => {
  const { screen, conversion } = await converted(new File([MINE], "mine.eq"), undefined, {
    already: [1, 0],
  });
  assert.deepEqual(screen.shown.bar, {
    line: "2 of them will be added.",
    presets: 2,
    leaveOut: "Leave out the 1 preset already in mine.eq",
    leftOut: false,
  });
  conversion.leaveOutAlready();
  await tick();
  assert.deepEqual(screen.shown.bar, {
    line: "1 of them will be added.",
    presets: 2,
    leaveOut: "The 1 preset already in mine.eq is left out",
    leftOut: true,
  });
  assert.equal(await text(screen.shown.offer.blob), MINE + "\r\n" + SECTIONS.slice(39));
  conversion.chooseAll(true); // undone by "Add all"
  await tick();
  assert.deepEqual(
    [screen.shown.bar.leaveOut, screen.shown.bar.leftOut],
    ["Leave out the 1 preset already in mine.eq", false],
  );
  conversion.leaveOutAlready();
  conversion.choose([1], false); // any other choice too
  assert.equal(screen.shown.bar.leftOut, false);
});

// ---- a fuller conversion: `count` presets P0, P1, ..., what the program said, and a screen
// that records every refresh of the figures and the report it is given ----

const sectionOf = (k) => `[P${k}]\r\nPreAmp=0\r\nDefault=1\r\n\r\n`;

async function conversionOf({
  existing = null,
  count = 3,
  messages = [],
  codepage = "windows-1252",
  already = null,
  refreshAll = async () => {},
  made = true,
  fingerprintOf = fingerprint.ofFile,
  runs = null,
  notes = null,
  results = {},
} = {}) {
  const screen = recordingScreen();
  const refreshed = [];
  const allRefreshed = [];
  let reportShown = null;
  let redecoded = null;
  screen.figures.refresh = (view, indices, chosenOnly) =>
    refreshed.push({ view, indices, chosenOnly });
  screen.figures.refreshAll = (view, signal) => {
    allRefreshed.push({ view, signal });
    return refreshAll(view, signal);
  };
  screen.report.show = async (report, options) => {
    reportShown = { report, options };
  };
  screen.report.redecode = (decoder) => {
    redecoded = decoder;
  };
  const started = standIn();
  started.already = already ?? Array(count).fill(0);
  const asked = { reconvert: [], choose: [] };
  const controller = new AbortController();
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    existing,
    codepage,
    controller.signal,
    screen,
    {
      start: (job, signal, on) => {
        const request = started.start(job, signal, on);
        return {
          ...request,
          notes: notes ?? request.notes,
          reconvert: async (asks) => {
            asked.reconvert.push(asks);
            return { results };
          },
          choose: async (pieces) => {
            asked.choose.push(pieces);
            return new Blob(["copied"], { type: "application/octet-stream" });
          },
        };
      },
      fingerprintOf,
    },
  );
  await tick();
  const base = existing?.size ?? 0;
  const sections = Array.from({ length: count }, (_, k) => sectionOf(k)).join("");
  const places = new Float64Array(2 * count);
  for (let k = 0, at = base; k < count; ++k) {
    places[2 * k] = at;
    at += sectionOf(k).length;
    places[2 * k + 1] = at;
  }
  started.on.converted({
    appended: made ? new Blob([sections], { type: "application/octet-stream" }) : null,
    places,
    read: existing === null ? null : await fingerprint.ofFile(existing),
    runs: runs ?? [{ path: "two.eqf", messages, sections: count, appended: count > 0 }],
  });
  started.on.figures(figuresOf(Array.from({ length: count }, (_, k) => `P${k}`)));
  started.on.report({ report: new Blob(["the report"]), parts: [[0, 10]] });
  started.finish();
  await conversion.done;
  await tick();
  return {
    screen,
    conversion,
    controller,
    refreshed,
    allRefreshed,
    asked,
    sections,
    report: () => reportShown,
    redecoded: () => redecoded,
  };
}

test("the program's messages, as it noted them, in the code page of the names", async () => {
  const messages = [
    Buffer.from('ERROR: "Caf\xe9.eqf" one\n', "latin1"),
    Buffer.from("two, no line end"),
  ];
  const { screen, conversion, redecoded } = await conversionOf({ messages, count: 0 });
  assert.equal(screen.shown.error, 'ERROR: "Café.eqf" one\ntwo, no line end');
  assert.equal(screen.shown.status, "Nothing was converted.", "the messages say why");
  conversion.changeCodepage("windows-1251");
  assert.equal(screen.shown.error, 'ERROR: "Cafй.eqf" one\ntwo, no line end');
  assert.equal(redecoded().encoding, "windows-1251");
  const said = await conversionOf({ messages: [Buffer.from("ERROR: cut\n")], count: 2 });
  assert.equal(said.screen.shown.status, "2 presets converted from 1 library.");
  assert.ok(said.screen.shown.statuses.includes("Drawing the presets..."));
  assert.ok(said.screen.shown.statuses.includes("Looking for presets of the same name..."));
});

test("the view the figures are drawn from: chosen boxes, notes, and a box that chooses", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, conversion, refreshed } = await conversionOf({ existing, already: [0, 1, 0] });
  const view = screen.shown.figures;
  assert.equal(view.presets.count, 3);
  assert.equal(view.decoder.encoding, "windows-1252");
  assert.deepEqual([0, 1, 2].map(view.isChosen), [true, true, true]);
  assert.deepEqual([0, 1, 2].map(view.noteOf), ["", "already in mine.eq", ""]);
  assert.deepEqual(refreshed.at(-1).indices, [1], "the preset noted is drawn anew");
  view.toggle(2, false);
  await tick();
  assert.deepEqual([0, 1, 2].map(view.isChosen), [true, true, false]);
  assert.deepEqual([refreshed.at(-1).indices, refreshed.at(-1).chosenOnly], [[2], true]);
  assert.equal(await text(screen.shown.offer.blob), MINE + sectionOf(0) + sectionOf(1));
  assert.deepEqual(conversion.files, { libraries: [library], skipped: 0, existing });
});

test("the report shown once the figures are: its name, its code page, whole when small", async () => {
  const { report, conversion } = await conversionOf();
  const shown = report();
  assert.equal(await text(shown.report), "the report");
  assert.deepEqual(
    [shown.options.fileName, shown.options.small, shown.options.textDecoder.encoding],
    ["two.txt", true, "windows-1252"],
  );
  assert.equal(typeof shown.options.fail, "function");
  void conversion;
});

test("many boxes at once are drawn in turns, after the download; a redrawing that fails is said", async () => {
  const count = 150;
  const { screen, conversion, allRefreshed, asked, sections } = await conversionOf({ count });
  conversion.choose(
    [...Array(count).keys()].filter((k) => k % 4 !== 0),
    false,
  ); // 112 boxes
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(asked.choose.length, 1, "38 scattered pieces are copied by the worker");
  assert.equal(await text(screen.shown.offer.blob), "copied");
  assert.equal(allRefreshed.length, 1, "every figure redrawn, once");
  conversion.chooseAll(true);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(await text(screen.shown.offer.blob), sections, "all chosen: the program's own");
  assert.equal(allRefreshed.length, 2);
  assert.ok(allRefreshed[0].signal.aborted, "a newer redrawing abandons the one before");
  const failing = await conversionOf({
    count: 3,
    refreshAll: async () => {
      throw new Error("no chart");
    },
  });
  failing.conversion.chooseAll(false);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(failing.screen.shown.error, "ERROR: no chart");
  assert.equal(failing.screen.shown.offer, null, "nothing chosen, nothing to download");
});

test("the copy of a choice of many pieces comes after the EQ file's own bytes", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, conversion, asked } = await conversionOf({ existing, count: 40 });
  conversion.choose(
    [...Array(40).keys()].filter((k) => k % 2 === 0),
    false,
  );
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(asked.choose.length, 1);
  assert.equal(asked.choose[0].ranges[0], 0, "the first piece from the start of the file");
  assert.equal(await text(screen.shown.offer.blob), MINE + "copied");
  assert.equal(screen.shown.offer.blob.type, "application/octet-stream");
});

test("a code page chosen before the figures come reconverts once they are there", async () => {
  const screen = recordingScreen();
  const started = standIn();
  let reconverted = 0;
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    new AbortController().signal,
    screen,
    {
      start: (job, signal, on) => ({
        ...started.start(job, signal, on),
        reconvert: async () => {
          reconverted += 1;
          return { results: {} };
        },
      }),
    },
  );
  await tick();
  conversion.changeCodepage("utf-8");
  assert.equal(reconverted, 0, "no figures yet: they come in this code page");
  started.on.converted({
    appended: new Blob([SECTIONS]),
    places: Float64Array.of(2, 39),
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true }],
  });
  started.on.figures(figuresOf(["Rock"]));
  await tick();
  assert.equal(reconverted, 1);
  assert.equal(
    started.job.codepage,
    "windows-1252",
    "the conversion began in the code page of then",
  );
});

test("the press of a conversion since abandoned gives nothing, and a failure's own words", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, controller, conversion } = await conversionOf({ existing });
  const { check } = screen.shown.offer;
  controller.abort(new DOMException("newer", "AbortError"));
  assert.equal(await check(), false, "abandoned: no download");
  const other = await conversionOf({ existing });
  other.conversion.fail(new DOMException("stopped", "AbortError"));
  assert.equal(other.screen.shown.error, "", "an abort is no failure");
  other.conversion.fail("a plain reason");
  assert.equal(other.screen.shown.error, "ERROR: a plain reason");
  other.conversion.fail(null);
  assert.equal(other.screen.shown.error, "ERROR: null");
  void conversion;
});

test("a changed EQ file takes away the choice and the words beside the download", async () => {
  const { screen } = await converted(new File([MINE], "mine.eq"), new Blob([MINE + "x"]));
  assert.notEqual(screen.shown.advice, "");
  assert.equal(await screen.shown.offer.check(), false);
  assert.deepEqual(screen.shown.bar, { line: "", presets: 0, leaveOut: "", leftOut: false });
  assert.equal(screen.shown.advice, "");
});

test("no preset converted is nothing to download, nor advice to put one in place", async () => {
  // An EQ file left as it was, and one the program made empty (a library of no presets), saved
  // in place of the player's, would add nothing or empty it.
  for (const existing of [new File([MINE], "mine.eq"), null]) {
    const { screen } = await conversionOf({ existing, count: 0 });
    assert.equal(screen.shown.offer, null, existing?.name ?? "a new EQ file");
    assert.equal(screen.shown.advice, "", existing?.name ?? "a new EQ file");
    assert.equal(screen.shown.status, "No preset was converted: the library holds none.");
  }
  const [mark] = performance.getEntriesByName("page:places").slice(-1);
  assert.deepEqual(mark.detail, { bytes: 0, count: 0 });
});

test("a check that ends after its conversion was abandoned gives no download", async () => {
  const existing = new File([MINE], "mine.eq");
  let abandon = null;
  const { screen, controller } = await conversionOf({
    existing,
    fingerprintOf: async (file) => {
      abandon();
      return fingerprint.ofFile(file);
    },
  });
  abandon = () => controller.abort(new DOMException("newer", "AbortError"));
  assert.equal(await screen.shown.offer.check(), false);
});

test("no EQ file made (a library refused) is nothing to download, with or without one chosen", async () => {
  for (const existing of [null, new File([MINE], "mine.eq")]) {
    const { screen } = await conversionOf({
      existing,
      made: false,
      count: 0,
      messages: [Buffer.from("ERROR: not a library\n")],
    });
    assert.equal(screen.shown.offer, null, existing?.name ?? "none chosen");
    assert.equal(screen.shown.status, "Nothing was converted.");
  }
});

test("a conversion offers its download once, not again as the figures and notes come", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen } = await conversionOf({ existing, already: [1, 0, 0] });
  assert.equal(screen.shown.offers, 2, "taken away, then offered");
  assert.equal(screen.shown.offer.blob.type, "application/octet-stream");
  const [mark] = performance.getEntriesByName("page:places").slice(-1);
  assert.deepEqual(mark.detail, { bytes: 48, count: 3 });
  assert.ok(performance.getEntriesByName("page:download").length > 0);
});

test("the notes without an EQ file: an earlier preset of the same name", async () => {
  const notes = async () => ({ already: new Uint8Array(3), also: Int32Array.of(0, 1, 0) });
  const { screen } = await conversionOf({ notes });
  assert.deepEqual([0, 1, 2].map(screen.shown.figures.noteOf), ["", "also preset 1", ""]);
});

test("once the EQ file changed, a later choice offers nothing", async () => {
  const { screen, conversion } = await converted(new File([MINE], "mine.eq"), new Blob(["other"]));
  assert.equal(await screen.shown.offer.check(), false);
  conversion.choose([0], false);
  conversion.chooseAll(true);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.offer, null);
  assert.deepEqual(screen.shown.bar, { line: "", presets: 0, leaveOut: "", leftOut: false });
});

test("a hundred boxes at once are marked at once; a redrawing given up says nothing of its fate", async () => {
  let failLater = null;
  const { conversion, refreshed, allRefreshed, screen } = await conversionOf({
    count: 150,
    refreshAll: () =>
      new Promise((_, reject) => {
        failLater = reject;
      }),
  });
  conversion.choose([...Array(100).keys()], false);
  await tick();
  assert.deepEqual(
    [refreshed.at(-1).indices.length, refreshed.at(-1).chosenOnly, allRefreshed.length],
    [100, true, 0],
  );
  conversion.chooseAll(true);
  for (let k = 0; k < 5; ++k) await tick();
  const first = failLater;
  conversion.chooseAll(false);
  for (let k = 0; k < 5; ++k) await tick();
  first(new Error("given up"));
  await tick();
  assert.equal(screen.shown.error, "", "the redrawing a newer one abandoned failed unsaid");
});

test("a new code page: the renamed presets drawn anew, a run of several kept as it was", async () => {
  const renamed = "[Popé]\r\nPreAmp=0\r\nDefault=1\r\n\r\n";
  const results = {
    0: {
      section: Buffer.from(renamed),
      report: new Blob(["r"]),
      name: Buffer.from("Popé"),
      first: 1,
    },
    1: {
      section: Buffer.from("[not a lone preset]\r\n"),
      report: new Blob(["s"]),
      name: null,
      first: 2,
    },
  };
  const { screen, conversion, refreshed, report } = await conversionOf({ results });
  conversion.changeCodepage("utf-8");
  for (let k = 0; k < 5; ++k) await tick();
  assert.deepEqual(refreshed.find(({ indices }) => indices.includes(1))?.indices, [1]);
  assert.equal(await text(screen.shown.offer.blob), sectionOf(0) + renamed + sectionOf(2));
  assert.equal(
    Buffer.from(refreshed.at(-1).view.presets.name(1)).toString(),
    "Popé",
    "the view drawn anew has the new name",
  );
  assert.equal(report().options.textDecoder.encoding, "utf-8");
});

test("a code page changed before the report came shows the report when it comes", async () => {
  const screen = recordingScreen();
  const started = standIn();
  let shownReport = 0;
  screen.report.show = async () => {
    shownReport += 1;
  };
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    new AbortController().signal,
    screen,
    { start: started.start },
  );
  await tick();
  started.on.converted({
    appended: new Blob([SECTIONS]),
    places: Float64Array.of(2, 39),
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true }],
  });
  started.on.figures(figuresOf(["Rock"]));
  conversion.changeCodepage("utf-8");
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(shownReport, 0, "no report yet, none shown");
  assert.equal(screen.shown.error, "");
  started.on.report({ report: new Blob(["report"]), parts: [[0, 6]] });
  started.finish();
  await conversion.done;
  assert.equal(shownReport, 1);
});

test("the count waits for the figures and the report to be on the page", async () => {
  const screen = recordingScreen();
  const started = standIn();
  let laidOut = null;
  screen.figures.show = () =>
    new Promise((resolve) => {
      laidOut = resolve;
    });
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    new AbortController().signal,
    screen,
    { start: started.start },
  );
  await tick();
  answerRock(started);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.status, "Drawing the presets...");
  laidOut();
  await conversion.done;
  assert.equal(screen.shown.status, "1 preset converted from 1 library.");
});

test("abandoned while its libraries are looked at, a conversion never starts", async () => {
  const started = standIn();
  const controller = new AbortController();
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    controller.signal,
    recordingScreen(),
    { start: started.start },
  );
  controller.abort(new DOMException("newer", "AbortError"));
  await conversion.done;
  assert.equal(started.job, null);
});

test("notes that fail leave the count unsaid: the failure is said", async () => {
  const failing = await conversionOf({
    notes: async () => {
      throw new Error("no notes");
    },
  });
  assert.equal(failing.screen.shown.status, "The conversion failed.");
  assert.equal(failing.screen.shown.error, "ERROR: no notes");
});

test("a conversion abandoned while its notes come says no count", async () => {
  const screen = recordingScreen();
  const started = standIn();
  const controller = new AbortController();
  let answer = null;
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    null,
    "windows-1252",
    controller.signal,
    screen,
    {
      start: (job, signal, on) => ({
        ...started.start(job, signal, on),
        notes: () =>
          new Promise((resolve) => {
            answer = resolve;
          }),
      }),
    },
  );
  await tick();
  answerRock(started);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.status, "Looking for presets of the same name...");
  controller.abort(new DOMException("newer", "AbortError"));
  answer({ already: new Uint8Array(1), also: new Int32Array(1) });
  await conversion.done;
  assert.equal(screen.shown.status, "Looking for presets of the same name...");
});

test("whether the program said why nothing was converted, over every run", async () => {
  const runs = [
    { path: "a.eqf", messages: [Buffer.from("ERROR: a\n")], sections: 0, appended: false },
    { path: "two.eqf", messages: [], sections: 0, appended: false },
  ];
  const said = await conversionOf({ count: 0, runs });
  assert.equal(said.screen.shown.status, "Nothing was converted.");
  const unsaid = await conversionOf({ count: 0 });
  assert.equal(unsaid.screen.shown.status, "No preset was converted: the library holds none.");
});

test("the Leave out button comes once the notes are marked on the figures, not before", async () => {
  let marked = null;
  const screen = recordingScreen();
  const started = standIn();
  started.already = [1, 0];
  screen.figures.refresh = (view, indices) =>
    indices.length === 0
      ? undefined
      : new Promise((resolve) => {
          marked = resolve;
        });
  const conversion = session.begin(
    { libraries: [library], skipped: 0 },
    new File([MINE], "mine.eq"),
    "windows-1252",
    new AbortController().signal,
    screen,
    { start: started.start },
  );
  await tick();
  started.on.converted({
    appended: new Blob([SECTIONS]),
    places: Float64Array.of(19, 56, 56, 93),
    read: await fingerprint.ofFile(new File([MINE], "mine.eq")),
    runs: [{ path: "two.eqf", messages: [], sections: 2, appended: true }],
  });
  started.on.figures(figuresOf(["Rock", "Pop"]));
  started.on.report({ report: new Blob(["report"]), parts: [[0, 6]] });
  started.finish();
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.bar.leaveOut, "", "the notes are still being marked");
  assert.equal(screen.shown.status, "Looking for the presets mine.eq holds already...");
  marked();
  await conversion.done;
  assert.equal(screen.shown.bar.leaveOut, "Leave out the 1 preset already in mine.eq");
  assert.equal(screen.shown.status, "2 presets converted from 1 library.");
});

test("a change of code page after the EQ file was found changed keeps what the page said", async () => {
  const { screen, conversion } = await converted(new File([MINE], "mine.eq"), new Blob(["other"]));
  assert.equal(await screen.shown.offer.check(), false);
  conversion.changeCodepage("windows-1251");
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.error, wording.changedSinceConverted("mine.eq"));
  assert.equal(screen.shown.status, wording.nothingToDownload);
  assert.equal(screen.shown.offer, null);
});
