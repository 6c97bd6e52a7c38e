// SPDX-License-Identifier: MIT
// Latest wins: of the pieces of work of one kind (a redrawing, a change of code page, a page of
// figures), only the last begun goes on. Each begins with a signal of its own, which the next one
// aborts, as does the signal of what they all belong to.

// The work of one kind, within `within` (an AbortSignal, or null). begin(reason) aborts the piece
// before with `reason` and gives the new one's signal; abort(reason) aborts the one going on.
export function latest(within = null) {
  let controller = null;
  const abort = (reason) => controller?.abort(reason);
  within?.addEventListener("abort", () => abort(within.reason), { once: true });
  return {
    begin(reason = new DOMException("a newer one began", "AbortError")) {
      abort(reason);
      controller = new AbortController();
      if (within?.aborted) controller.abort(within.reason);
      return controller.signal;
    },
    abort,
  };
}

// Runs `work()`, marked busy all the while through `mark(busy)`; when its `signal` was aborted by
// a newer piece of work, that one says when it is done, and the mark stays.
export async function busyWhile(mark, signal, work) {
  mark(true);
  try {
    return await work();
  } finally {
    if (!signal.aborted) mark(false);
  }
}
