// SPDX-License-Identifier: MIT
// A file's name in the code page of preset names, as trelvox.exe writes it in a Windows of that
// code page: each character as the Encoding Standard's encoder writes it, but where Windows'
// code page does not hold that pair; no name where a character has no place; cut whole.
import assert from "node:assert/strict";
import { test } from "node:test";
import { encoded, presetCharset } from "../../../web/worker/charset.js";

const hex = (characters) => (characters === null ? null
  : characters.map((bytes) => Buffer.from(bytes).toString("hex")).join(" "));

test("characters written as Windows writes them", () => {
  const table = [
    // text, code page, its bytes as Windows-932, 950, 936, 949, 1252 or 1251 write them
    ["≒", "shift_jis", "81e0"],  // also NEC's 8790: the first pair
    ["ⅰ纊", "shift_jis", "fa40 fa5c"],  // not the NEC-selected EEEF and ED40
    ["Ⅰ", "shift_jis", "8754"],  // NEC's row 13 before IBM's FA4A
    ["ｱ", "shift_jis", "b1"],
    ["十═", "big5", "a451 f9f9"],  // the last of their pairs (A2CC, A2A4 before)
    ["╞╡╪卅", "big5", "f9e9 f9eb f9ea a4ca"],
    ["€", "big5", "a3e1"],
    ["中文€", "gbk", "d6d0 cec4 80"],
    ["한글", "euc-kr", "c7d1 b1db"],
    ["Café", "windows-1252", "43 61 66 e9"],
    ["ÿ", "windows-1252", "ff"],  // the last byte
    [new TextDecoder("euc-kr").decode(Uint8Array.of(0xb0, 0xfe)), "euc-kr", "b0fe"],  // last trail
    [new TextDecoder("gbk").decode(Uint8Array.of(0xfe, 0x4f)), "gbk", "fe4f"],  // last lead
    ["Привет", "windows-1251", "cf f0 e8 e2 e5 f2"],
    ["Café", "utf-8", "43 61 66 c3a9"],
  ];
  for (const [text, codepage, bytes] of table) assert.equal(hex(encoded(text, codepage)), bytes, `${text} in ${codepage}`);
});

test("no name where a character has no place in the code page", () => {
  for (const [text, codepage] of [["Café", "big5"], ["Привет", "big5"], ["Привет", "windows-1252"],
                                  ["音乐", "windows-1252"], ["Dźwięk", "windows-1252"],
                                  ["\u20ac", "shift_jis"],
                                  ["\ufffd", "shift_jis"]]) {  // what the decoder gives for no character
    assert.equal(encoded(text, codepage), null, `${text} in ${codepage}`);
    assert.equal(presetCharset(codepage)(Buffer.from(text), 256), null, `${text} in ${codepage}`);
  }
});

test("a name cut to its room before a character that would not fit whole", () => {
  const long = "L".repeat(260);
  assert.equal(Buffer.from(presetCharset("windows-1252")(Buffer.from(long), 256)).toString(),
               "L".repeat(256));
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
