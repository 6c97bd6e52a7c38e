// SPDX-License-Identifier: MIT
// How the report is cut for the page: into parts of about PART_BYTES, each beginning at a line
// start, and each part into blocks of BLOCK_LINES lines, since no engine lays out a box of
// millions of lines.

export const PART_BYTES = 8 << 20;
export const BLOCK_LINES = 1000;
// No line of the report is longer than this (a heading with a name of 256 bytes, a message with
// a long path: the page's paths are file names).
const LONGEST_LINE = 8192;
const LINE_END = 10;

// The offset of the first line start at or after `offset` in `report` (a Blob).
export async function lineStart(report, offset) {
  if (offset === 0 || offset >= report.size) return Math.min(offset, report.size);
  const bytes = new Uint8Array(
    await report.slice(offset - 1, offset - 1 + LONGEST_LINE).arrayBuffer(),
  );
  const end = bytes.indexOf(LINE_END);
  return end < 0 ? report.size : offset + end;
}

// How many parts `report` comes in.
export function partCount(report, partBytes = PART_BYTES) {
  return Math.ceil(report.size / partBytes);
}

// Where part `part` of `report` begins and ends: [begin, end], each a line start.
export function partRange(report, part, partBytes = PART_BYTES) {
  return Promise.all([
    lineStart(report, part * partBytes),
    lineStart(report, (part + 1) * partBytes),
  ]);
}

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

// `report` (a Blob) with `parts` ([begin, end] of each run's part), the parts in `replaced` (a
// Map of run to a Blob of its part, printed anew under another code page) in their places.
export function withReplaced(report, parts, replaced) {
  if (replaced.size === 0) return report;
  return new Blob(
    parts.map(([begin, end], r) => replaced.get(r) ?? report.slice(begin, end)),
    { type: report.type },
  );
}
