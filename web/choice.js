// SPDX-License-Identifier: MIT
// Which presets go into the EQ file. Every preset has a check box, checked at first; the EQ file
// offered for a choice is a Blob of the file's bytes before the first section, then the chosen
// sections, each a piece of what the program wrote: a run of neighbouring chosen sections is one
// slice of its output. So every byte is still the program's, and a choice runs nothing.
"use strict";

const choice = (() => {
  // All `count` presets chosen: { chosen (1 or 0 per preset), count (of those chosen) }.
  function all(count) {
    return { chosen: new Uint8Array(count).fill(1), count };
  }

  // Chooses, or leaves out, the presets `indices`.
  function set(state, indices, value) {
    const flag = value ? 1 : 0;
    for (const k of indices) {
      state.count += flag - state.chosen[k];
      state.chosen[k] = flag;
    }
  }

  // The EQ file for the choice: `eq` (the program's output, a Blob) with `places` (begin, end of
  // each section in it), the sections `replaced` (a Map of preset to a Blob of its section, made
  // under another code page) in their places. Null when nothing is chosen of presets there are.
  function eqFile(state, eq, places, replaced) {
    const sections = places.length / 2;
    if (sections > 0 && state.count === 0) return null;
    if (state.count === sections && replaced.size === 0) return eq;
    const parts = [eq.slice(0, sections > 0 ? places[0] : eq.size)];
    for (let k = 0; k < sections; ++k) {
      if (!state.chosen[k]) continue;
      if (replaced.has(k)) {
        parts.push(replaced.get(k));
        continue;
      }
      const begin = places[2 * k];
      while (k + 1 < sections && state.chosen[k + 1] && !replaced.has(k + 1) &&
             places[2 * k + 2] === places[2 * k + 1]) {
        ++k;
      }
      parts.push(eq.slice(begin, places[2 * k + 1]));
    }
    return new Blob(parts, { type: eq.type });
  }

  return { all, set, eqFile };
})();
