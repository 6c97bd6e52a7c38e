// SPDX-License-Identifier: MIT
// Where a run reads a library from: a chosen file, read in place, or bytes the page read in the
// worker's place. A source is { size, read(position, length) }: `read` gives the bytes there, or
// null when they cannot all be read, which the program then meets as a disk's I/O error.
//
// A chosen file keeps the size it had when it was chosen: a file changed or removed since then
// reads short, or fails (WebKit reads a removed file as empty), and both are a failed read, never
// a shorter library.

import { isReadFailure } from "../shared/unreadable.js";

// A chosen file is read ahead in slices this large: every read of the program is otherwise one
// FileReaderSync call, and large slices come faster.
const READ_AHEAD = 8 << 20;

// What `read()` gives, or null where it fails as a file does.
function unlessUnreadable(read) {
  try {
    return read();
  } catch (error) {
    if (!isReadFailure(error)) throw error;
    return null;
  }
}

// The `size` bytes of `file` from `position`, or null when they cannot all be read.
function readSlice(reader, file, position, size) {
  const read = unlessUnreadable(() =>
    reader.readAsArrayBuffer(file.slice(position, position + size)),
  );
  return read !== null && read.byteLength === size ? new Uint8Array(read) : null;
}

// A chosen file, read in place as the program reads it, a slice at a time (`reader`, a
// FileReaderSync, reads them; `readAhead` is their size). The slices are kept, so that a second
// pass over the file reads from memory, until released.
export function ofFile(file, size, reader = new FileReaderSync(), readAhead = READ_AHEAD) {
  let slices = []; // { start, bytes }, in order, one after the other
  let keep = true;
  let reading = 0; // milliseconds spent reading, since last asked
  const sliceAt = (position) => {
    const start = performance.now();
    const bytes = readSlice(reader, file, position, Math.min(size - position, readAhead));
    reading += performance.now() - start;
    return bytes === null ? null : { start: position, bytes };
  };
  const holds = (slice, position) =>
    position >= slice.start && position < slice.start + slice.bytes.length;
  // The slice that holds `position`, read when it is not held yet (kept slices follow each
  // other); null when it cannot be read.
  const holding = (position) => {
    for (;;) {
      const held = slices.findLast((slice) => holds(slice, position));
      if (held) return held;
      const last = slices.at(-1);
      const read = sliceAt(keep && last ? last.start + last.bytes.length : position);
      if (read === null || read.bytes.length === 0) return null;
      if (keep) slices.push(read);
      else slices = [read];
    }
  };
  return {
    size,
    // The `length` bytes from `position`, which lie within the file.
    read(position, length) {
      const first = holding(position);
      if (first === null) return null;
      const from = position - first.start;
      if (from + length <= first.bytes.length) return first.bytes.subarray(from, from + length);
      const bytes = new Uint8Array(length); // across two slices
      for (let done = 0; done < length;) {
        const slice = holding(position + done);
        if (slice === null) return null;
        const at = position + done - slice.start;
        const count = Math.min(length - done, slice.bytes.length - at);
        bytes.set(slice.bytes.subarray(at, at + count), done);
        done += count;
      }
      return bytes;
    },
    // Lets go of the slices kept: later reads read the file again.
    release() {
      keep = false;
      slices = slices.slice(-1);
    },
    // The milliseconds spent reading the file since the last call.
    reading() {
      const spent = reading;
      reading = 0;
      return spent;
    },
  };
}

// `bytes` is null where the page could not read the file either.
export function ofBytes(bytes, size) {
  return {
    size,
    release() {}, // the page read them, and the worker keeps them
    reading: () => 0,
    read(position, length) {
      return bytes !== null && position + length <= bytes.length
        ? bytes.subarray(position, position + length)
        : null;
    },
  };
}

// Whether this worker can read `file` (by `reader`, a FileReaderSync): WebKit lets no worker of a
// page opened from disk read the user's files, though the page itself can. An empty slice would
// read without the file, so an empty file (or one removed before its size was asked) is read
// whole.
export function readable(file, reader = new FileReaderSync()) {
  return (
    unlessUnreadable(() => reader.readAsArrayBuffer(file.size === 0 ? file : file.slice(0, 1))) !==
    null
  );
}
