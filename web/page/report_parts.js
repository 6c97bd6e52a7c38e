// SPDX-License-Identifier: MIT
// How a part of the report is laid out on the page: in blocks of BLOCK_LINES lines, since no
// engine lays out a box of millions of lines. (The worker makes the report a part at a time,
// web/worker/report.js.)

export const BLOCK_LINES = 1000;
const LINE_END = 10;

// The block of `bytes` from `from`: where it ends, and its count of lines.
export function blockFrom(bytes, from, blockLines = BLOCK_LINES) {
  let to = from;
  let lines = 0;
  while (lines < blockLines && to < bytes.length) {
    const lineEnd = bytes.indexOf(LINE_END, to);
    to = lineEnd < 0 ? bytes.length : lineEnd + 1;
    ++lines;
  }
  return [to, lines];
}
