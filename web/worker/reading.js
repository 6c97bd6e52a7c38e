// SPDX-License-Identifier: MIT
// How a library is read for a run. Its pieces are hashed as the program is given them; what the
// first conversion of a choice read is its fingerprint: the size the file had when chosen, how
// many bytes the program took, and the hash as it stood after each piece. A later conversion of
// the same choice (an EQ file chosen, another code page) reads the library as it is now, whole
// where the first read it whole, as the EQ file is read: Chromium and WebKit then refuse a
// changed file, and Firefox gives its new bytes, all of them. Where they differ from what the
// first read, in any piece, in length, or refused, the library changed since it was chosen, and
// its conversion is never shown: nothing is made of part old, part new bytes.

import { fingerprinter } from "../shared/fingerprint.js";
import { inPieces, pieceEnd } from "./pieces.js";

// A library read for a later conversion that is not what its first conversion read.
export function changed(path) {
  const error = new Error(`"${path}" changed since it was chosen`);
  error.name = "LibraryChanged";
  error.path = path;
  return error;
}

export function isChange(error) {
  return error?.name === "LibraryChanged";
}

// The pieces of a whole read of `file` as it is now (its stream), cut as slices are (the piece
// that begins at `from` ends at endOf(from)), the last short; a read that fails gives null, and
// ends them.
export async function* streamed(file, endOf = (from) => pieceEnd(from, Infinity)) {
  const reader = file.stream().getReader();
  let at = 0;
  let part = new Uint8Array(endOf(at) - at);
  let used = 0;
  try {
    for (;;) {
      let read = null;
      try {
        read = await reader.read();
      } catch {
        // Chromium fails the stream of a changed file with a TypeError: a failed read all the same.
        yield null;
        return;
      }
      if (read.done) break;
      for (let bytes = read.value; bytes.length > 0;) {
        const count = Math.min(part.length - used, bytes.length);
        part.set(bytes.subarray(0, count), used);
        used += count;
        bytes = bytes.subarray(count);
        if (used < part.length) continue;
        yield part;
        at += part.length;
        part = new Uint8Array(endOf(at) - at);
        used = 0;
      }
    }
    if (used > 0) yield part.subarray(0, used);
  } finally {
    reader.cancel().catch(() => {});
  }
}

// Reads `library` ({ path, file, size }) for a run: slices through `read(from, to)` (a promise of
// their bytes, or of null where they cannot be read), or, at a later conversion (`expected`, the
// fingerprint of the first), the whole file as it is now when `whole` allows (where this worker
// may read it). Gives { pieces, fingerprint(given) }: the pieces for pass (runs.js), which throw
// LibraryChanged where a later read differs, and the fingerprint of the `given` bytes taken.
export function reading(library, { read, expected = null, whole = true }) {
  const taken = fingerprinter();
  const hashes = [];
  let total = 0;
  const differs = () => {
    const k = hashes.length - 1;
    return k < expected.hashes.length && hashes[k] !== expected.hashes[k];
  };
  async function* pieces() {
    const readWhole = expected !== null && whole && expected.used === library.size;
    const source = readWhole ? streamed(library.file) : inPieces(library.size, read);
    for await (const bytes of source) {
      if (bytes === null && expected !== null) throw changed(library.path);
      if (bytes === null) {
        yield null; // the program meets what follows as a failed read
        return;
      }
      // A whole read past the size the library had: Firefox gives a grown file whole.
      if (total + bytes.length > library.size) throw changed(library.path);
      taken.add(bytes);
      total += bytes.length;
      hashes.push(taken.value.hash);
      if (expected !== null && differs()) throw changed(library.path);
      yield bytes;
    }
    if (readWhole && total !== library.size) throw changed(library.path);
  }
  return {
    pieces: pieces(),
    fingerprint: (given) => ({ size: library.size, used: given, hashes: [...hashes] }),
  };
}
