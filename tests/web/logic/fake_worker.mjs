// SPDX-License-Identifier: MIT
// What the tables of a worker's channel share: a worker that records what the page sends it and
// answers as told, a promise's outcome as a value, and a turn of Node's loop.

export function fakeWorker() {
  return {
    sent: [],
    transfers: [],
    terminated: 0,
    postMessage(data, transfer = []) {
      this.sent.push(data);
      this.transfers.push(transfer);
    },
    terminate() {
      this.terminated += 1;
    },
    answer(data) {
      this.onmessage({ data });
    },
  };
}

// { value } or { error }, as `promise` settles.
export const settled = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error }),
  );

export const tick = () => new Promise((resolve) => setImmediate(resolve));
