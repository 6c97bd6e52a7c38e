// SPDX-License-Identifier: MIT
// web/page/limits.js: what a browser can convert at once.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as limits from "../../../web/page/limits.js";

// A stand-in for a large file: its size, and the bytes it begins with.
const largeFile = (size, begins) => ({ size, name: "large.eqf", slice: () => new Blob([begins]) });

const SIGNED = "Winamp EQ library file v1.1";

test("libraries beyond what a browser holds are refused at once, and the program named", async () => {
  const table = [
    // the libraries' sizes and starts, the presets said to be beyond (0: converted)
    [[[limits.MOST_LIBRARY_BYTES, SIGNED]], 0],
    [[[limits.MOST_LIBRARY_BYTES + 1, SIGNED]], Math.floor((limits.MOST_LIBRARY_BYTES - 30) / 268)],
    [[[2 ** 31, SIGNED]], Math.floor((2 ** 31 - 31) / 268)],
    [[[2 ** 31, "a film, not a library"]], 0], // refused by the program, as any file that is no library
    [
      [
        [200 << 20, SIGNED],
        [200 << 20, SIGNED],
      ],
      2 * Math.floor(((200 << 20) - 31) / 268),
    ],
    [
      [
        [200 << 20, SIGNED],
        [200 << 20, "not one"],
      ],
      0,
    ],
    [
      [
        [limits.MOST_LIBRARY_BYTES, SIGNED],
        [1, "x"],
      ],
      0,
    ], // the libraries alone are within
    [[[2 ** 31, SIGNED.slice(0, 20)]], 0], // only the start of the signature
    [[[2 ** 31, SIGNED.replace("v1.1", "v1.2")]], 0],
  ];
  for (const [files, beyond] of table) {
    const libraries = files.map(([size, begins]) => ({
      path: "large.eqf",
      file: largeFile(size, begins),
    }));
    assert.equal(await limits.presetsBeyond(libraries), beyond, JSON.stringify(files));
  }
  // Within the limit nothing is read; a start that cannot be read is no library's.
  const read = [];
  assert.equal(
    await limits.presetsBeyond([{ file: largeFile(1000, SIGNED) }], async (file) =>
      read.push(file),
    ),
    0,
  );
  assert.deepEqual(read, []);
  const unreadable = {
    size: 2 ** 31,
    slice: () => ({
      arrayBuffer: async () => {
        throw new Error("gone");
      },
    }),
  };
  assert.equal(await limits.presetsBeyond([{ file: unreadable }]), 0);
});
