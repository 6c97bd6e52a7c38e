// SPDX-License-Identifier: MIT
// Long work on the page's thread in turns: between them the browser draws and answers the user,
// and an abandoned piece of work stops at the next turn.
"use strict";

const turns = (() => {
  // A turn lasts this long at most before the work yields.
  const TURN_MILLISECONDS = 8;

  // Yields to the browser for one task: a message to itself, which, unlike a timer, no browser
  // delays by a few milliseconds once such turns follow each other.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();

  function next() {
    return new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    });
  }

  // A pause for work done in pieces: after each piece, `await pause()` yields once the turn has
  // lasted TURN_MILLISECONDS, and throws the abort's reason once `signal` is aborted.
  function pacer(signal) {
    let turnStart = performance.now();
    return async () => {
      signal.throwIfAborted();
      if (performance.now() - turnStart > TURN_MILLISECONDS) {
        await next();
        turnStart = performance.now();
        signal.throwIfAborted();
      }
    };
  }

  // Waits for the browser's next frame: what was added before it is drawn, and laid out, once.
  function frame() {
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  }

  return { next, pacer, frame };
})();
