// SPDX-License-Identifier: MIT
// The notes beside a preset's check box: its name is in the EQ file already, or an earlier
// preset of the conversion has it. Names are compared as text in the code page the page shows
// them in, as readers of the EQ file compare them: letter case aside, blanks and tabs around
// them ignored.

export function comparable(text) {
  return text.replace(/^[ \t]+|[ \t]+$/g, "").toUpperCase();
}

// The k-th of `list` ({ names, ends }: one name after the other, with where each ends).
function nameAt(list, k) {
  return list.names.subarray(k === 0 ? 0 : list.ends[k - 1], list.ends[k]);
}

// Per preset of `presets` (names, with `renamed`: a Map of preset to its name where it changed):
// `already`, 1 when `held` (names, or null) has its name, and `also`, the first earlier preset
// of its name, numbered from 1, or 0.
export function of(presets, renamed, held, codepage) {
  const decoder = new TextDecoder(codepage);
  const text = (bytes) => comparable(decoder.decode(bytes));
  const heldNames = new Set();
  for (let k = 0; held !== null && k < held.ends.length; ++k) heldNames.add(text(nameAt(held, k)));
  const count = presets.ends.length;
  const already = new Uint8Array(count);
  const also = new Int32Array(count);
  const first = new Map();
  for (let k = 0; k < count; ++k) {
    const name = text(renamed.get(k) ?? nameAt(presets, k));
    already[k] = heldNames.has(name) ? 1 : 0;
    if (first.has(name)) also[k] = first.get(name);
    else first.set(name, k + 1);
  }
  return { already, also };
}
