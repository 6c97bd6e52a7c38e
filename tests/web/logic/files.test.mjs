// SPDX-License-Identifier: MIT
// The libraries chosen: in the order Windows lists them (`for /r %f in (*.eqf *.q1)`), files of
// other kinds in a folder counted as skipped.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as files from "../../../web/page/files.js";

const ordered = (paths) =>
  files
    .librariesOf(paths.map((path) => ({ path, file: null, inFolder: false })))
    .libraries.map(({ path }) => path);

test("libraries in the order Windows lists them", () => {
  const table = [
    // what, chosen, the order Windows gives
    [
      "letter case aside: '_' lies between the capitals and the small letters",
      ["Banana.eqf", "apple.eqf", "CHERRY.eqf", "a_b.eqf", "aB.eqf"],
      ["aB.eqf", "apple.eqf", "a_b.eqf", "Banana.eqf", "CHERRY.eqf"],
    ],
    [
      "a folder's own files before its subfolders",
      ["B/inB.eqf", "b.eqf", "a sub/inner.eqf", "A.EQF", "a sub/deeper/x.eqf", "a sub/z.eqf"],
      ["A.EQF", "b.eqf", "a sub/inner.eqf", "a sub/z.eqf", "a sub/deeper/x.eqf", "B/inB.eqf"],
    ],
    [
      "each character upper-cased alone: ß stays, after Ä",
      ["ß.eqf", "Ärger.eqf", "SS.eqf", "Straße.eqf", "Strasse.eqf"],
      ["SS.eqf", "Strasse.eqf", "Straße.eqf", "Ärger.eqf", "ß.eqf"],
    ],
    [
      "names that letter case alone tells apart, by their units",
      ["rock.eqf", "Rock.eqf", "ROCK.eqf"],
      ["ROCK.eqf", "Rock.eqf", "rock.eqf"],
    ],
    [
      "each kind in turn, as (*.eqf *.q1) lists them: .eqf, then .q1, then files chosen alone",
      ["b.q1", "Z.eqf", "a.Q1", "notes.txt", "C.EQF", "sub/a.eqf", "sub/0.q1", "A.txt"],
      ["C.EQF", "Z.eqf", "a.Q1", "b.q1", "A.txt", "notes.txt", "sub/a.eqf", "sub/0.q1"],
    ],
    [
      "subfolders in the order of names, each listed whole",
      ["Old/b.eqf", "new/a.eqf", "new/sub/c.eqf", "Old/a.eqf"],
      ["new/a.eqf", "new/sub/c.eqf", "Old/a.eqf", "Old/b.eqf"],
    ],
  ];
  for (const [what, chosen, order] of table) assert.deepEqual(ordered(chosen), order, what);
});

test("a folder's files of other kinds are skipped and counted; files chosen alone are not", () => {
  const found = [
    { path: "Mine.txt", inFolder: false },
    { path: "saved/Rock.eqf", inFolder: true },
    { path: "saved/jazz.EQF", inFolder: true },
    { path: "saved/old/Soft.Q1", inFolder: true },
    { path: "saved/notes.txt", inFolder: true },
    { path: "saved/old/cover.jpg", inFolder: true },
    { path: "saved/eqf", inFolder: true },
    { path: "saved/old.eqf.txt", inFolder: true },
  ].map((entry) => ({ ...entry, file: null }));
  const { libraries, skipped } = files.librariesOf(found);
  assert.deepEqual(
    libraries.map(({ path }) => path),
    ["Mine.txt", "saved/jazz.EQF", "saved/Rock.eqf", "saved/old/Soft.Q1"],
  );
  assert.equal(skipped, 4);
});

// A folder's entries as a drop gives them: a reader that gives a batch at a time, until an empty
// one; a file by a callback.
function entryOf(node, parent = "") {
  const fullPath = `${parent}/${node.name}`;
  if (node.entries === undefined) {
    return {
      isFile: true,
      isDirectory: false,
      name: node.name,
      fullPath,
      file: (done) => setImmediate(done, new File([node.name], node.name)),
    };
  }
  const children = node.entries.map((child) => entryOf(child, fullPath));
  return {
    isFile: false,
    isDirectory: true,
    name: node.name,
    fullPath,
    createReader() {
      let at = 0;
      return {
        readEntries(done) {
          setImmediate(done, children.slice(at, at + 2));
          at += 2;
        },
      };
    },
  };
}

test("a drop walked: every file of its folders, however many a read gives, by its path", async () => {
  const folder = {
    name: "drop",
    entries: [
      { name: "b.eqf" },
      { name: "A.EQF" },
      { name: "notes.txt" },
      {
        name: "sub",
        entries: [
          { name: "c.q1" },
          { name: "d.eqf" },
          { name: "e.jpg" },
          { name: "f.eqf" },
          { name: "deep", entries: [{ name: "g.eqf" }] },
        ],
      },
    ],
  };
  const alone = new File(["x"], "Mine.eqf");
  // A file dropped alone is converted whatever its name, as one chosen alone is.
  const { libraries, skipped } = await files.fromDrop([
    entryOf(folder),
    alone,
    new File(["y"], "notes.txt"),
  ]);
  assert.deepEqual(
    libraries.map(({ path }) => path),
    [
      "Mine.eqf",
      "notes.txt",
      "drop/A.EQF",
      "drop/b.eqf",
      "drop/sub/d.eqf",
      "drop/sub/f.eqf",
      "drop/sub/c.q1",
      "drop/sub/deep/g.eqf",
    ],
  );
  assert.equal(skipped, 2);
  assert.equal(await libraries[2].file.text(), "A.EQF", "each file as its entry gives it");
  const items = [
    { kind: "string" },
    { kind: "file", webkitGetAsEntry: () => entryOf(folder) },
    { kind: "file", webkitGetAsEntry: () => entryOf({ name: "x.eqf" }), getAsFile: () => alone },
    { kind: "file", getAsFile: () => alone },
  ];
  const held = files.dropped({ items });
  assert.deepEqual(
    held.map((entry) => (entry instanceof File ? entry.name : entry.fullPath)),
    ["/drop", "Mine.eqf", "Mine.eqf"],
    "a folder as an entry, a file as itself",
  );
});

test("the file box's files by their names, the folder box's by their paths in the folder", () => {
  const file = (name, webkitRelativePath = "") => ({ name, webkitRelativePath });
  const table = [
    // the files of the box, what is converted, how many were skipped
    [[file("Rock.eqf"), file("notes.txt")], ["Rock.eqf", "notes.txt"], 0],
    [
      [
        file("Rock.eqf", "saved/Rock.eqf"),
        file("notes.txt", "saved/notes.txt"),
        file("Soft.q1", "saved/old/Soft.q1"),
      ],
      ["saved/Rock.eqf", "saved/old/Soft.q1"],
      1,
    ],
  ];
  for (const [chosen, paths, skipped] of table) {
    const got = files.fromInput({ files: chosen });
    assert.deepEqual([got.libraries.map(({ path }) => path), got.skipped], [paths, skipped]);
    assert.ok(
      got.libraries.every(
        ({ path, file: given }) =>
          given === chosen.find((one) => (one.webkitRelativePath || one.name) === path),
      ),
      "each its own file",
    );
  }
});
