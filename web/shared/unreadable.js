// SPDX-License-Identifier: MIT
// A file that cannot be read, as browsers say it, on the page and in a worker alike: removed or
// changed since it was chosen, or refused to the reader. Anything else thrown while reading is
// a fault, and goes on as one.

// Firefox rejects a read of a file removed since it was chosen with an AbortError, and its
// FileReaderSync throws errors of its own, not DOMExceptions: NS_ERROR_FILE_NOT_FOUND for a file
// removed, NS_ERROR_FAILURE for one cut short.
const FAILED_READS = ["NotReadableError", "NotFoundError", "SecurityError", "AbortError"];
const FIREFOX_FILE_ERROR = /^NS_ERROR_/;

// Whether `error`, thrown by a read of a file, is the file's failure to be read. (A caller whose
// own signal may abort the read asks that first.)
export function isReadFailure(error) {
  return (
    (error instanceof DOMException && FAILED_READS.includes(error.name)) ||
    FIREFOX_FILE_ERROR.test(error?.name ?? "")
  );
}

// The bytes of `file` from `from` to `to`, or null when they cannot all be read (a file changed
// or removed since it was chosen, or read short, as Firefox reads a file cut short).
export async function readSlice(file, from, to) {
  try {
    const bytes = new Uint8Array(await file.slice(from, to).arrayBuffer());
    return bytes.length === to - from ? bytes : null;
  } catch (error) {
    if (!isReadFailure(error)) throw error;
    return null;
  }
}
