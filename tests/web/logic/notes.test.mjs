// SPDX-License-Identifier: MIT
// web/worker/notes.js: the notes beside a preset's check box.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as notes from "../../../web/worker/notes.js";

const names = (...texts) => {
  const encoded = texts.map((text) => Buffer.from(text, "latin1"));
  let end = 0;
  return {
    names: new Uint8Array(Buffer.concat(encoded)),
    ends: Float64Array.from(encoded, (name) => (end += name.length)),
  };
};

test("notes: names the EQ file holds, and earlier presets of the same name", () => {
  const presets = names(
    "Rock",
    " pop\t",
    "Jazz",
    "ROCK",
    "Rock\xa0",
    "Caf\xe9",
    "CAF\xc9",
    "Soft  ",
    "Bass boost",
    "",
  );
  const held = names("[x]", "  POP ", "rock\xa0", "Other", "\tSoft", "Bassboost");
  const { already, also } = notes.of(presets, new Map(), held, "windows-1252");
  // Blanks and tabs around a name are not part of it; those inside, and a no-break space, are,
  // and letter case is not.
  assert.deepEqual([...already], [0, 1, 0, 0, 1, 0, 0, 1, 0, 0]);
  assert.deepEqual([...also], [0, 0, 0, 1, 0, 0, 6, 0, 0, 0]);
  const renamed = notes.of(presets, new Map([[2, Buffer.from("Other")]]), null, "windows-1252");
  assert.deepEqual([...renamed.already], Array(10).fill(0), "no EQ file, nothing held");
  const noted = notes.of(presets, new Map([[2, Buffer.from("Other")]]), held, "windows-1252");
  assert.equal(noted.already[2], 1, "a preset renamed is compared by its new name");
  // Byte A8 is Ё in Windows-1251, and B8 its small letter.
  const cyrillic = notes.of(names("\xb8lka"), new Map(), names("\xa8LKA"), "windows-1251");
  assert.deepEqual([...cyrillic.already], [1]);
  assert.deepEqual(
    [...notes.of(names("\xb8lka"), new Map(), names("\xa8LKA"), "windows-1252").already],
    [0],
  );
});

// The notes as their definition reads: each name decoded in the code page and compared as text.
function plainNotes(presets, renamed, held, codepage) {
  const decoder = new TextDecoder(codepage);
  const at = (list, k) => list.names.subarray(k === 0 ? 0 : list.ends[k - 1], list.ends[k]);
  const text = (bytes) => notes.comparable(decoder.decode(bytes));
  const heldTexts = new Set();
  for (let k = 0; held !== null && k < held.ends.length; ++k) heldTexts.add(text(at(held, k)));
  const first = new Map();
  const already = [];
  const also = [];
  for (let k = 0; k < presets.ends.length; ++k) {
    const name = text(renamed.get(k) ?? at(presets, k));
    already.push(heldTexts.has(name) ? 1 : 0);
    also.push(first.get(name) ?? 0);
    if (!first.has(name)) first.set(name, k + 1);
  }
  return { already, also };
}

// Names of few bytes from a small alphabet, so that many meet: ASCII letters of both cases,
// blanks and tabs, bytes past ASCII (letters in one code page, lead bytes in another, invalid in
// UTF-8), a no-break space, bytes that are one letter in two cases (e, E and their accented
// forms), and letters whose capitals are ASCII or longer: a dotless i (Windows-1254) is an I, and
// a sharp s (Windows-1252) an SS.
function someNames(count, seed) {
  const alphabet = [0x61, 0x41, 0x65, 0x45, 0x20, 0x09, 0xe9, 0xc9, 0xa0, 0x81, 0x82, 0xc3, 0xa9];
  alphabet.push(0x69, 0xfd, 0xdf, 0x73);
  let state = seed;
  const next = () => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return state >>> 8;
  };
  const texts = [];
  for (let k = 0; k < count; ++k) {
    const length = next() % 4;
    texts.push(
      String.fromCharCode(...Array.from({ length }, () => alphabet[next() % alphabet.length])),
    );
  }
  return names(...texts);
}

test("notes: as each name decoded and compared as text, in every code page the page offers", () => {
  const codepages = ["windows-1252", "windows-1250", "windows-1251", "windows-1253"];
  codepages.push("windows-1254", "windows-1257", "shift_jis", "gbk", "big5", "euc-kr", "utf-8");
  const renamed = new Map([
    [3, Buffer.from("\xe9", "latin1")],
    [7, Buffer.from("A", "latin1")],
  ]);
  for (const codepage of codepages) {
    for (const [seed, held] of [
      [1, null],
      [2, someNames(300, 9)],
      [3, someNames(0, 0)],
    ]) {
      const presets = someNames(600, seed);
      const got = notes.of(presets, renamed, held, codepage);
      const want = plainNotes(presets, renamed, held, codepage);
      const where = `${codepage}, held ${held === null ? "none" : held.ends.length}`;
      assert.deepEqual([...got.already], want.already, where);
      assert.deepEqual([...got.also], want.also, where);
      assert.equal(got.alreadyCount, want.already.filter((held) => held === 1).length, where);
      assert.ok(
        want.also.some((first) => first > 0),
        `${where}: presets of one name`,
      );
      if (held?.ends.length) assert.ok(want.already.includes(1), `${where}: names held`);
    }
  }
});

test("notes: names of one hash are told apart by their letters, the first name among them", () => {
  // "MD0RAA" and "43CACA" share a hash (FNV-1a, 32 bits): only their letters tell them apart.
  const table = [
    // held names, presets, already, also
    [["MD0RAA"], ["43CACA", "md0raa", "43caca"], [0, 1, 0], [0, 0, 1]],
    [["43CACA"], ["MD0RAA", "43CACA"], [0, 1], [0, 0]],
    [[], ["43CACA", "MD0RAA", "md0raa", " 43caca"], [0, 0, 0, 0], [0, 0, 2, 1]],
    // "3KWAA" and "OMSAAAA" share one too, at two lengths.
    [["3KWAA"], ["OMSAAAA", "3kwaa"], [0, 1], [0, 0]],
    // The same, decoded: a name beyond ASCII is compared as text, its hash as the bytes' is.
    [["MD0RAA\xe9"], ["43CACA\xe9", "md0raa\xc9"], [0, 1], [0, 0]],
  ];
  for (const [held, presets, already, also] of table) {
    const heldNames = held.length === 0 ? null : names(...held);
    const noted = notes.of(names(...presets), new Map(), heldNames, "windows-1252");
    assert.deepEqual([...noted.already], already, `${presets} beside ${held}: already`);
    assert.deepEqual([...noted.also], also, `${presets}: also`);
    assert.equal(noted.alreadyCount, already.filter(Boolean).length);
  }
  // Greek's two small sigmas are one capital.
  const greek = notes.of(names("\xf3\xf2"), new Map(), names("\xd3\xd3"), "windows-1253");
  assert.deepEqual([...greek.already], [1]);
});

test("notes: only a to z are small letters of ASCII, and a name of blanks alone is empty", () => {
  const table = [
    // held names, presets, already
    [
      ["A[B", "ZED"],
      ["a{b", "zed"],
      [0, 1],
    ],
    [["X"], ["  ", " x"], [0, 1]],
    [[""], [" \t "], [1]],
  ];
  for (const [held, presets, already] of table) {
    const noted = notes.of(names(...presets), new Map(), names(...held), "windows-1252");
    assert.deepEqual([...noted.already], already, `${presets} beside ${held}`);
  }
});
