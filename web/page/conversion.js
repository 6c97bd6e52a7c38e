// SPDX-License-Identifier: MIT
// One conversion, on the page's side: the chosen libraries and EQ file go to a worker of the pool
// (pool.js), and what the program gives comes back to the handlers as it is ready. A chosen EQ
// file is read whole by a second worker at the same time, on a thread of its own, and what it
// read goes on to the first. Its AbortSignal ends it, and its workers, at once.
import * as fingerprint from "../shared/fingerprint.js";
import { Message } from "../shared/protocol.js";
import { isReadFailure, readSlice } from "../shared/unreadable.js";
import * as pool from "./pool.js";
import { pacer } from "./turns.js";

// Answers NEED_PIECE: the bytes of a piece of a file asked for, read by the page for a worker
// that cannot read the user's files (WebKit, from disk), transferred: the page keeps none.
async function pagePiece(channel, job, { id, piece, library, from, to }) {
  const { file } = library === null ? job.existing : job.libraries[library];
  const bytes = await readSlice(file, from, to);
  channel.send(Message.PAGE_PIECE, { id, piece, bytes }, bytes === null ? [] : [bytes.buffer]);
}

// Has the worker of `reader` read the job's EQ file whole, and hands what it read to the
// conversion's worker (`channel`); the reader ends once it has. Where it fails, the conversion
// fails with it: it would wait for the file for ever.
function readWhole(channel, reader, job) {
  reader
    .request(
      Message.READ_EQ,
      { existing: job.existing },
      {
        onMessage: (type, fields) => {
          if (type === Message.NEED_PIECE) return pagePiece(reader, job, fields);
          if (type !== Message.EQ_READ) throw new Error(`an unexpected answer: ${type}`);
          const { held } = fields;
          const transfer = held === null ? [] : [held.names.names.buffer, held.names.ends.buffer];
          return channel.request(Message.HELD, { held }, { transfer });
        },
      },
    )
    .catch((error) => channel.end(error))
    .finally(() => reader.end(new Error("the EQ file was read")));
}

// Starts converting `libraries` ([{ path, file }], in order) into one EQ file named `eqName`,
// after the content of `existing` (a File, or null), the names of lone presets in `codepage`;
// `expected`, at a later conversion of the same choice, is each library's fingerprint as the
// first read it. Each file's size is taken now, as it is chosen: a library that changes
// afterwards reads short, which the program meets as a failed read, and an EQ file that no
// longer holds that many bytes is not converted. `on` takes what comes: progress(k),
// unreadable(name), changed(name), converted({ made, presets, reportParts, read, runs })
// (protocol.js), figures(figures). Gives { done: a promise of the end; notes(codepage, signal),
// reconvert(codepage, signal), choose(chosen, signal), check(signal), reportPart(part, signal),
// reportFile(signal) }, which ask the same worker (`channel`, a worker of the pool's) about this
// conversion: each resolves to its answer (protocol.js), check to the fingerprint of the EQ file
// as it reads now (null where it cannot be read). `readerOf()` gives the channel of the worker
// that reads the EQ file whole.
export function start(
  { libraries, existing, eqName, codepage, expected = null },
  signal,
  on,
  channel = pool.take(signal),
  readerOf = () => pool.take(signal),
) {
  const job = {
    libraries: libraries.map(({ path, file }) => ({ path, file, size: file.size })),
    existing: existing && { name: existing.name, file: existing, size: existing.size },
    eqName,
    codepage,
    expected,
  };
  const handlers = {
    [Message.PROGRESS]: ({ library }) => on.progress(library),
    [Message.NEED_PIECE]: (asked) => pagePiece(channel, job, asked),
    [Message.UNREADABLE]: ({ name }) => on.unreadable(name),
    [Message.CHANGED]: ({ name }) => on.changed(name),
    [Message.CONVERTED]: ({ made, presets, reportParts, read, runs }) =>
      on.converted({ made, presets, reportParts, read, runs }),
    [Message.FIGURES]: ({ figures }) => on.figures(figures),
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
  if (job.existing !== null) readWhole(channel, readerOf(), job);
  // Asks a request of `type` whose one answer is of kind `answer`: resolves to its fields. Or,
  // where it may be answered in several kinds, `answer` gives for each what its fields resolve
  // to. A worker that reads a library again (RECONVERT) may ask the page for its pieces.
  const ask = (type, fields, answer, { signal: asked, transfer = [] }) => {
    const kinds = typeof answer === "string" ? { [answer]: (got) => got } : answer;
    let answered = null;
    return channel
      .request(type, fields, {
        transfer,
        signal: asked,
        onMessage: (kind, got) => {
          if (kind === Message.NEED_PIECE) return pagePiece(channel, job, got);
          if (!Object.hasOwn(kinds, kind)) throw new Error(`an unexpected answer: ${kind}`);
          answered = kinds[kind](got);
          return undefined;
        },
      })
      .then(() => answered);
  };
  return {
    done,
    notes: (notesCodepage, asked) =>
      ask(Message.NOTES, { codepage: notesCodepage }, Message.NOTED, { signal: asked }),
    // Resolves to { results }, or { changed: the name of a library that changed since }.
    reconvert: (newCodepage, asked) =>
      ask(
        Message.RECONVERT,
        { codepage: newCodepage },
        {
          [Message.RECONVERTED]: ({ results }) => ({ results }),
          [Message.CHANGED]: ({ name }) => ({ changed: name }),
        },
        { signal: asked },
      ),
    // A copy of the choice goes: the page keeps its own.
    choose: (chosen, asked) => {
      const sent = chosen === null ? null : chosen.slice();
      return ask(Message.CHOOSE, { chosen: sent }, Message.CHOSEN, {
        signal: asked,
        transfer: sent === null ? [] : [sent.buffer],
      }).then(({ eq }) => eq);
    },
    check: (asked) =>
      ask(Message.CHECK, {}, Message.CHECKED, { signal: asked }).then(({ read, readable }) =>
        readable ? read : checkHere(existing, asked),
      ),
    reportPart: (part, asked) =>
      ask(Message.REPORT_PART, { part }, Message.REPORTED, { signal: asked }).then(
        ({ bytes }) => bytes,
      ),
    reportFile: (asked) =>
      ask(Message.REPORT_FILE, {}, Message.REPORT_MADE, { signal: asked }).then(
        ({ report }) => report,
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
