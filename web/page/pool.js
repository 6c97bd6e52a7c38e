// SPDX-License-Identifier: MIT
// The page's workers, each running the program. Its sources and its WebAssembly are the two
// globals the build makes (web/build/bundle_worker.py): `trelvoxWorkerSource`, from which every
// worker starts as a Blob, and `trelvoxProgram`, the WebAssembly in base64, compiled once here
// and given to every worker. One worker waits ready, so that a conversion starts at once; each
// conversion then has a worker of its own, which its AbortSignal ends: every request still
// waiting on it fails with the abort's reason (as Squoosh's bridge and ffmpeg.wasm's terminate()
// do).
/* global trelvoxProgram, trelvoxWorkerSource */
import { Message, message, received } from "../shared/protocol.js";

let compiled = null; // a Promise of the WebAssembly.Module
let workerUrl = null;
let spare = null; // a channel to a started worker that waits for a conversion

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let k = 0; k < binary.length; ++k) bytes[k] = binary.charCodeAt(k);
  return bytes;
}

function compile() {
  if (compiled === null) {
    performance.mark("page:compiled");
    compiled = WebAssembly.compile(bytesOfBase64(trelvoxProgram));
  }
  return compiled;
}

// Puts the worker's performance marks on the page's own timeline, each named "worker:" and its
// name.
function markAll(marks) {
  for (const [name, at, detail] of marks) {
    performance.mark(`worker:${name}`, { startTime: at - performance.timeOrigin, detail });
  }
}

// A worker and the requests waiting on it. request(type, fields, { onMessage, transfer, signal })
// sends a request and resolves once it is DONE, handing every other answer to `onMessage`, whose
// failure (or its promise's) ends the worker; `signal` abandons the request: it rejects with the
// abort's reason, the worker is told (ABORT), and what it still answers is dropped. end(reason)
// ends the worker and rejects everything waiting with `reason`.
export function channel(worker) {
  const waiting = new Map();
  const abandoned = new Set(); // ids whose answers are dropped until they end
  let ended = null;
  let lastId = 0;
  const end = (reason) => {
    if (ended !== null) return;
    ended = reason;
    worker.terminate();
    for (const { reject } of waiting.values()) reject(reason);
    waiting.clear();
  };
  const settle = (id, settled) => {
    const request = waiting.get(id);
    waiting.delete(id);
    settled(request);
  };
  const take = (data) => {
    const { type } = data;
    const fields = received(data);
    if (abandoned.has(fields.id)) {
      if (type === Message.DONE || type === Message.FAILED) abandoned.delete(fields.id);
      return;
    }
    const request = waiting.get(fields.id);
    if (type === Message.FAILED && !request) {
      end(new Error(fields.error));
    } else if (!request) {
      end(new Error(`an answer to no request: ${type}`));
    } else if (type === Message.DONE) {
      settle(fields.id, ({ resolve }) => resolve());
    } else if (type === Message.FAILED) {
      settle(fields.id, ({ reject }) => reject(new Error(fields.error)));
    } else {
      if (fields.marks) markAll(fields.marks);
      Promise.resolve()
        .then(() => request.onMessage(type, fields))
        .catch(end);
    }
  };
  worker.onmessage = ({ data }) => {
    try {
      take(data);
    } catch (error) {
      end(error);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault(); // said on the page, not in the console
    end(new Error(event.message || "the worker failed"));
  };
  worker.onmessageerror = () => end(new Error("a message from the worker could not be read"));
  const abandon = (id, reason) => {
    if (!waiting.has(id)) return;
    settle(id, ({ reject }) => reject(reason));
    abandoned.add(id);
    worker.postMessage(message(Message.ABORT, { id }));
  };
  return {
    request(type, fields, { onMessage = () => {}, transfer = [], signal = null } = {}) {
      if (ended !== null) return Promise.reject(ended);
      if (signal?.aborted) return Promise.reject(signal.reason);
      const id = ++lastId;
      const answered = new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject, onMessage });
      });
      worker.postMessage(message(type, { id, ...fields }), transfer);
      if (signal === null) return answered;
      const onAbort = () => abandon(id, signal.reason);
      signal.addEventListener("abort", onAbort, { once: true });
      return answered.finally(() => signal.removeEventListener("abort", onAbort));
    },
    send(kind, fields, transfer = []) {
      if (ended === null) worker.postMessage(message(kind, fields), transfer);
    },
    get ended() {
      return ended !== null;
    },
    end,
  };
}

// A worker started, and given the program first.
function start() {
  workerUrl ??= URL.createObjectURL(new Blob([trelvoxWorkerSource], { type: "text/javascript" }));
  const started = channel(new Worker(workerUrl));
  Promise.resolve()
    .then(compile)
    .then((module) => started.send(Message.START, { module }), started.end);
  return started;
}

// A worker of its own for a conversion, until `signal` aborts. A spare that failed while it
// waited is dropped for a fresh one.
export function take(signal) {
  const taken = spare !== null && !spare.ended ? spare : start();
  spare = start();
  if (signal.aborted) taken.end(signal.reason);
  signal.addEventListener("abort", () => taken.end(signal.reason), { once: true });
  return taken;
}

// Starts the spare worker, and compiles the program, before anything is chosen.
export function prepare() {
  spare ??= start();
}
