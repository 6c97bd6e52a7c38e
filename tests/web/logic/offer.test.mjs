// SPDX-License-Identifier: MIT
// web/page/offer.js: what a conversion offers, through a stand-in screen that records it: the EQ
// file for the choice as it stands, made at a press past its check, the choice and "Leave out".
import assert from "node:assert/strict";
import { test } from "node:test";
import * as fingerprint from "../../../web/shared/fingerprint.js";
import { offering } from "../../../web/page/offer.js";
import * as wording from "../../../web/page/wording.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const text = async (blob) => Buffer.from(await blob.arrayBuffer()).toString();

const MINE = "[Mine]\r\nPreAmp=31\r\n";
const sectionOf = (k) => `[P${k}]\r\nPreAmp=0\r\nDefault=1\r\n\r\n`;

// A screen that keeps the last of each thing it was shown, and every offer.
function recordingScreen() {
  const shown = { offers: [], advice: "", bar: null, status: "", error: "", checking: [] };
  return {
    shown,
    offer: (make, name) => shown.offers.push(make === null ? null : { make, name }),
    offerBusy: () => {},
    advice: (said) => {
      shown.advice = said;
    },
    choiceBar: (bar) => {
      shown.bar = bar;
    },
    status: (said) => {
      shown.status = said;
    },
    error: (said) => {
      shown.error = said;
    },
    checking: (said) => shown.checking.push(said),
  };
}

// An offer of `count` presets P0, P1, ... converted into the EQ file `existing` (or none), the
// fingerprint of `existing` as the conversion read it; `now(file)` reads the EQ file at a press
// (its own fingerprint by default), `copy(chosen, signal)` copies the chosen sections (by
// default at once, as the worker would).
async function offered({ existing = null, count = 3, now = null, copy = null } = {}) {
  const screen = recordingScreen();
  const controller = new AbortController();
  const failures = [];
  const reads = [];
  const copies = [];
  const offer = offering({
    existing,
    signal: controller.signal,
    screen,
    fail: (error) => failures.push(error),
    counts: () => ({ presets: count, already: 0 }),
    fingerprintOf: async (file, signal) => {
      reads.push(file);
      return (now ?? fingerprint.ofFile)(file, signal);
    },
  });
  const sections = Array.from({ length: count }, (_, k) => sectionOf(k));
  const read = existing === null ? null : await fingerprint.ofFile(existing);
  offer.made(
    { made: true, presets: count, read },
    existing?.name ?? "new.eq",
    copy ??
      (async (chosen, signal) => {
        copies.push({ chosen: chosen && [...chosen], signal });
        return new Blob(
          sections.filter((_, k) => chosen === null || chosen[k] === 1),
          {
            type: "application/octet-stream",
          },
        );
      }),
  );
  offer.show();
  return { offer, screen, controller, failures, reads, copies, sections };
}

const lastOffer = (screen) => screen.shown.offers.at(-1);

test("the EQ file offered once for a conversion, made at the press past its check", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, reads, copies, sections } = await offered({ existing });
  assert.deepEqual(screen.shown.offers.length, 1, "offered once");
  assert.equal(lastOffer(screen).name, "mine.eq");
  assert.deepEqual([reads, copies], [[], []], "nothing read or made before the press");
  assert.match(screen.shown.advice, /^Close the Quelmar player first, then save mine\.eq over/);
  const made = await lastOffer(screen).make();
  assert.equal(await text(made), MINE + sections.join(""));
  assert.equal(made.type, "application/octet-stream");
  assert.deepEqual(screen.shown.checking, ["Checking mine.eq…", ""]);
  assert.deepEqual(
    copies.map(({ chosen }) => chosen),
    [null],
    "every preset chosen: all of them",
  );
  // Without an EQ file, a press reads nothing and says nothing.
  const alone = await offered();
  assert.equal(await text(await lastOffer(alone.screen).make()), alone.sections.join(""));
  assert.deepEqual([alone.reads, alone.screen.shown.checking], [[], []]);
});

test("a press after the EQ file changed gives nothing, ever after, and says so", async () => {
  const table = [
    // what the file reads at the press
    ["a section more", async () => fingerprint.ofFile(new Blob([MINE, "[Player]\r\n"]))],
    ["one byte other", async () => fingerprint.ofFile(new Blob([MINE.replace("31", "32")]))],
    ["unreadable", async () => null],
    ["refused", async () => Promise.reject(new DOMException("gone", "NotFoundError"))],
    // The same hash, another size: never the same file.
    [
      "the same hash, another size",
      async (file) => ({ ...(await fingerprint.ofFile(file)), size: 1 }),
    ],
  ];
  for (const [what, now] of table) {
    const existing = new File([MINE], "mine.eq");
    const { offer, screen, failures, copies } = await offered({ existing, now });
    assert.equal(await lastOffer(screen).make(), null, what);
    assert.equal(lastOffer(screen), null, `${what}: the download taken away`);
    assert.deepEqual(copies, [], `${what}: nothing made`);
    assert.deepEqual([screen.shown.advice, screen.shown.bar.presets], ["", 0], what);
    assert.equal(screen.shown.status, wording.nothingToDownload, what);
    assert.equal(screen.shown.error, wording.changedSinceConverted("mine.eq"), what);
    assert.equal(offer.changed, true, what);
    assert.deepEqual(failures, [], `${what}: a change is no failure`);
    // A choice after the change offers nothing.
    const offers = screen.shown.offers.length;
    offer.choose([0], false);
    offer.chooseAll(true);
    assert.equal(screen.shown.offers.length, offers, `${what}: nothing offered after`);
  }
});

test("a fault while the EQ file is checked is said, and gives nothing", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, failures } = await offered({
    existing,
    now: async () => Promise.reject(new TypeError("a fault")),
  });
  assert.equal(await lastOffer(screen).make(), null);
  assert.deepEqual(
    failures.map((error) => error.message),
    ["a fault"],
  );
});

test("no preset converted, or no EQ file made, is nothing to offer", async () => {
  for (const existing of [null, new File([MINE], "mine.eq")]) {
    const { screen } = await offered({ existing, count: 0 });
    assert.deepEqual(screen.shown.offers, [null], existing?.name ?? "a new one");
    assert.equal(screen.shown.advice, "");
  }
  const screen = recordingScreen();
  const offer = offering({
    existing: null,
    signal: new AbortController().signal,
    screen,
    fail: () => {},
    counts: () => ({ presets: 2, already: 0 }),
    fingerprintOf: null,
  });
  offer.made({ made: false, presets: 2, read: null }, "a.eq", async () => new Blob([]));
  offer.show();
  assert.deepEqual(screen.shown.offers, [null], "a library refused: no EQ file was made");
});

test("a check outlived by its conversion gives nothing", async () => {
  let abandon = null;
  const existing = new File([MINE], "mine.eq");
  const { screen, controller } = await offered({
    existing,
    now: async (file) => {
      abandon();
      return fingerprint.ofFile(file);
    },
  });
  abandon = () => controller.abort(new DOMException("newer", "AbortError"));
  assert.equal(await lastOffer(screen).make(), null);
});

test("a choice made while a press reads, then the file found changed, offers nothing after", async () => {
  let found = null;
  const existing = new File([MINE], "mine.eq");
  const { offer, screen } = await offered({
    existing,
    count: 40,
    now: () =>
      new Promise((resolve) => {
        found = () => resolve(fingerprint.ofFile(new Blob(["changed"])));
      }),
  });
  const pressed = lastOffer(screen).make();
  offer.choose(
    [...Array(40).keys()].filter((k) => k % 2 === 1),
    false,
  );
  assert.notEqual(lastOffer(screen), null, "the choice is offered at once");
  found();
  assert.equal(await pressed, null);
  await tick();
  assert.equal(lastOffer(screen), null, "the choice offered before the change is taken away");
  assert.equal(await screen.shown.offers.at(-2).make(), null, "and its press gives nothing");
});

test("a choice: the presets chosen go to the copy, the count line, and Leave out that says what it did", async () => {
  const existing = new File([MINE], "mine.eq");
  const { offer, screen, sections, copies } = await offered({ existing });
  offer.choose([1], false);
  assert.equal(await text(await lastOffer(screen).make()), MINE + sections[0] + sections[2]);
  assert.deepEqual(copies.at(-1).chosen, [1, 0, 1]);
  assert.equal(screen.shown.bar.line, "2 of them will be added.");
  assert.deepEqual([0, 1, 2].map(offer.isChosen), [true, false, true]);
  offer.choose([0, 2], false, true);
  assert.equal(lastOffer(screen), null, "none chosen, nothing offered");
  assert.deepEqual(
    [screen.shown.bar.line, screen.shown.bar.leftOut],
    ["None of them will be added.", true],
  );
  offer.chooseAll(true);
  assert.equal(await text(await lastOffer(screen).make()), MINE + sections.join(""));
  assert.equal(screen.shown.bar.leftOut, false, "undone by Add all");
  // A newer offer abandons the copy of a press of the one before.
  const before = lastOffer(screen);
  const signals = copies.length;
  const pending = before.make();
  offer.choose([1], false);
  await pending;
  assert.equal(copies[signals].signal.aborted, true);
});
