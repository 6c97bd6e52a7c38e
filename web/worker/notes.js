// SPDX-License-Identifier: MIT
// The notes beside a preset's check box: its name is in the EQ file already, or an earlier
// preset of the conversion has it. Names are compared as text in the code page the page shows
// them in, as readers of the EQ file compare them: letter case aside, blanks and tabs around
// them ignored.
//
// A conversion may hold a million names, and the EQ file as many: each name is decoded once, to
// its text as compared (its key), and the keys are told apart by a table of typed arrays, not a
// Map of a million strings, which takes seconds in a worker. A name of ASCII bytes alone reads
// the same in every code page the page offers, so its key is made from its bytes with no
// decoder.

const SPACE = 0x20;
const TAB = 0x09;
const ASCII_END = 0x80;
const SMALL_A = 0x61;
const SMALL_Z = 0x7a;
const CAPITAL_OFFSET = 0x20; // from a small ASCII letter to its capital
// FNV-1a, over the keys' UTF-16 code units.
const OFFSET_BASIS = 0x811c9dc5;
const PRIME = 0x01000193;

export function comparable(text) {
  return text.replace(/^[ \t]+|[ \t]+$/g, "").toUpperCase();
}

// Whether the bytes of `names` from `from` to `to` are all ASCII.
function isAscii(names, from, to) {
  for (let at = from; at < to; ++at) if (names[at] >= ASCII_END) return false;
  return true;
}

function isBlank(unit) {
  return unit === SPACE || unit === TAB;
}

// The keys of `count` names, each decoded by `decoder` where it is not ASCII, and their
// hashes, as lists of names are added (addNames): `units` holds each key's UTF-16 code units,
// key k ending at ends[k], of hash hashes[k].
function keys(count, decoder) {
  return {
    decoder,
    units: new Uint16Array(1024),
    used: 0,
    ends: new Float64Array(count),
    hashes: new Int32Array(count),
    count: 0,
  };
}

// Room in `made` (keys()) for `more` units.
function room(made, more) {
  if (made.used + more <= made.units.length) return;
  const larger = new Uint16Array(Math.max(2 * made.units.length, made.used + more));
  larger.set(made.units.subarray(0, made.used));
  made.units = larger;
}

// Adds to `made` the key of the name of ASCII bytes `from` to `to` of `names`: its bytes but the
// blanks around them, small letters made capitals; gives its hash.
function addAscii(made, names, from, to) {
  let start = from;
  let end = to;
  while (start < end && isBlank(names[start])) ++start;
  while (end > start && isBlank(names[end - 1])) --end;
  room(made, end - start);
  const { units } = made;
  let used = made.used;
  let hash = OFFSET_BASIS;
  for (let at = start; at < end; ++at) {
    const byte = names[at];
    const unit = byte >= SMALL_A && byte <= SMALL_Z ? byte - CAPITAL_OFFSET : byte;
    units[used++] = unit;
    hash = Math.imul(hash ^ unit, PRIME);
  }
  made.used = used;
  return hash;
}

// Adds to `made` the key of `text`; gives its hash.
function addText(made, text) {
  room(made, text.length);
  const { units } = made;
  let hash = OFFSET_BASIS;
  for (let at = 0; at < text.length; ++at) {
    const unit = text.charCodeAt(at);
    units[made.used + at] = unit;
    hash = Math.imul(hash ^ unit, PRIME);
  }
  made.used += text.length;
  return hash;
}

// Adds to `made` (keys()) the key of the name of bytes `from` to `to` of `names`.
function addName(made, names, from, to) {
  const hash = isAscii(names, from, to)
    ? addAscii(made, names, from, to)
    : addText(made, comparable(made.decoder.decode(names.subarray(from, to))));
  made.ends[made.count] = made.used;
  made.hashes[made.count++] = hash;
}

// Adds to `made` (keys()) the names of `list` ({ names, ends }), each as `renamed` (a Map of
// name to its bytes) names it where it does.
function addNames(made, list, renamed = new Map()) {
  const { names, ends } = list;
  for (let k = 0, from = 0; k < ends.length; from = ends[k++]) {
    const other = renamed.size === 0 ? undefined : renamed.get(k);
    if (other === undefined) addName(made, names, from, ends[k]);
    else addName(made, other, 0, other.length);
  }
}

// Which key each of the keys `made` (keys()) is the same text as: per key, the first key of its
// text.
function firstOfEach({ units, ends, hashes, count }) {
  let slots = 1;
  while (slots < 2 * count) slots *= 2;
  const table = new Int32Array(slots).fill(-1); // the first key of each text, at its hash
  const first = new Int32Array(count);
  const same = (a, b) => {
    const aFrom = a === 0 ? 0 : ends[a - 1];
    const bFrom = b === 0 ? 0 : ends[b - 1];
    const length = ends[a] - aFrom;
    if (ends[b] - bFrom !== length) return false;
    for (let at = 0; at < length; ++at) if (units[aFrom + at] !== units[bFrom + at]) return false;
    return true;
  };
  for (let k = 0; k < count; ++k) {
    let slot = hashes[k] & (slots - 1);
    while (table[slot] !== -1 && (hashes[table[slot]] !== hashes[k] || !same(table[slot], k))) {
      slot = (slot + 1) & (slots - 1);
    }
    if (table[slot] === -1) table[slot] = k;
    first[k] = table[slot];
  }
  return first;
}

// Per preset of `presets` (names, with `renamed`: a Map of preset to its name where it changed):
// `already`, 1 when `held` (names, or null) has its name, and `also`, the first earlier preset
// of its name, numbered from 1, or 0; and `alreadyCount`, how many are held already.
export function of(presets, renamed, held, codepage) {
  const heldCount = held === null ? 0 : held.ends.length;
  const count = presets.ends.length;
  // The held names' keys first, then the presets': a preset's text first met among the held
  // names is in the EQ file, and among the presets, an earlier preset has it.
  const made = keys(heldCount + count, new TextDecoder(codepage));
  if (held !== null) addNames(made, held);
  addNames(made, presets, renamed);
  const first = firstOfEach(made);
  // Each text's first preset, where its first key is a held name's.
  const firstPreset = new Int32Array(heldCount).fill(-1);
  const already = new Uint8Array(count);
  const also = new Int32Array(count);
  let alreadyCount = 0;
  for (let k = 0; k < count; ++k) {
    const key = first[heldCount + k];
    if (key < heldCount) {
      already[k] = 1;
      alreadyCount += 1;
      if (firstPreset[key] === -1) firstPreset[key] = k;
      else also[k] = firstPreset[key] + 1;
    } else if (key !== heldCount + k) {
      also[k] = key - heldCount + 1;
    }
  }
  return { already, also, alreadyCount };
}
