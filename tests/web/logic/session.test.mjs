// SPDX-License-Identifier: MIT
// web/page/session.js: whole conversions driven through stand-ins for the worker (the conversion's
// answers, given by the table) and for the screen (which records what it was shown).
import assert from "node:assert/strict";
import { test } from "node:test";
import * as fingerprint from "../../../web/shared/fingerprint.js";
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
    // A download offered: `make()` resolves to what a press saves, `check()` to whether it
    // passed its check (what was made is then `made`).
    offer: (make, name) => {
      shown.offer =
        make === null
          ? null
          : {
              make,
              name,
              check: async () => {
                shown.made = await make();
                return shown.made !== null;
              },
            };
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

// The figures of presets named `names`, as the worker gives them.
function figuresOf(names) {
  const bytes = Buffer.from(names.join(""));
  let end = 0;
  return {
    labels: { winamp: ["Preamp"], quelmar: [" Preamp"] },
    names: new Uint8Array(bytes),
    nameEnds: Float64Array.from(names, (name) => (end += name.length)),
    scales: { raw: new Uint16Array(256), decibels: new Int8Array(256) },
    levels: new Uint8Array(names.length),
    gains: new Int8Array(names.length),
  };
}

// A conversion whose answers the test gives: `started.on` holds the session's handlers, and
// `finish()` ends it. A choice gives `lead` and the chosen presets' `sections`, as the worker
// copies them; `chose` records each choice asked.
function standIn() {
  const started = {
    on: null,
    job: null,
    finish: null,
    reconverted: {},
    already: [0, 0],
    lead: "",
    sections: [],
    chose: [],
  };
  started.start = (job, signal, on) => {
    started.job = job;
    started.on = on;
    return {
      done: new Promise((resolve) => {
        started.finish = resolve;
      }),
      notes: async () => ({
        already: Uint8Array.from(started.already),
        also: new Int32Array(2),
        alreadyCount: started.already.reduce((count, held) => count + held, 0),
      }),
      reconvert: async () => started.reconvertAnswer ?? { results: started.reconverted },
      choose: async (chosen) => {
        started.chose.push(chosen === null ? null : [...chosen]);
        const picked = started.sections.filter((_, k) => chosen === null || chosen[k] === 1);
        return new Blob([started.lead, ...picked], { type: "application/octet-stream" });
      },
      reportPart: async () => new Uint8Array(0),
      reportFile: async () => new Blob(["the report"]),
    };
  };
  return started;
}

// What a press of the download saves, or null (the screen's offer, made).
const pressed = async (screen) => (screen.shown.offer === null ? null : screen.shown.offer.make());

// The worker's answers for a conversion of one preset, Rock, through to its end.
function answerRock(started) {
  started.on.converted({
    made: true,
    presets: 1,
    reportParts: 1,
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true, isLibrary: true }],
  });
  started.on.figures(figuresOf(["Rock"]));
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
  const read = existing === null ? null : await fingerprint.ofFile(existing);
  const lead = SECTIONS.indexOf("[");
  started.lead = SECTIONS.slice(0, lead);
  started.sections = [SECTIONS.slice(lead, 39), SECTIONS.slice(39)];
  started.on.converted({
    made: true,
    presets: 2,
    reportParts: 1,
    read,
    runs: runs ?? [
      { path: "two.eqf", messages: [], sections: 2, appended: true, isLibrary: true, read: null },
    ],
  });
  started.on.figures(figuresOf(["Rock", "Pop"]));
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
  assert.deepEqual(screen.shown.bar, {
    line: "2 of them will be added.",
    presets: 2,
    leaveOut: "",
    leftOut: false,
  });
  assert.deepEqual([reads.length, started.chose], [0, []], "nothing read or made before the press");
  assert.equal(await text(await pressed(screen)), MINE + SECTIONS);
  assert.deepEqual(reads, [existing]);
  assert.deepEqual(started.chose, [null], "every preset chosen");
  assert.notEqual(screen.shown.offer, null);
  assert.deepEqual(screen.shown.checking, ["Checking mine.eq…", ""], "said while it reads");
});

test("the download is offered as the conversion is made, before the list; a press then saves it all", async () => {
  const existing = new File([MINE], "mine.eq");
  const screen = recordingScreen();
  const started = standIn();
  session.begin(
    { libraries: [library], skipped: 0 },
    existing,
    "windows-1252",
    new AbortController().signal,
    screen,
    {
      start: started.start,
      fingerprintOf: (file) => fingerprint.ofFile(file),
    },
  );
  await tick();
  const read = await fingerprint.ofFile(existing);
  started.lead = SECTIONS.slice(0, SECTIONS.indexOf("["));
  started.sections = [SECTIONS.slice(started.lead.length)];
  started.on.converted({
    made: true,
    presets: 2,
    reportParts: 1,
    read,
    runs: [{ path: "two.eqf", messages: [], sections: 2, appended: true, isLibrary: true }],
  });
  assert.deepEqual([screen.shown.offer?.name, screen.shown.figures], ["mine.eq", null]);
  const press = pressed(screen); // pressed before the figures come
  started.on.figures(figuresOf(["Rock", "Pop"]));
  assert.equal(await text(await press), MINE + SECTIONS, "the figures do not abandon the press");
  assert.equal(screen.shown.offers, 1, "the download stays as it was offered");
  assert.equal(screen.shown.bar.line, "2 of them will be added.");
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
  assert.equal(await text(await pressed(screen)), SECTIONS);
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
    made: true,
    presets: 1,
    reportParts: 1,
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

test("a new code page takes the download away until its sections are made anew", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, started, conversion } = await converted(existing);
  conversion.choose([0], false); // Rock left out
  await tick();
  assert.equal(await text(await pressed(screen)), MINE + "\r\n" + SECTIONS.slice(39));
  let reconverted = null;
  const busy = [];
  screen.offerBusy = (mark) => busy.push(mark);
  started.reconvertAnswer = new Promise((resolve) => {
    reconverted = resolve;
  });
  conversion.changeCodepage("utf-8");
  await tick();
  assert.deepEqual([screen.shown.offer, busy], [null, [true]], "nothing to download meanwhile");
  reconverted({ results: { 0: { name: Buffer.from("Popé"), first: 1 } } });
  for (let k = 0; k < 5; ++k) await tick();
  assert.deepEqual(busy, [true, false]);
  assert.equal(await text(await pressed(screen)), MINE + "\r\n" + SECTIONS.slice(39));
  assert.deepEqual(started.chose.at(-1), [0, 1], "the choice kept");
  assert.deepEqual(screen.shown.bar, {
    line: "1 of them will be added.",
    presets: 2,
    leaveOut: "",
    leftOut: false,
  });
});

// A stand-in for a large file: its size, and the bytes it begins with.
const largeFile = (size, begins) => ({ size, name: "large.eqf", slice: () => new Blob([begins]) });

const SIGNED = "Winamp EQ library file v1.1";

test("a library changed before a new code page names its preset anew: no download, and why", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, started, conversion } = await converted(existing);
  started.reconvertAnswer = Promise.resolve({ changed: "two.eqf" });
  conversion.changeCodepage("utf-8");
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(screen.shown.offer, null, "the download is taken away");
  assert.match(screen.shown.error, /could not read "two\.eqf" as it was chosen: it changed since/);
  assert.equal(screen.shown.status, "Nothing to download: choose the library again.");
  assert.equal(screen.shown.bar.presets, 0, "no choice is offered");
  const offers = screen.shown.offers;
  conversion.choose([0], false);
  conversion.chooseAll(true);
  await tick();
  assert.deepEqual([screen.shown.offer, screen.shown.offers], [null, offers], "nor offered again");
});

test("libraries beyond what a browser holds are refused at once, and the program named", async () => {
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
  assert.equal(await text(await pressed(screen)), MINE + "\r\n" + SECTIONS.slice(39));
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
          choose: async (chosen) => {
            asked.choose.push(chosen);
            return request.choose(chosen);
          },
        };
      },
      fingerprintOf,
    },
  );
  await tick();
  const sections = Array.from({ length: count }, (_, k) => sectionOf(k)).join("");
  started.sections = Array.from({ length: count }, (_, k) => sectionOf(k));
  started.on.converted({
    made,
    presets: count,
    reportParts: 1,
    read: existing === null ? null : await fingerprint.ofFile(existing),
    runs: runs ?? [
      {
        path: "two.eqf",
        messages,
        sections: count,
        appended: count > 0,
        isLibrary: true,
        read: { size: 99, hash: 7 }, // as the library read, for the later conversions' checks
      },
    ],
  });
  started.on.figures(figuresOf(Array.from({ length: count }, (_, k) => `P${k}`)));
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
  const noted = refreshed.at(-1).indices;
  assert.deepEqual([0, 1, 2].filter(noted), [1], "the preset noted is drawn anew");
  view.toggle(2, false);
  await tick();
  assert.deepEqual([0, 1, 2].map(view.isChosen), [true, true, false]);
  assert.deepEqual([refreshed.at(-1).indices, refreshed.at(-1).chosenOnly], [[2], true]);
  assert.equal(await text(await pressed(screen)), MINE + sectionOf(0) + sectionOf(1));
  assert.deepEqual(conversion.files, {
    libraries: [library],
    skipped: 0,
    existing,
    expected: [{ size: 99, hash: 7 }],
  });
});

test("the report shown once the figures are: its parts, its name, its code page, whole when small", async () => {
  const { report, asked } = await conversionOf();
  const shown = report();
  assert.equal(shown.report.parts, 1);
  assert.equal(await (await shown.report.file(new AbortController().signal)).text(), "the report");
  assert.deepEqual(await shown.report.part(0, new AbortController().signal), new Uint8Array(0));
  assert.deepEqual(
    [shown.options.fileName, shown.options.small, shown.options.textDecoder.encoding],
    ["two.txt", true, "windows-1252"],
  );
  assert.equal(typeof shown.options.fail, "function");
  void asked;
});

test("many boxes at once are drawn in turns, after the download; a redrawing that fails is said", async () => {
  const count = 150;
  const { screen, conversion, allRefreshed, asked, sections } = await conversionOf({ count });
  conversion.choose(
    [...Array(count).keys()].filter((k) => k % 4 !== 0),
    false,
  ); // 112 boxes
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(asked.choose.length, 0, "nothing is made before the press");
  const chosen = sections.split("\r\n\r\n").filter((_, k) => k % 4 === 0 && k < count);
  assert.equal(
    await text(await pressed(screen)),
    chosen.map((section) => `${section}\r\n\r\n`).join(""),
  );
  assert.equal(asked.choose.length, 1, "the worker copies the choice at the press");
  assert.equal(allRefreshed.length, 1, "every figure redrawn, once");
  conversion.chooseAll(true);
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(await text(await pressed(screen)), sections, "all chosen: the program's own");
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

test("the copy of a choice comes after the EQ file's own bytes", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, conversion, asked } = await conversionOf({ existing, count: 40 });
  conversion.choose(
    [...Array(40).keys()].filter((k) => k % 2 === 0),
    false,
  );
  const made = await pressed(screen);
  assert.equal(asked.choose.length, 1);
  assert.deepEqual(
    [...asked.choose[0]],
    Array.from({ length: 40 }, (_, k) => k % 2),
  );
  assert.equal(
    await text(made),
    MINE + Array.from({ length: 20 }, (_, k) => sectionOf(2 * k + 1)).join(""),
  );
  assert.equal(made.type, "application/octet-stream");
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
    made: true,
    presets: 1,
    reportParts: 1,
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true, isLibrary: true }],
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
  assert.deepEqual(mark.detail, { count: 0 });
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
  assert.equal(screen.shown.offers, 1, "offered once");
  assert.equal((await pressed(screen)).type, "application/octet-stream");
  const [mark] = performance.getEntriesByName("page:places").slice(-1);
  assert.deepEqual(mark.detail, { count: 3 });
  assert.ok(performance.getEntriesByName("page:download").length > 0);
});

test("the notes without an EQ file: an earlier preset of the same name", async () => {
  const notes = async () => ({
    already: new Uint8Array(3),
    also: Int32Array.of(0, 1, 0),
    alreadyCount: 0,
  });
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
  const results = { 0: { name: Buffer.from("Popé"), first: 1 }, 1: { name: null, first: 2 } };
  const { screen, conversion, refreshed, report } = await conversionOf({ results });
  conversion.changeCodepage("utf-8");
  for (let k = 0; k < 5; ++k) await tick();
  const arrays = refreshed.filter(({ indices }) => Array.isArray(indices));
  assert.deepEqual(arrays.find(({ indices }) => indices.includes(1))?.indices, [1]);
  assert.equal(
    Buffer.from(refreshed.at(-1).view.presets.name(1)).toString(),
    "Popé",
    "the view drawn anew has the new name",
  );
  assert.equal(
    Buffer.from(refreshed.at(-1).view.presets.name(2)).toString(),
    "P2",
    "a preset of a run that was not converted anew keeps its name",
  );
  assert.equal(report().options.textDecoder.encoding, "utf-8", "the report shown anew");
  assert.notEqual(screen.shown.offer, null, "offered again");
});

test("the report is shown once the figures are on the page, a code page changed before them aside", async () => {
  const screen = recordingScreen();
  const started = standIn();
  let shownReport = 0;
  let laidOut = null;
  screen.report.show = async () => {
    shownReport += 1;
  };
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
  conversion.changeCodepage("utf-8");
  started.on.converted({
    made: true,
    presets: 1,
    reportParts: 1,
    read: null,
    runs: [{ path: "two.eqf", messages: [], sections: 1, appended: true, isLibrary: true }],
  });
  started.on.figures(figuresOf(["Rock"]));
  for (let k = 0; k < 5; ++k) await tick();
  assert.equal(shownReport, 0, "the figures first");
  assert.equal(screen.shown.error, "");
  laidOut();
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
    made: true,
    presets: 2,
    reportParts: 1,
    read: await fingerprint.ofFile(new File([MINE], "mine.eq")),
    runs: [{ path: "two.eqf", messages: [], sections: 2, appended: true, isLibrary: true }],
  });
  started.on.figures(figuresOf(["Rock", "Pop"]));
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
