// SPDX-License-Identifier: MIT
// A file's name in the code page of preset names, as trelvox.exe writes it in a Windows of that
// code page: each character as the Encoding Standard's encoder writes it, but where Windows'
// code page does not hold that pair; no name where a character has no place; cut whole.
import assert from "node:assert/strict";
import { test } from "node:test";
import { encoded, presetCharset } from "../../../web/worker/charset.js";

const hex = (characters) =>
  characters === null
    ? null
    : characters.map((bytes) => Buffer.from(bytes).toString("hex")).join(" ");

test("characters written as Windows writes them", () => {
  const table = [
    // text, code page, its bytes as Windows-932, 950, 936, 949, 1252 or 1251 write them
    ["≒", "shift_jis", "81e0"], // also NEC's 8790: the first pair
    ["ⅰ纊", "shift_jis", "fa40 fa5c"], // not the NEC-selected EEEF and ED40
    ["Ⅰ", "shift_jis", "8754"], // NEC's row 13 before IBM's FA4A
    ["ｱ", "shift_jis", "b1"],
    ["十═", "big5", "a451 f9f9"], // the last of their pairs (A2CC, A2A4 before)
    ["╞╡╪卅", "big5", "f9e9 f9eb f9ea a4ca"],
    ["€", "big5", "a3e1"],
    ["中文€", "gbk", "d6d0 cec4 80"],
    ["한글", "euc-kr", "c7d1 b1db"],
    ["Café", "windows-1252", "43 61 66 e9"],
    ["ÿ", "windows-1252", "ff"], // the last byte
    [new TextDecoder("euc-kr").decode(Uint8Array.of(0xb0, 0xfe)), "euc-kr", "b0fe"], // last trail
    [new TextDecoder("gbk").decode(Uint8Array.of(0xfe, 0x4f)), "gbk", "fe4f"], // last lead
    ["Привет", "windows-1251", "cf f0 e8 e2 e5 f2"],
    ["Café", "utf-8", "43 61 66 c3a9"],
  ];
  for (const [text, codepage, bytes] of table)
    assert.equal(hex(encoded(text, codepage)), bytes, `${text} in ${codepage}`);
});

test("no name where a character has no place in the code page", () => {
  for (const [text, codepage] of [
    ["Café", "big5"],
    ["Привет", "big5"],
    ["Привет", "windows-1252"],
    ["音乐", "windows-1252"],
    ["Dźwięk", "windows-1252"],
    ["\u20ac", "shift_jis"],
    ["\ufffd", "shift_jis"],
  ]) {
    // what the decoder gives for no character
    assert.equal(encoded(text, codepage), null, `${text} in ${codepage}`);
    assert.equal(presetCharset(codepage)(Buffer.from(text), 256), null, `${text} in ${codepage}`);
  }
});

test("a name cut to its room before a character that would not fit whole", () => {
  const long = "L".repeat(260);
  assert.equal(
    Buffer.from(presetCharset("windows-1252")(Buffer.from(long), 256)).toString(),
    "L".repeat(256),
  );
  const table = [
    // name, code page, room, what is kept
    ["ab十", "big5", 3, "ab"],
    ["ab十", "big5", 4, "ab十"],
    ["Café", "utf-8", 4, "Caf"],
    ["Café", "utf-8", 5, "Café"],
    ["Caf", "windows-1252", 256, "Caf"],
  ];
  for (const [name, codepage, room, kept] of table) {
    const bytes = presetCharset(codepage)(Buffer.from(name), room);
    assert.equal(new TextDecoder(codepage).decode(bytes), kept, `${name} in ${room} bytes`);
  }
});

// The pairs a code page leaves out, as the module lists them: the pairs at both edges of each
// range, and those just outside it.
const LEFT_OUT = {
  shift_jis: [[0xed40, 0xeffc]],
  gbk: [
    [0xa6d9, 0xa6df],
    [0xa6ec, 0xa6ed],
    [0xa6f3, 0xa6f3],
    [0xa8bc, 0xa8bc],
    [0xa8bf, 0xa8bf],
    [0xa989, 0xa995],
    [0xfe50, 0xfe50],
    [0xfe54, 0xfe6b],
    [0xfe6d, 0xfe75],
    [0xfe77, 0xfe7e],
    [0xfe80, 0xfe90],
    [0xfe92, 0xfea0],
  ],
  big5: [
    [0x8140, 0xa0fe],
    [0xa3c0, 0xa3e0],
    [0xc6a1, 0xc8fe],
    [0xf9fe, 0xf9fe],
    [0xfa40, 0xfefe],
  ],
};
const pairHex = (pair) => pair.toString(16).padStart(4, "0");
const decodedPair = (pair, codepage) =>
  new TextDecoder(codepage).decode(Uint8Array.of(pair >> 8, pair & 0xff));

test("no character is written as a pair Windows leaves out, at either edge of each range", () => {
  for (const [codepage, ranges] of Object.entries(LEFT_OUT)) {
    for (const [first, last] of ranges) {
      for (const pair of [first, last]) {
        const character = decodedPair(pair, codepage);
        if ([...character].length !== 1 || character === "\ufffd") continue;
        assert.notEqual(
          hex(encoded(character, codepage)),
          pairHex(pair),
          `${pairHex(pair)} in ${codepage}`,
        );
      }
    }
  }
  // Just within the ranges' edges the pairs are Windows' own: written as themselves.
  let outside = 0;
  for (const [pair, codepage] of [
    [0xed3f, "shift_jis"],
    [0xeffd, "shift_jis"],
    [0xa6d8, "gbk"],
    [0xa6e0, "gbk"],
    [0xa3bf, "big5"],
    [0xa3e1, "big5"],
    [0xc6a0, "big5"],
    [0xc940, "big5"],
    [0xa8bd, "gbk"],
  ]) {
    const character = decodedPair(pair, codepage);
    if ([...character].length !== 1 || character === "\ufffd") continue;
    const first = (() => {
      for (let lead = 0x81; lead <= 0xfe; ++lead) {
        for (let trail = 0x40; trail <= 0xfe; ++trail) {
          if (decodedPair((lead << 8) | trail, codepage) === character) return (lead << 8) | trail;
        }
      }
      return null;
    })();
    if (first !== pair) continue;
    assert.equal(
      hex(encoded(character, codepage)),
      pairHex(pair),
      `${pairHex(pair)} in ${codepage}`,
    );
    outside += 1;
  }
  assert.ok(outside >= 5, `${outside} pairs just outside the ranges were checked`);
});

test("Big5's six characters of two pairs are written as their last, as Windows writes them", () => {
  for (const character of ["\u2550", "\u255e", "\u2561", "\u256a", "\u5341", "\u5345"]) {
    let last = null;
    for (let lead = 0xa1; lead <= 0xf9; ++lead) {
      for (let trail = 0x40; trail <= 0xfe; ++trail) {
        const pair = (lead << 8) | trail;
        if (pair < 0xf9fe && decodedPair(pair, "big5") === character) last = pair;
      }
    }
    assert.equal(hex(encoded(character, "big5")), pairHex(last), character);
  }
});
