// SPDX-License-Identifier: MIT
// One conversion, on the page's side: the chosen libraries and EQ file go to a worker of the pool
// (pool.js), and what the program gives comes back to the handlers as it is ready. Its
// AbortSignal ends it, and its worker, at once.
import * as fingerprint from "../shared/fingerprint.js";
import { Message } from "../shared/protocol.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as pool from "./pool.js";
import { next, pacer } from "./turns.js";

// The page reads a file for a worker that cannot (WebKit, from disk) in pieces of this size,
// yielding between them, so that it keeps answering.
const PIECE_BYTES = 4 << 20;

// The `size` bytes of `file`, read in pieces; null when they cannot all be read. An empty file
// is read whole: an empty slice would read without the file, even one removed.
export async function readInPieces(file, size, signal, yieldTo = next) {
  try {
    if (size === 0) return (await file.arrayBuffer()).byteLength === 0 ? new Uint8Array(0) : null;
    const bytes = new Uint8Array(size);
    for (let at = 0; at < size; at += PIECE_BYTES) {
      const piece = new Uint8Array(
        await file.slice(at, Math.min(size, at + PIECE_BYTES)).arrayBuffer(),
      );
      if (piece.length !== Math.min(PIECE_BYTES, size - at)) return null;
      bytes.set(piece, at);
      await yieldTo();
      signal.throwIfAborted();
    }
    return bytes;
  } catch (error) {
    if (signal.aborted || !isReadFailure(error)) throw error;
    return null;
  }
}

// Answers NEED_BYTES: the bytes of the files asked for, read by the page.
async function pageBytes(channel, job, asked, signal) {
  const libraries = {};
  const transfer = [];
  for (const k of asked.libraries) {
    const { file, size } = job.libraries[k];
    libraries[k] = await readInPieces(file, size, signal);
    if (libraries[k] !== null) transfer.push(libraries[k].buffer);
  }
  const existing = asked.existing
    ? await readInPieces(job.existing.file, job.existing.size, signal)
    : null;
  if (existing !== null) transfer.push(existing.buffer);
  channel.send(Message.PAGE_BYTES, { id: asked.id, libraries, existing }, transfer);
}

// Starts converting `libraries` ([{ path, file }], in order) into one EQ file named `eqName`,
// after the content of `existing` (a File, or null), the names of lone presets in `codepage`.
// Each file's size is taken now, as it is chosen: a library that changes afterwards reads short,
// which the program meets as a failed read, and an EQ file that no longer holds that many bytes
// is not converted. `on` takes what comes: progress(k), unreadable(name), converted({ appended,
// places, read, runs }) (protocol.js), figures(figures), report({ report, parts }). Gives { done: a
// promise of the end, notes(codepage, signal), reconvert(codepage, signal), choose(pieces,
// signal), check(signal) }, the last four asking the same worker (`channel`, a worker of the
// pool's) about this conversion; each resolves to the answer's fields, but check, which resolves
// to the fingerprint of the EQ file as it reads now (null where it cannot be read).
export function start(
  { libraries, existing, eqName, codepage },
  signal,
  on,
  channel = pool.take(signal),
) {
  const job = {
    libraries: libraries.map(({ path, file }) => ({ path, file, size: file.size })),
    existing: existing && { name: existing.name, file: existing, size: existing.size },
    eqName,
    codepage,
  };
  const handlers = {
    [Message.PROGRESS]: ({ library }) => on.progress(library),
    [Message.NEED_BYTES]: (asked) => pageBytes(channel, job, asked, signal),
    [Message.UNREADABLE]: ({ name }) => on.unreadable(name),
    [Message.CONVERTED]: ({ appended, places, read, runs }) =>
      on.converted({ appended, places, read, runs }),
    [Message.FIGURES]: ({ figures }) => on.figures(figures),
    [Message.REPORT]: ({ report, parts }) => on.report({ report, parts }),
  };
  const done = channel.request(
    Message.CONVERT,
    { job },
    {
      onMessage: (type, fields) => {
        if (!Object.hasOwn(handlers, type)) throw new Error(`an unexpected answer: ${type}`);
        return handlers[type](fields);
      },
    },
  );
  // Asks a request of `type` whose one answer is of kind `answer`: resolves to its fields.
  const ask = (type, fields, answer, { signal: asked, transfer = [] }) => {
    let answered = null;
    return channel
      .request(type, fields, {
        transfer,
        signal: asked,
        onMessage: (kind, got) => {
          if (kind !== answer) throw new Error(`an unexpected answer: ${kind}`);
          answered = got;
        },
      })
      .then(() => answered);
  };
  return {
    done,
    notes: (notesCodepage, asked) =>
      ask(Message.NOTES, { codepage: notesCodepage }, Message.NOTED, { signal: asked }),
    reconvert: (newCodepage, asked) =>
      ask(Message.RECONVERT, { codepage: newCodepage }, Message.RECONVERTED, { signal: asked }),
    choose: (pieces, asked) =>
      ask(Message.CHOOSE, { pieces }, Message.CHOSEN, {
        signal: asked,
        transfer: [pieces.ranges.buffer],
      }).then(({ eq }) => eq),
    check: (asked) =>
      ask(Message.CHECK, {}, Message.CHECKED, { signal: asked }).then(({ read, readable }) =>
        readable ? read : checkHere(existing, asked),
      ),
  };
}

// The fingerprint of the EQ file `file` as it reads now, read on the page's thread where no
// worker may read it (WebKit, from disk): in pieces, each turn given back to the browser, so
// that a file of any size holds the page no longer than a turn. Null when it cannot be read.
async function checkHere(file, signal) {
  try {
    return await fingerprint.ofFile(file, signal, pacer(signal));
  } catch (error) {
    if (signal.aborted || !isReadFailure(error)) throw error;
    return null;
  }
}
