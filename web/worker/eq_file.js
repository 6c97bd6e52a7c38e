// SPDX-License-Identifier: MIT
// The EQ file the user chose, as it is now: what the program needs of it, read first (its size,
// its first bytes for the signature check, its last byte for whether its last line is ended),
// so that the runs can begin at once; and beside the runs, read whole a piece at a time by a
// worker of its own, the names of its sections (by the program's own code,
// web/program/sections.cc) and its fingerprint, to know it again when the download is taken. A
// whole read that does not hold the size chosen, or other first or last bytes than the runs were
// given, is a file that changed as it was read: nothing is converted into it. Nothing else of it
// is kept: the download is made of the chosen File itself and the new sections.

import { eachPiece, fingerprinter } from "../shared/fingerprint.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as engine from "./engine.js";
import { endsOf } from "./figures.js";
import { inPieces, readable } from "./pieces.js";
import * as sinks from "./sinks.js";

// As many of the first bytes as the program reads of them (it checks the signature).
export const START_SIZE = 64;
const SECTIONS = "/sections";

// What the program needs of the EQ file of `size` bytes, through `read(from, to)` (a promise
// of those bytes, or of null where they cannot be read): { size, start, last }, the last byte
// apart where it lies beyond the start; null when they cannot be read.
export async function edges(size, read) {
  const start = size === 0 ? new Uint8Array(0) : await read(0, Math.min(size, START_SIZE));
  if (start === null) return null;
  if (size <= START_SIZE) return { size, start, last: size > 0 ? start[size - 1] : null };
  const last = await read(size - 1, size);
  return last === null ? null : { size, start, last: last[0] };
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
  if (!engine.call(program, "trelvox_scan_begin", "boolean", ["string"], [SECTIONS])) {
    throw new Error("could not read the sections of the EQ file");
  }
  // The program takes the bytes a piece of its input at a time.
  const room = engine.call(program, "trelvox_input_size", "number", [], []);
  const start = new Uint8Array(START_SIZE);
  const taken = fingerprinter();
  let last = null;
  return {
    add(bytes) {
      const { size } = taken.value;
      if (size < START_SIZE) start.set(bytes.subarray(0, START_SIZE - size), size);
      taken.add(bytes);
      if (bytes.length > 0) last = bytes[bytes.length - 1];
      for (let at = 0; at < bytes.length; at += room) {
        const size = engine.putInput(program, bytes.subarray(at, at + room));
        engine.call(program, "trelvox_scan_piece", null, ["number"], [size]);
      }
    },
    held() {
      if (engine.call(program, "trelvox_scan_end", "number", [], []) < 0) {
        throw new Error("could not read the sections of the EQ file");
      }
      const lengths = new Uint16Array(columns.lengths.joined().buffer);
      const { size } = taken.value;
      return {
        size,
        start: start.slice(0, Math.min(size, START_SIZE)),
        last,
        fingerprint: taken.value,
        names: { names: columns.names.joined(), ends: endsOf(lengths) },
      };
    },
  };
}

// How the EQ file `file` of `size` bytes is read whole, as whole() takes it: as a stream where
// this worker may read it, or in pieces through `read(from, to)` (page_pieces.js), which fail it
// as the stream would where one cannot be read; `itself` is whether this worker may read it.
export function readingAll(file, size, read, itself = readable(file)) {
  if (itself) return (add) => eachPiece(file.stream(), add);
  return async (add) => {
    for await (const bytes of inPieces(size, read)) {
      if (bytes === null) {
        throw new DOMException("the EQ file could not be read", "NotReadableError");
      }
      add(bytes);
    }
  };
}

// The EQ file read whole from `readAll(add)`, which hands each piece in order to `add(bytes)`:
// { size, start, last, fingerprint, names }, its size, its first bytes (up to START_SIZE) and
// its last byte as it read, and the names of its sections ({ names, ends }); null when it
// cannot be read.
export async function whole(module, readAll) {
  const reader = await reading(module);
  try {
    await readAll((bytes) => reader.add(bytes));
  } catch (error) {
    if (!isReadFailure(error)) throw error;
    return null;
  }
  return reader.held();
}

// What the runs may take of `held` (a whole read, or null) of the EQ file whose edges they were
// given (`given`, from edges()): { fingerprint, names }, or null when it could not be read or
// does not hold what the runs were given (it changed since it was chosen, or went away).
export function matching(held, given) {
  const same =
    held !== null &&
    held.size === given.size &&
    held.last === given.last &&
    held.start.every((byte, k) => byte === given.start[k]);
  return same ? { fingerprint: held.fingerprint, names: held.names } : null;
}
