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
