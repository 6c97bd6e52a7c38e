// SPDX-License-Identifier: MIT
// Long work on the page's thread in turns: between them the browser draws and answers the user,
// and an abandoned piece of work stops at the next turn.

// A turn lasts this long at most before the work yields.
export const TURN_MILLISECONDS = 8;

// Up to this many figures are marked anew (a choice, notes) at once; more are marked in turns.
export const MARKED_AT_ONCE = 100;

// Yields to the browser for one task: a message to itself, which, unlike a timer, no browser
// delays by a few milliseconds once such turns follow each other. The channel is made when
// first used.
let channel = null;
const waiting = [];

export function next() {
  if (channel === null) {
    channel = new MessageChannel();
    channel.port1.onmessage = () => {
      waiting.shift()();
      // Under Node (its tables), the port keeps the process alive only while a turn is awaited.
      if (waiting.length === 0) channel.port1.unref?.();
    };
  }
  channel.port1.ref?.();
  return new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(null);
  });
}

// A pause for work done in pieces: after each piece, `await pause()` yields (`clock.next()`) once
// the turn has lasted TURN_MILLISECONDS by `clock.now()`, and throws the abort's reason once
// `signal` is aborted.
export function pacer(signal, clock = { now: () => performance.now(), next }) {
  let turnStart = clock.now();
  return async () => {
    signal.throwIfAborted();
    if (clock.now() - turnStart > TURN_MILLISECONDS) {
      await clock.next();
      turnStart = clock.now();
      signal.throwIfAborted();
    }
  };
}

// Waits for the browser's next frame: what was added before it is drawn, and laid out, once.
export function frame() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}
