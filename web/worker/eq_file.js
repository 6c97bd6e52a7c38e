// SPDX-License-Identifier: MIT
// The EQ file the user chose, read once, whole and as it is now, a piece at a time: what the
// program needs of it (its size, its first bytes for the signature check, its last byte for
// whether its last line is ended), the names of its sections (by the program's own code,
// web/program/sections.cc) and its fingerprint, to know it again when the download is taken.
// Nothing else of it is kept: the download is made of the chosen File itself and the new
// sections.

import { fingerprinter } from "../shared/fingerprint.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as engine from "./engine.js";
import * as sinks from "./sinks.js";

// As many of the first bytes as the program reads of them (it checks the signature).
export const START_SIZE = 64;
// The program takes the bytes in pieces of at most this size, on its stack.
const SCAN_PIECE = 16 << 10;
const SECTIONS = "/sections";

// Where each name ends among the names, from their lengths.
export function endsOf(lengths) {
  const ends = new Float64Array(lengths.length);
  for (let k = 0, end = 0; k < lengths.length; ++k) {
    end += lengths[k];
    ends[k] = end;
  }
  return ends;
}

// A reader of the EQ file's bytes as they come: add(bytes), then held() gives what was read.
async function reading(module) {
  const program = await engine.start(module, {});
  const columns = { lengths: sinks.array(), names: sinks.array() };
  engine.prepare(
    program,
    () => {},
    () => {},
  );
  engine.makeFolder(program, SECTIONS);
  engine.device(program, `${SECTIONS}/lengths`, 2, (bytes) => columns.lengths.add(bytes));
  engine.device(program, `${SECTIONS}/names`, 3, (bytes) => columns.names.add(bytes));
  if (!program.ccall("trelvox_scan_begin", "boolean", ["string"], [SECTIONS])) {
    throw new Error("could not read the sections of the EQ file");
  }
  const start = new Uint8Array(START_SIZE);
  const taken = fingerprinter();
  let last = null;
  return {
    add(bytes) {
      const { size } = taken.value;
      if (size < START_SIZE) start.set(bytes.subarray(0, START_SIZE - size), size);
      taken.add(bytes);
      if (bytes.length > 0) last = bytes[bytes.length - 1];
      for (let at = 0; at < bytes.length; at += SCAN_PIECE) {
        const piece = bytes.subarray(at, Math.min(bytes.length, at + SCAN_PIECE));
        program.ccall("trelvox_scan_piece", null, ["array", "number"], [piece, piece.length]);
      }
    },
    held() {
      if (program.ccall("trelvox_scan_end", "number", [], []) < 0) {
        throw new Error("could not read the sections of the EQ file");
      }
      const lengths = new Uint16Array(columns.lengths.joined().buffer);
      const { size } = taken.value;
      return {
        size,
        start: start.slice(0, Math.min(size, START_SIZE)),
        last,
        fingerprint: taken.value,
        names: { bytes: columns.names.joined(), ends: endsOf(lengths) },
      };
    },
  };
}

// The EQ file of `size` bytes when chosen, read from `read(add)`, which hands each piece in
// order to `add(bytes)`: { size, start, last, fingerprint, names }, or null when it cannot be
// read or does not hold `size` bytes (it changed since it was chosen, or went away).
export async function read(module, size, readAll) {
  const reader = await reading(module);
  try {
    await readAll((bytes) => reader.add(bytes));
  } catch (error) {
    if (!isReadFailure(error)) throw error;
    return null;
  }
  const held = reader.held();
  return held.size === size ? held : null;
}
