// SPDX-License-Identifier: MIT
// A file known again by what it holds. A chosen File is a snapshot whose `size` and
// `lastModified` never change, whatever becomes of the file on disk: Chromium and WebKit then
// refuse every read, while Firefox reads the new bytes (a slice within the old size, a whole
// read all of them). So the page knows the EQ file again only by reading it whole: its size and
// a hash of its bytes, taken as the conversion read it and again when the download is taken.

// FNV-1a, 32 bits: cheap in a loop, and any change of one byte changes it.
const OFFSET_BASIS = 0x811c9dc5;
const PRIME = 0x01000193;

// FNV-1a over `bytes`, on from `hash`. The hash is a local while the loop runs: kept in a
// closure's or an object's field instead, Chromium's loop runs ten times slower.
function hashed(hash, bytes) {
  let running = hash;
  for (let k = 0; k < bytes.length; ++k) running = Math.imul(running ^ bytes[k], PRIME);
  return running;
}

// Takes bytes as they come: add(bytes); `value` is { size, hash } of all of them so far.
export function fingerprinter() {
  let size = 0;
  let hash = OFFSET_BASIS;
  return {
    add(bytes) {
      hash = hashed(hash, bytes);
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

// Each piece of `stream` (a ReadableStream of bytes), in order, to `take(bytes)`, with `pause()`
// awaited after each (on the page's thread, a turn given back to the browser); `signal` stops the
// reading between two pieces. A read that fails rejects as NotReadableError.
export async function eachPiece(stream, take, signal = null, pause = null) {
  const reader = stream.getReader();
  let ended = false;
  try {
    for (;;) {
      await pause?.();
      signal?.throwIfAborted();
      const { done, value } = await reader.read().catch((error) => {
        ended = true;
        throw readFailure(error);
      });
      ended = done;
      if (done) return;
      take(value);
    }
  } finally {
    // A reading given up lets go of the file too, not only of the reader.
    if (!ended) reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

// The fingerprint of `file` (a File) as it is now, read whole, `pause()` awaited between its
// pieces; rejects as the read does.
export async function ofFile(file, signal = null, pause = null) {
  const taken = fingerprinter();
  await eachPiece(file.stream(), (bytes) => taken.add(bytes), signal, pause);
  return taken.value;
}
