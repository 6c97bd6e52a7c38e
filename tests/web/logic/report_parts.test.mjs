// SPDX-License-Identifier: MIT
// web/page/report_parts.js: a part of the report laid out in blocks of lines.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as reportParts from "../../../web/page/report_parts.js";

test("a part of the report in blocks of lines, the last block as long as what is left", () => {
  const lines = Array.from({ length: 300 }, (_, k) => `line ${k}${"x".repeat(k % 37)}\n`);
  const text = lines.join("") + "no line end at the end";
  const bytes = new TextEncoder().encode(text);
  assert.deepEqual(reportParts.blockFrom(bytes, 0, 10), [lines.slice(0, 10).join("").length, 10]);
  const lastLine = bytes.length - "no line end at the end".length;
  assert.deepEqual(reportParts.blockFrom(bytes, lastLine, 10), [bytes.length, 1]);
  assert.deepEqual(
    reportParts.blockFrom(new TextEncoder().encode("\n\nabc\n"), 0, 2),
    [2, 2],
    "empty lines are lines",
  );
  const blocks = [];
  for (let from = 0, to = 0; from < bytes.length; from = to) {
    let lines = 0;
    [to, lines] = reportParts.blockFrom(bytes, from);
    blocks.push(lines);
  }
  assert.deepEqual(blocks, [301], "a part of 301 lines is one block of BLOCK_LINES");
  assert.equal(reportParts.BLOCK_LINES, 1000);
});
