// SPDX-License-Identifier: MIT
// web/page/offer.js: what a conversion offers, through a stand-in screen that records it: the EQ
// file for the choice as it stands, the choice and "Leave out", and the check at the press.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as fingerprint from "../../../web/shared/fingerprint.js";
import { offering } from "../../../web/page/offer.js";
import * as wording from "../../../web/page/wording.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const settle = async () => {
  for (let k = 0; k < 5; ++k) await tick();
};
const text = async (blob) => Buffer.from(await blob.arrayBuffer()).toString();

const MINE = "[Mine]\r\nPreAmp=31\r\n";
const sectionOf = (k) => `[P${k}]\r\nPreAmp=0\r\nDefault=1\r\n\r\n`;

// A screen that keeps the last of each thing it was shown, and every offer.
function recordingScreen() {
  const shown = { offers: [], advice: "", bar: null, status: "", error: "", checking: [] };
  return {
    shown,
    offer: (blob, name, check) => shown.offers.push(blob === null ? null : { blob, name, check }),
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

// An offer of `count` sections P0, P1, ... made after the EQ file `existing` (or none), the
// fingerprint of `existing` as the conversion read it; `now(file)` reads the EQ file at a press
// (the file's own fingerprint by default), `copy(pieces, signal)` copies many pieces.
async function offered({ existing = null, count = 3, now = null, copy = null } = {}) {
  const screen = recordingScreen();
  const controller = new AbortController();
  const failures = [];
  const reads = [];
  const offer = offering({
    existing,
    signal: controller.signal,
    screen,
    fail: (error) => failures.push(error),
    counts: () => ({ presets: count, already: 0 }),
    renamed: new Map(),
    fingerprintOf: async (file, signal) => {
      reads.push(file);
      return (now ?? fingerprint.ofFile)(file, signal);
    },
  });
  const base = existing?.size ?? 0;
  const places = new Float64Array(2 * count);
  const sections = Array.from({ length: count }, (_, k) => sectionOf(k));
  for (let k = 0, at = base; k < count; ++k) {
    places[2 * k] = at;
    at += sections[k].length;
    places[2 * k + 1] = at;
  }
  const eq = new Blob(existing === null ? sections : [existing, ...sections]);
  const read = existing === null ? null : await fingerprint.ofFile(existing);
  offer.made(
    { eq, places, read },
    existing?.name ?? "new.eq",
    copy ?? (async () => new Blob(["copied"])),
  );
  await offer.show();
  return { offer, screen, controller, failures, reads, sections };
}

const lastOffer = (screen) => screen.shown.offers.at(-1);

test("the EQ file offered once for a conversion, its check unread until the press", async () => {
  const existing = new File([MINE], "mine.eq");
  const { screen, reads, sections } = await offered({ existing });
  assert.equal(screen.shown.offers.length, 2, "taken away, then offered, once");
  assert.equal(await text(lastOffer(screen).blob), MINE + sections.join(""));
  assert.deepEqual(reads, [], "nothing read before the press");
  assert.match(screen.shown.advice, /^Close the Quelmar player first, then save mine\.eq over/);
  assert.equal(await lastOffer(screen).check(), true);
  assert.deepEqual(screen.shown.checking, ["Checking mine.eq…", ""]);
  // Without an EQ file, a press reads nothing and says nothing.
  const alone = await offered();
  assert.equal(await lastOffer(alone.screen).check(), true);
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
    const { offer, screen, failures } = await offered({ existing, now });
    assert.equal(await lastOffer(screen).check(), false, what);
    assert.equal(lastOffer(screen), null, `${what}: the download taken away`);
    assert.deepEqual([screen.shown.advice, screen.shown.bar.presets], ["", 0], what);
    assert.equal(screen.shown.status, wording.nothingToDownload, what);
    assert.equal(screen.shown.error, wording.changedSinceConverted("mine.eq"), what);
    assert.equal(offer.changed, true, what);
    assert.deepEqual(failures, [], `${what}: a change is no failure`);
    // A choice after the change offers nothing.
    const offers = screen.shown.offers.length;
    await offer.choose([0], false);
    await offer.chooseAll(true);
    await settle();
    assert.equal(screen.shown.offers.length, offers, `${what}: nothing offered after`);
  }
});

test("no preset converted is nothing to offer, with or without an EQ file", async () => {
  for (const existing of [null, new File([MINE], "mine.eq")]) {
    const { screen } = await offered({ existing, count: 0 });
    assert.deepEqual(screen.shown.offers, [null], existing?.name ?? "a new one");
    assert.equal(screen.shown.advice, "");
  }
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
  assert.equal(await lastOffer(screen).check(), false);
});

test("a choice of many pieces under way while the press finds the file changed is ended", async () => {
  // The worker's copy answers only after the check has found the change.
  let copied = null;
  const existing = new File([MINE], "mine.eq");
  const { offer, screen } = await offered({
    existing,
    count: 40,
    now: async () => fingerprint.ofFile(new Blob(["changed"])),
    copy: (pieces, signal) =>
      new Promise((resolve) => {
        copied = () => resolve(new Blob(["copied"]));
        void signal;
      }),
  });
  const check = lastOffer(screen).check;
  const choosing = offer.choose(
    [...Array(40).keys()].filter((k) => k % 2 === 1),
    false,
  );
  await settle();
  assert.equal(lastOffer(screen), null, "nothing offered while the copy is made");
  assert.equal(await check(), false);
  copied();
  await choosing;
  await settle();
  assert.equal(lastOffer(screen), null, "the copy that came after the change is never offered");
});

test("a choice: the sections chosen, the count line, and Leave out that says what it did", async () => {
  const existing = new File([MINE], "mine.eq");
  const { offer, screen, sections } = await offered({ existing });
  await offer.choose([1], false);
  assert.equal(await text(lastOffer(screen).blob), MINE + sections[0] + sections[2]);
  assert.equal(screen.shown.bar.line, "2 of them will be added.");
  assert.deepEqual([0, 1, 2].map(offer.isChosen), [true, false, true]);
  await offer.choose([0, 2], false, true);
  assert.equal(lastOffer(screen), null, "none chosen, nothing offered");
  assert.deepEqual(
    [screen.shown.bar.line, screen.shown.bar.leftOut],
    ["None of them will be added.", true],
  );
  await offer.chooseAll(true);
  assert.equal(await text(lastOffer(screen).blob), MINE + sections.join(""));
  assert.equal(screen.shown.bar.leftOut, false, "undone by Add all");
});
