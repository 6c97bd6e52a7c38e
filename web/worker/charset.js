// SPDX-License-Identifier: MIT
// A file's name in the code page of the preset names, for the preset Winamp2 saved alone under
// the name "Entry1" (the program's presetCharset hook, system/runner_page.cc), as trelvox.exe
// writes it in a Windows of that code page. Browsers decode the legacy code pages but cannot
// encode them, so the way back is made from the decoder itself, whose tables are the Encoding
// Standard's: every byte and every pair of bytes is decoded once, and each character is written
// as the Standard's encoder writes it, the first pair that gives it, but for the pairs it and the
// Windows code page leave out (DOUBLE_BYTE). A name goes only where the decoder gives it back
// exactly; a character with no place in the code page keeps the name "Entry1", as on Windows.

import { joined } from "./sinks.js";

// Code pages whose characters take two bytes, a lead byte and a trail byte, beside single ones,
// with the pairs (lead << 8 | trail, ranges inclusive) that no character is written as, and the
// characters written as the last pair that gives them.
const DOUBLE_BYTE = {
  // Windows-932. The Standard writes the NEC-selected IBM extensions (pointers 8272 to 8835, ED40
  // to EFFC) by their other pairs, the IBM extensions of FA40 on, as Windows does.
  shift_jis: { unwritten: [[0xed40, 0xeffc]], last: [] },
  // Windows-936 holds private characters in these pairs, where GB18030 has others.
  gbk: {
    unwritten: [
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
    last: [],
  },
  // Windows-950. The Standard writes no pair of lead 81 to A0 (Hong Kong's) and six characters
  // as their last pair; Windows holds none of the ETEN rows A3C0 to A3E0 and C6A1 to C8FE, keeps
  // FA40 to FEFE for characters of its users, and reads F9FE as another character.
  big5: {
    unwritten: [
      [0x8140, 0xa0fe],
      [0xa3c0, 0xa3e0],
      [0xc6a1, 0xc8fe],
      [0xf9fe, 0xf9fe],
      [0xfa40, 0xfefe],
    ],
    last: ["\u2550", "\u255e", "\u2561", "\u256a", "\u5341", "\u5345"],
  },
  "euc-kr": { unwritten: [], last: [] },
};
const FIRST_LEAD = 0x81;
const FIRST_TRAIL = 0x40;
const LAST_BYTE = 0xfe;
const REPLACEMENT = "\ufffd";
const tables = new Map();

// The one character `text` is, or null when it is none or more than one.
function single(text) {
  const characters = [...text];
  return characters.length === 1 && characters[0] !== REPLACEMENT ? characters[0] : null;
}

function unwritten(pair, ranges) {
  return ranges.some(([first, last]) => pair >= first && pair <= last);
}

// Every character of `codepage` with the bytes it is written as.
function tableOf(codepage) {
  if (tables.has(codepage)) return tables.get(codepage);
  const decoder = new TextDecoder(codepage);
  const table = new Map();
  const add = (bytes, last = false) => {
    const character = single(decoder.decode(bytes));
    if (character !== null && (last || !table.has(character))) table.set(character, bytes);
  };
  for (let byte = 0; byte <= 0xff; ++byte) add(Uint8Array.of(byte));
  const pairs = DOUBLE_BYTE[codepage];
  if (pairs) {
    for (let lead = FIRST_LEAD; lead <= LAST_BYTE; ++lead) {
      for (let trail = FIRST_TRAIL; trail <= LAST_BYTE; ++trail) {
        if (unwritten((lead << 8) | trail, pairs.unwritten)) continue;
        const bytes = Uint8Array.of(lead, trail);
        add(bytes, pairs.last.includes(decoder.decode(bytes)));
      }
    }
  }
  tables.set(codepage, table);
  return table;
}

// The bytes of each character of `text` in `codepage`, or null where one has none.
export function encoded(text, codepage) {
  if (codepage === "utf-8") {
    const encoder = new TextEncoder();
    return [...text].map((character) => encoder.encode(character));
  }
  const table = tableOf(codepage);
  const characters = [...text].map((character) => table.get(character) ?? null);
  return characters.includes(null) ? null : characters;
}

// The presetCharset hook for `codepage`: the name `utf8` (bytes), at most `room` bytes of it,
// cut before a character that would not fit whole; null where the code page cannot give it.
export function presetCharset(codepage) {
  return (utf8, room) => {
    const text = new TextDecoder().decode(utf8);
    const characters = encoded(text, codepage);
    if (characters === null) return null;
    const kept = [];
    let size = 0;
    for (const bytes of characters) {
      if (size + bytes.length > room) break;
      kept.push(bytes);
      size += bytes.length;
    }
    const bytes = joined(kept);
    const keptText = [...text].slice(0, kept.length).join("");
    return new TextDecoder(codepage).decode(bytes) === keptText ? bytes : null;
  };
}
