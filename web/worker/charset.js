// SPDX-License-Identifier: MIT
// A file's name in the code page of the preset names, for the preset Winamp2 saved alone under
// the name "Entry1" (the program's presetCharset hook, system/system_web.cc). Browsers decode the
// legacy code pages but cannot encode them, so the way back is made from the decoder itself:
// every byte and every pair of bytes is decoded once, and each character that comes out alone
// is written as the first bytes that gave it. A name goes only where the decoder gives it back
// exactly; a character with no place in the code page keeps the name "Entry1", as on Windows.

// Code pages whose characters take two bytes, a lead byte and a trail byte, beside single ones.
const DOUBLE_BYTE = new Set(["shift_jis", "gbk", "big5", "euc-kr"]);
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

function tableOf(codepage) {
  if (tables.has(codepage)) return tables.get(codepage);
  const decoder = new TextDecoder(codepage);
  const table = new Map();
  const add = (bytes) => {
    const character = single(decoder.decode(bytes));
    if (character !== null && !table.has(character)) table.set(character, bytes);
  };
  for (let byte = 0; byte <= 0xff; ++byte) add(Uint8Array.of(byte));
  if (DOUBLE_BYTE.has(codepage)) {
    for (let lead = FIRST_LEAD; lead <= LAST_BYTE; ++lead) {
      for (let trail = FIRST_TRAIL; trail <= LAST_BYTE; ++trail) add(Uint8Array.of(lead, trail));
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
    const bytes = new Uint8Array(size);
    kept.reduce((at, piece) => {
      bytes.set(piece, at);
      return at + piece.length;
    }, 0);
    const keptText = [...text].slice(0, kept.length).join("");
    return new TextDecoder(codepage).decode(bytes) === keptText ? bytes : null;
  };
}
