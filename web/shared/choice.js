// SPDX-License-Identifier: MIT
// Which presets go into the EQ file. Every preset has a check box, checked at first; the EQ file
// of a choice is the file's bytes before the first section, then the chosen sections, each
// exactly as the program wrote it in the whole conversion, in library order. So every byte is
// still the program's, and a choice runs nothing.
//
// The page keeps the choice (all, set); the worker, which holds what the program appended, makes
// the EQ file of a choice as its download is pressed (pieces, copied): its bytes copied into a
// Blob of parts of COPY_BYTES, however the chosen sections lie (a Blob of many slices is slow to
// make: Chromium keeps an entry for each in its browser process, half a million took minutes and
// gigabytes).

// The size of each part of a copy.
const COPY_BYTES = 16 << 20;
// A piece whose begin is REPLACED is a section made under another code page: its end is where
// the section's bytes are in the pieces' `sections`.
const REPLACED = -1;

// All `count` presets chosen: { chosen (1 or 0 per preset), count (of those chosen) }.
export function all(count) {
  return { chosen: new Uint8Array(count).fill(1), count };
}

// Chooses, or leaves out, the presets `indices`.
export function set(state, indices, value) {
  const flag = value ? 1 : 0;
  for (const k of indices) {
    state.count += flag - state.chosen[k];
    state.chosen[k] = flag;
  }
}

// The pieces of the EQ file for the choice `state`, in order: { ranges, sections }, `ranges`
// holding a begin and an end for each piece, in the program's output with `places` (begin, end
// of each section in it, one section at least), or REPLACED and the place in `sections` of a
// section of `replaced` (a Map of preset to its section's bytes, made under another code page).
// The first piece is what the EQ file held before the first section.
export function pieces(state, places, replaced) {
  const count = places.length / 2;
  const ranges = new Float64Array(2 * (state.count + 1));
  const sections = [];
  let made = 0;
  const add = (begin, end) => {
    ranges[2 * made] = begin;
    ranges[2 * made + 1] = end;
    ++made;
  };
  add(0, places[0]);
  for (let k = 0; k < count; ++k) {
    if (!state.chosen[k]) continue;
    if (replaced.has(k)) {
      sections.push(replaced.get(k));
      add(REPLACED, sections.length - 1);
      continue;
    }
    const begin = places[2 * k];
    while (
      k + 1 < count &&
      state.chosen[k + 1] &&
      !replaced.has(k + 1) &&
      places[2 * k + 2] === places[2 * k + 1]
    ) {
      ++k;
    }
    add(begin, places[2 * k + 1]);
  }
  return { ranges: ranges.slice(0, 2 * made), sections };
}

// The pieces copied out of `bytes`, what the program appended from `base` on in the EQ file,
// into a Blob of `type` whose parts are COPY_BYTES each: the copy holds one part at a time besides
// the Blob's own, as a Blob copies what it is made of. What lies before `base` is the chosen EQ
// file's own content, which the page puts before the copy, as it is on disk.
export function copied({ ranges, sections }, bytes, type, base = 0) {
  const pieceAt = (k) =>
    ranges[k] === REPLACED
      ? sections[ranges[k + 1]]
      : bytes.subarray(Math.max(0, ranges[k] - base), ranges[k + 1] - base);
  let size = 0;
  for (let k = 0; k < ranges.length; k += 2) size += pieceAt(k).length;
  const parts = [];
  const part = new Uint8Array(Math.min(size, COPY_BYTES));
  let used = 0;
  const add = (piece) => {
    for (let at = 0; at < piece.length;) {
      const count = Math.min(piece.length - at, COPY_BYTES - used);
      part.set(piece.subarray(at, at + count), used);
      used += count;
      at += count;
      if (used === COPY_BYTES) {
        parts.push(new Blob([part]));
        used = 0;
      }
    }
  };
  for (let k = 0; k < ranges.length; k += 2) add(pieceAt(k));
  if (used > 0) parts.push(new Blob([part.subarray(0, used)]));
  return new Blob(parts, { type });
}
