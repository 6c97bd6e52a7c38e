// SPDX-License-Identifier: MIT
// web/worker/library.js: which libraries a change of code page converts anew, and the names of a
// run's files.
import assert from "node:assert/strict";
import { test } from "node:test";
import { isTheEqFile, mayTakeItsName, pathsOf } from "../../../web/worker/library.js";

test("the libraries a change of code page converts anew, and the names of a run's files", () => {
  const header = 31;
  const name = 257;
  const record = 268;
  const table = [
    // path, size, whether its one preset may take a name of the code page
    ["Café.eqf", header + record, true],
    ["Café.eqf", header + name, true], // its levels cut short: converted all the same
    ["Café.eqf", header + record + name - 1, true], // a stray tail of 256 bytes
    ["Café.eqf", header + record + name, false], // a second preset
    ["Café.eqf", header + name - 1, false], // not even a name
    ["Cafe.eqf", header + record, false], // a name of ASCII takes no code page
    ["Привет/Rock.eqf", header + record, false], // the folder's name is not the file's
  ];
  for (const [path, size, takes] of table)
    assert.equal(mayTakeItsName(path, size), takes, `${path} ${size}`);
  assert.deepEqual(pathsOf("a/Rock.eqf", "presets.eq"), ["a/Rock.eqf", "presets.eq"]);
  assert.deepEqual(pathsOf("presets.eqf", "presets.eqf"), [
    "library/presets.eqf",
    "EQ file/presets.eqf",
  ]);
  assert.deepEqual(pathsOf("x/a.eqf", "x"), ["library/x/a.eqf", "EQ file/x"]);
});

test("a library chosen as the EQ file too is told by its name, size and time of change", () => {
  const file = (name, text, lastModified) => new File([text], name, { lastModified });
  const library = { path: "a/Rock.eqf", file: file("Rock.eqf", "abc", 5) };
  for (const [existing, same] of [
    [{ file: file("Rock.eqf", "abc", 5) }, true],
    [{ file: file("Rock.eq", "abc", 5) }, false],
    [{ file: file("Rock.eqf", "abcd", 5) }, false],
    [{ file: file("Rock.eqf", "abc", 6) }, false],
    [null, false],
  ]) {
    assert.equal(isTheEqFile(library, existing), same, JSON.stringify(existing?.file));
  }
});
