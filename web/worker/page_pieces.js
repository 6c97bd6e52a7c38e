// SPDX-License-Identifier: MIT
// How the worker reads the user's files: itself, or, where it may not (WebKit lets no worker of
// a page opened from disk read them, and no engine a file changed since it was chosen), by
// asking the page for each piece (NEED_PIECE), which the page reads and hands over (PAGE_PIECE).

import { readSlice } from "../shared/unreadable.js";
import { readable } from "./pieces.js";

const asked = new Map(); // by piece asked of the page: resolves with its bytes
let lastPiece = 0;

// How the worker reads `file` (library `library` of the job, or null for its EQ file) for
// request `id`: read(from, to) gives a promise of those bytes, or of null where they cannot be
// read. `ask(fields)` posts a NEED_PIECE of `fields`; `itself` is whether the worker may read it.
export function readerOf(id, file, library, ask, itself = readable(file)) {
  if (itself) return (from, to) => readSlice(file, from, to);
  return (from, to) =>
    new Promise((resolve) => {
      const piece = ++lastPiece;
      asked.set(piece, resolve);
      ask({ id, piece, library, from, to });
    });
}

// Piece `piece` came from the page: its bytes (null where the page could not read them either).
export function pieceCame(piece, bytes) {
  asked.get(piece)?.(bytes);
  asked.delete(piece);
}
