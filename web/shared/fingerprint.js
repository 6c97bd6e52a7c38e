// SPDX-License-Identifier: MIT
// A file known again by what it holds. A chosen File is a snapshot whose `size` and
// `lastModified` never change, whatever becomes of the file on disk: Chromium and WebKit then
// refuse every read, while Firefox reads the new bytes (a slice within the old size, a whole
// read all of them). So the page knows the EQ file again only by reading it whole: its size and
// a hash of its bytes, taken as the conversion read it and again when the download is taken.

// FNV-1a, 32 bits: cheap in a loop, and any change of one byte changes it.
const OFFSET_BASIS = 0x811c9dc5;
const PRIME = 0x01000193;

// Takes bytes as they come: add(bytes); `value` is { size, hash } of all of them so far.
export function fingerprinter() {
  let size = 0;
  let hash = OFFSET_BASIS;
  return {
    add(bytes) {
      for (let k = 0; k < bytes.length; ++k) hash = Math.imul(hash ^ bytes[k], PRIME);
      size += bytes.length;
    },
    get value() {
      return { size, hash: hash >>> 0 };
    },
  };
}

// Whether two fingerprints are of the same bytes, as far as a fingerprint tells.
export function same(a, b) {
  return a !== null && b !== null && a.size === b.size && a.hash === b.hash;
}

// The stream of a File that changed on disk fails as no other read does: Chromium rejects with
// a TypeError ("network error"). A read of the stream that fails is the file's failure to be
// read (unreadable.js), whatever the engine calls it.
function readFailure(error) {
  return new DOMException(
    `the file could not be read: ${error?.message ?? error}`,
    "NotReadableError",
  );
}

// Each piece of `stream` (a ReadableStream of bytes), in order, to `take(bytes)`; `signal`
// stops the reading between two pieces. A read that fails rejects as NotReadableError.
export async function eachPiece(stream, take, signal = null) {
  const reader = stream.getReader();
  try {
    for (;;) {
      signal?.throwIfAborted();
      const { done, value } = await reader.read().catch((error) => {
        throw readFailure(error);
      });
      if (done) return;
      take(value);
    }
  } finally {
    reader.releaseLock();
  }
}

// The fingerprint of `file` (a File) as it is now, read whole; rejects as the read does.
export async function ofFile(file, signal = null) {
  const taken = fingerprinter();
  await eachPiece(file.stream(), (bytes) => taken.add(bytes), signal);
  return taken.value;
}
