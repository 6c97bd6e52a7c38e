// SPDX-License-Identifier: MIT
// A file known again by what it holds. A chosen File is a snapshot whose `size` and
// `lastModified` never change, whatever becomes of the file on disk: Chromium and WebKit then
// refuse every read, while Firefox reads the new bytes (a slice within the old size, a whole
// read all of them). So the page knows a file again only by reading it: its size and a hash of
// its bytes, taken as the conversion read it and again when the download is taken (the EQ file)
// or the file is converted again (a library).

// FNV-1a, 32 bits, over the bytes taken four at a time as little-endian words: any change of
// one byte changes its word and so the hash, in a quarter of the steps bytes one at a time take
// (268 MB in 90 ms in Chromium, where bytes took 330).
const OFFSET_BASIS = 0x811c9dc5;
const PRIME = 0x01000193;
const WORD = 4;

// FNV-1a over the whole words of `bytes` from `from`, on from `hash`. The hash is a local while
// the loop runs: kept in a closure's or an object's field instead, Chromium's loop runs ten times
// slower.
function hashedWords(hash, bytes, from, words) {
  let running = hash;
  const at = bytes.byteOffset + from;
  if (at % WORD === 0) {
    const view = new Uint32Array(bytes.buffer, at, words);
    for (let k = 0; k < words; ++k) running = Math.imul(running ^ view[k], PRIME);
  } else {
    const view = new DataView(bytes.buffer, at, words * WORD);
    for (let k = 0; k < words; ++k)
      running = Math.imul(running ^ view.getUint32(k * WORD, true), PRIME);
  }
  return running;
}

// Takes bytes as they come: add(bytes); `value` is { size, hash } of all of them so far. Bytes
// that do not fill a word wait for the next, so that the hash does not depend on how the bytes
// are cut into pieces.
export function fingerprinter() {
  let size = 0;
  let hash = OFFSET_BASIS;
  let carry = 0; // the bytes of a word begun, little-endian
  let carried = 0; // how many
  return {
    add(bytes) {
      let at = 0;
      while (carried > 0 && at < bytes.length) {
        carry |= bytes[at++] << (8 * carried++);
        if (carried === WORD) {
          hash = Math.imul(hash ^ carry, PRIME);
          carry = 0;
          carried = 0;
        }
      }
      const words = Math.floor((bytes.length - at) / WORD);
      hash = hashedWords(hash, bytes, at, words);
      for (at += words * WORD; at < bytes.length; ++at) carry |= bytes[at] << (8 * carried++);
      size += bytes.length;
    },
    get value() {
      const last = carried > 0 ? Math.imul(hash ^ carry, PRIME) : hash;
      return { size, hash: last >>> 0 };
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
