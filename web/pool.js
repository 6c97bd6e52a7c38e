// SPDX-License-Identifier: MIT
// The page's workers, each running the program (its sources and WebAssembly come from
// trelvox-worker.js, made by web/bundle_worker.py). The WebAssembly is compiled once, here, and
// given to every worker. One worker waits ready, so that a conversion starts at once; each
// conversion then has a worker of its own, which its AbortSignal ends: every request still
// waiting on it fails with the abort's reason (as Squoosh's bridge and ffmpeg.wasm's terminate()
// do), and nothing else needs to ask whether it is still wanted.
"use strict";

const pool = (() => {
  let compiled = null;  // a Promise of the WebAssembly.Module
  let workerUrl = null;
  let spare = null;  // a channel to a started worker that waits for a conversion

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

  // Puts the worker's performance marks (protocol.js) on the page's own timeline, each named
  // "worker:" and its name.
  function markAll(marks = []) {
    for (const [name, at, detail] of marks) {
      performance.mark(`worker:${name}`, { startTime: at - performance.timeOrigin, detail });
    }
  }

  // A worker and the requests waiting on it. request(type, fields, { onMessage, transfer }) sends
  // a request and resolves once it is DONE, handing every other answer to `onMessage`, whose
  // failure (or its promise's) ends the worker; end(reason) ends the worker and rejects
  // everything waiting with `reason`.
  function channel(worker) {
    const waiting = new Map();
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
    worker.onmessage = ({ data: message }) => {
      const request = waiting.get(message.id);
      if (message.type === Message.FAILED && !request) {
        end(new Error(message.error));
      } else if (!request) {
        end(new Error(`an answer to no request: ${message.type}`));
      } else if (message.type === Message.DONE) {
        settle(message.id, ({ resolve }) => resolve());
      } else if (message.type === Message.FAILED) {
        settle(message.id, ({ reject }) => reject(new Error(message.error)));
      } else {
        markAll(message.marks);
        Promise.resolve().then(() => request.onMessage(message)).catch(end);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();  // said on the page, not in the console
      end(new Error(event.message || "the worker failed"));
    };
    worker.onmessageerror = () => end(new Error("a message from the worker could not be read"));
    compile().then((module) => worker.postMessage({ type: Message.START, module }), end);
    return {
      request(type, fields, { onMessage = () => {}, transfer = [] } = {}) {
        if (ended !== null) return Promise.reject(ended);
        const id = ++lastId;
        const answered = new Promise((resolve, reject) => {
          waiting.set(id, { resolve, reject, onMessage });
        });
        worker.postMessage({ type, id, ...fields }, transfer);
        return answered;
      },
      send(message, transfer = []) {
        if (ended === null) worker.postMessage(message, transfer);
      },
      get ended() { return ended !== null; },
      end,
    };
  }

  function start() {
    workerUrl ??= URL.createObjectURL(new Blob([trelvoxWorkerSource], { type: "text/javascript" }));
    return channel(new Worker(workerUrl));
  }

  // A worker of its own for a conversion, until `signal` aborts. A spare that failed while it
  // waited is dropped for a fresh one.
  function take(signal) {
    const taken = spare !== null && !spare.ended ? spare : start();
    spare = start();
    if (signal.aborted) taken.end(signal.reason);
    signal.addEventListener("abort", () => taken.end(signal.reason), { once: true });
    return taken;
  }

  // Starts the spare worker, and compiles the program, before anything is chosen.
  function prepare() {
    spare ??= start();
  }

  return { take, prepare };
})();
