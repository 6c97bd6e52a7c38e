// SPDX-License-Identifier: MIT
// What a browser can convert at once. The page holds, for every preset, its section, its
// figures and its part of the report (about 620 bytes a preset, past the library itself): a
// million presets take about 2 GiB of a browser's memory, and 8 million exhausted Chromium
// (7.6 GiB held, then a failure that blamed permissions). Libraries beyond that are refused
// before anything is read, and the command-line program, which converts any number of presets
// in fixed memory, is named for them.

export const MOST_LIBRARY_BYTES = 300 << 20; // about 1.17 million presets
// A library begins with this signature; a file that does not is refused by the program at once,
// whatever its size.
const SIGNATURE = new TextEncoder().encode("Winamp EQ library file v1.1");
const HEADER_SIZE = 31;
const RECORD_SIZE = 268;

function signed(bytes) {
  return bytes.length === SIGNATURE.length && bytes.every((byte, k) => byte === SIGNATURE[k]);
}

// The first bytes of `file`, as many as the signature has; empty where they cannot be read (the
// conversion then says so as the program does).
async function startOf(file) {
  try {
    return new Uint8Array(await file.slice(0, SIGNATURE.length).arrayBuffer());
  } catch {
    return new Uint8Array(0);
  }
}

// The presets of the libraries `libraries` ([{ file }]) in all, when their size in all is beyond
// MOST_LIBRARY_BYTES; 0 when the browser can convert them. Only files that begin with the
// signature count, and only their starts are read, only when the sizes are beyond.
export async function presetsBeyond(libraries, start = startOf) {
  const total = libraries.reduce((size, { file }) => size + file.size, 0);
  if (total <= MOST_LIBRARY_BYTES) return 0;
  let bytes = 0;
  let presets = 0;
  for (const { file } of libraries) {
    if (!signed(await start(file))) continue;
    bytes += file.size;
    presets += Math.floor(Math.max(0, file.size - HEADER_SIZE) / RECORD_SIZE);
  }
  return bytes > MOST_LIBRARY_BYTES ? presets : 0;
}
