// SPDX-License-Identifier: MIT
// A library as its pieces come, for a run fed in pieces (web/program/pass.cc): the pieces are read
// ahead of the run, several at once, so that the browser reads while the program converts; each
// is handed over once, in order, and let go once the program has read past it. A piece that
// cannot be read ends what can be read: the program meets a read there as a disk's I/O error.

import { isReadFailure } from "../shared/unreadable.js";

// Pieces of this size, this many read ahead at once (measured: four in flight read 268 MB in
// 60-75% of the time one at a time takes, in every engine). The first are smaller, so that the
// program starts at once: each as large as all before it, from FIRST_PIECE_BYTES (pieces of
// 1 MiB throughout start a library of 10,000 presets 10% sooner, and end a million 10% later).
export const PIECE_BYTES = 4 << 20;
const FIRST_PIECE_BYTES = 256 << 10;
const AHEAD = 4;

// Where the piece that begins at `from` ends, in a file of `size` bytes.
export function pieceEnd(from, size) {
  return Math.min(size, from + Math.min(PIECE_BYTES, Math.max(FIRST_PIECE_BYTES, from)));
}

// Whether this worker can read `file` (by `reader`, a FileReaderSync): WebKit lets no worker of a
// page opened from disk read the user's files, though the page itself can. An empty slice would
// read without the file, so an empty file (or one removed before its size was asked) is read
// whole.
export function readable(file, reader = new FileReaderSync()) {
  try {
    reader.readAsArrayBuffer(file.size === 0 ? file : file.slice(0, 1));
    return true;
  } catch (error) {
    if (!isReadFailure(error)) throw error;
    return false;
  }
}

// The pieces of `size` bytes, cut where pieceEnd() says (or each of `piece` bytes but the last),
// in order: each is the bytes `read(from, to)` gives (a promise of them, or of null where they
// cannot be read), `ahead` of them asked for at once. Leaving the loop leaves the reads under
// way.
export async function* inPieces(size, read, { piece = 0, ahead = AHEAD } = {}) {
  const reads = [];
  let next = 0;
  const askAhead = () => {
    while (reads.length < ahead && next < size) {
      const from = next;
      const to = piece > 0 ? Math.min(size, from + piece) : pieceEnd(from, size);
      const reading = Promise.resolve().then(() => read(from, to));
      reading.catch(() => {}); // a read left under way fails unseen; one awaited is said
      reads.push(reading);
      next = to;
    }
  };
  askAhead();
  while (reads.length > 0) {
    const bytes = await reads.shift();
    askAhead();
    yield bytes;
  }
}

// A library of `size` bytes whose pieces are added as they come: the source the program reads
// it from (engine.placeLibrary), { size, given, add(bytes), fail(), read(position, length) }.
// `read` gives the bytes from `position` up to `length` of them, as many as have come, or null
// where none can be: past what came, or where reading failed (fail()).
export function fed(size) {
  const pieces = []; // { at, bytes } in order, those the program has not read past
  let given = 0;
  let readable = Infinity; // the end of what can be read, once a read failed
  return {
    size,
    get given() {
      return given;
    },
    add(bytes) {
      pieces.push({ at: given, bytes });
      given += bytes.length;
    },
    fail() {
      readable = given;
    },
    read(position, length) {
      const end = Math.min(position + length, given, readable);
      if (end <= position) return null;
      while (pieces[0].at + pieces[0].bytes.length <= position) pieces.shift();
      const [first] = pieces;
      if (end <= first.at + first.bytes.length) {
        return first.bytes.subarray(position - first.at, end - first.at);
      }
      const bytes = new Uint8Array(end - position); // across pieces
      for (const { at, bytes: piece } of pieces) {
        if (at >= end) break;
        const from = Math.max(position, at);
        bytes.set(
          piece.subarray(from - at, Math.min(end, at + piece.length) - at),
          from - position,
        );
      }
      return bytes;
    },
  };
}
