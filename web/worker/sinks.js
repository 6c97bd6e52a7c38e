// SPDX-License-Identifier: MIT
// Where the worker keeps what the program hands it: bytes for the page, gathered in large chunks
// and made a Blob in groups as they come; bytes for the worker itself, kept as they are (a worker
// of WebKit's from disk can read no Blob, not even its own); and the places of sections, in a
// typed array that grows as it fills.

// Bytes are copied into chunks of this size. For the page, a Blob is made of GROUP_CHUNKS of
// them at a time, and the chunks let go, so that a large report is never held twice in full.
// One chunk a Blob: WebKit hands a Blob to the page with the work of each part done at once,
// and parts of eight chunks held the page for 135 ms at a million presets.
const CHUNK_SIZE = 16 << 20;
const GROUP_CHUNKS = 1;
const FIRST_PLACES = 1 << 12;

// Gathers bytes in chunks of `chunkSize`, handing each group of `groupChunks` of them over to
// `full(chunks)` when `group` is on.
export function chunked(group, full, chunkSize = CHUNK_SIZE, groupChunks = GROUP_CHUNKS) {
  let chunks = [];
  let chunk = null; // made when the first bytes come: most streams get few or none
  let used = 0;
  let size = 0;
  return {
    add(piece) {
      size += piece.length;
      for (let taken = 0; taken < piece.length;) {
        chunk ??= new Uint8Array(chunkSize);
        const count = Math.min(piece.length - taken, chunk.length - used);
        chunk.set(piece.subarray(taken, taken + count), used);
        used += count;
        taken += count;
        if (used < chunk.length) continue;
        chunks.push(chunk);
        chunk = null;
        used = 0;
        if (group && chunks.length === groupChunks) full(chunks.splice(0));
      }
    },
    get size() {
      return size;
    },
    // The chunks not handed over yet, the last one cut to what it holds.
    rest() {
      const rest = chunk === null ? chunks : [...chunks, chunk.subarray(0, used)];
      chunks = [];
      chunk = null;
      used = 0;
      return rest;
    },
  };
}

// Bytes for the page: `blob()` gives all of them as one Blob of `type`.
export function bytes(type = "", chunkSize = CHUNK_SIZE, groupChunks = GROUP_CHUNKS) {
  const parts = [];
  const gathered = chunked(true, (chunks) => parts.push(new Blob(chunks)), chunkSize, groupChunks);
  return {
    add: gathered.add,
    get size() {
      return gathered.size;
    },
    blob() {
      return new Blob([...parts, ...gathered.rest()], { type });
    },
  };
}

// `bytes` as a Blob of `type` made of parts of `partSize` bytes each. WebKit hands a Blob to the
// page with the work of the whole of each part done at once: one Blob of the 180 MB of a million
// presets' sections held the page (and the worker) for 480 ms, parts of 16 MiB for a frame each.
export function blobOf(bytes, type, partSize = CHUNK_SIZE) {
  const parts = [];
  for (let at = 0; at < bytes.length; at += partSize) {
    parts.push(new Blob([bytes.subarray(at, at + partSize)]));
  }
  return new Blob(parts, { type });
}

// `pieces` (Uint8Arrays) as one Uint8Array: the piece itself when there is one, whole.
export function joined(pieces) {
  if (pieces.length === 1 && pieces[0].length === pieces[0].buffer.byteLength) return pieces[0];
  const all = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
  pieces.reduce((at, piece) => {
    all.set(piece, at);
    return at + piece.length;
  }, 0);
  return all;
}

// Bytes for the worker: `joined()` gives all of them as one Uint8Array; `size` counts them.
export function array() {
  const gathered = chunked(false, null);
  return {
    add: gathered.add,
    get size() {
      return gathered.size;
    },
    joined: () => joined(gathered.rest()),
  };
}

// Takes bytes and keeps none.
export function nothing() {
  return { add() {} };
}

// The places of sections, in pairs: begin, end.
export function places() {
  let held = new Float64Array(2 * FIRST_PLACES);
  let count = 0;
  return {
    add(begin, end) {
      if (2 * count === held.length) {
        const larger = new Float64Array(2 * held.length);
        larger.set(held);
        held = larger;
      }
      held[2 * count] = begin;
      held[2 * count + 1] = end;
      ++count;
    },
    get count() {
      return count;
    },
    // All of them, in a typed array of their own, for the page.
    taken() {
      return held.slice(0, 2 * count);
    },
  };
}
