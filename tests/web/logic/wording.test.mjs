// SPDX-License-Identifier: MIT
// web/page/wording.js: what the page says, and the names of its downloads.
import assert from "node:assert/strict";
import { test } from "node:test";
import * as wording from "../../../web/page/wording.js";

test("the downloads' names and what the page says", () => {
  const table = [
    // first library, EQ file, the EQ file's download, the report's download
    ["Rock.eqf", null, "Rock.eq", "Rock.txt"],
    ["jazz/old/Soft.Q1", null, "Soft.eq", "Soft.txt"],
    ["My.Jazz.EQF", null, "My.Jazz.eq", "My.Jazz.txt"],
    ["presets.eq", null, "presets.eq.eq", "presets.txt"],
    ["Warm", null, "Warm.eq", "Warm.txt"],
    [".eqf", null, "presets.eq", "presets.txt"], // nothing left but dots: a plain name
    ["saved/..eqf", null, "presets.eq", "presets.txt"],
    [".hidden.eqf", null, "hidden.eq", "hidden.txt"], // a browser would drop the dot anyway
    ["..x.eqf", null, "x.eq", "x.txt"],
    ["Rock.eqf", { name: "Quelmar.eq" }, "Quelmar.eq", "Rock.txt"],
  ];
  for (const [library, existing, eqName, reportName] of table) {
    assert.deepEqual(
      [wording.eqFileName(library, existing), wording.reportFileName(library)],
      [eqName, reportName],
      library,
    );
  }
  assert.deepEqual([999, 1000, 1001].map(wording.keepsWholeReport), [true, true, false]);
  const counted = [
    // presets, libraries, files skipped, whether the program said why, the status line
    [5, 1, 0, false, "5 presets converted from 1 library."],
    [1, 1, 0, false, "1 preset converted from 1 library."],
    [1, 2, 2, false, "1 preset converted from 2 libraries. 2 files of another kind were skipped."],
    [0, 1, 0, true, "Nothing was converted."], // the error box says why
    [0, 1, 0, false, "No preset was converted: the library holds none."],
    [
      0,
      4,
      1,
      false,
      "No preset was converted: the libraries hold none. 1 file of another kind was skipped.",
    ],
  ];
  for (const [presets, libraries, skipped, said, line] of counted) {
    assert.equal(wording.convertedLine(presets, libraries, skipped, said), line);
  }
  const chosenLines = [
    // chosen, presets, the line
    [5, 5, "5 of them will be added."],
    [0, 5, "None of them will be added."],
    [1, 5, "1 of them will be added."],
    [1, 1, "It will be added."],
    [0, 1, "It will not be added."],
  ];
  for (const [chosen, presets, line] of chosenLines) {
    assert.equal(wording.chosenLine(chosen, presets), line, `${chosen} of ${presets}`);
  }
  assert.equal(
    wording.leaveOutLabel(1, "mine.eq", true),
    "The 1 preset already in mine.eq is left out",
  );
  assert.equal(
    wording.leaveOutLabel(3, "mine.eq", true),
    "The 3 presets already in mine.eq are left out",
  );
  assert.equal(wording.leaveOutLabel(0, "mine.eq", true), "");
  assert.match(
    wording.adviceFor("mine.eq", "mine.eq"),
    /^Close the Quelmar player first, then save mine\.eq over your mine\.eq: it holds all that mine\.eq held, and the new presets after it\./,
  );
  assert.match(
    wording.adviceFor("Rock.eq", undefined),
    /^Close the Quelmar player first, then save Rock\.eq in place of the player's EQ file: it holds the new presets alone\./,
  );
  assert.equal(wording.lookingLine("mine.eq"), "Looking for the presets mine.eq holds already...");
  assert.equal(wording.lookingLine(undefined), "Looking for presets of the same name...");
  assert.equal(
    wording.convertedLine(0, 1, 0),
    "No preset was converted: the library holds none.",
    "nothing said: the library holds no preset",
  );
  assert.equal(
    wording.changedSinceChosen("mine.eq"),
    'ERROR: could not read "mine.eq" as it was chosen: it changed since (the player ' +
      "saved it, or a download was saved over it), or it was removed. Choose it again to " +
      "add the presets to it as it is now.",
  );
  assert.equal(
    wording.changedSinceConverted("mine.eq"),
    'ERROR: "mine.eq" changed since it was converted (the player saved it, or a ' +
      "download was saved over it): a download now would lose what it holds. Choose it " +
      "again to add the presets to it as it is now.",
  );
  assert.equal(wording.nothingToDownload, "Nothing to download: choose your EQ file again.");
  assert.equal(
    wording.beyondTheBrowser(8012998, 2),
    "ERROR: the libraries hold 8012998 presets, more than a browser can hold at once " +
      "(about a million). The program converts any number of them: trelvox on Linux, " +
      "trelvox.exe on Windows.",
  );
  assert.match(wording.beyondTheBrowser(8012998, 1), /^ERROR: the library holds 8012998 presets,/);
  const librariesLines = [
    // the libraries chosen, the line beside their box
    [["Rock.eqf"], "Chosen: Rock.eqf."],
    [["a.eqf", "b.q1"], "Chosen: 2 libraries, a.eqf and b.q1."],
    [["a.eqf", "b.eqf", "jazz/c.eqf"], "Chosen: 3 libraries, a.eqf, b.eqf and jazz/c.eqf."],
    [["a", "b", "c", "d", "e"], "Chosen: 5 libraries, a, b, c and 2 more."],
    [["a", "b", "c", "d"], "Chosen: 4 libraries, a, b, c and 1 more."],
  ];
  for (const [paths, line] of librariesLines) assert.equal(wording.librariesLine(paths), line);
  assert.deepEqual(
    [wording.addedTo("mine.eq"), wording.without("mine.eq"), wording.checking("mine.eq")],
    ["The presets are added to mine.eq.", "Go on without mine.eq", "Checking mine.eq…"],
  );
  assert.deepEqual(
    [wording.converting("jazz/Rock.eqf", 1, 3), wording.failure(new Error("no chart"))],
    ["Converting jazz/Rock.eqf (2 of 3)...", "ERROR: no chart"],
  );
  assert.equal(
    wording.adviceFor("Rock.eq", undefined),
    "Close the Quelmar player first, then save Rock.eq in place of the player's EQ file: " +
      "it holds the new presets alone. To add them to the presets the player has, choose " +
      "its EQ file above instead.",
  );
  assert.equal(
    wording.adviceFor("mine.eq", "mine.eq"),
    "Close the Quelmar player first, then save mine.eq over your mine.eq: it holds all " +
      "that mine.eq held, and the new presets after it. A player left open may write its " +
      "own EQ file over it as it closes.",
  );
  assert.equal(wording.skippedNote(252), " 252 files of another kind were skipped.");
  const noted = { already: [1, 0, 1, 0], also: [0, 0, 1, 0] };
  assert.deepEqual(
    [0, 1, 2, 3].map((k) => wording.noteOf(noted, k, "mine.eq")),
    ["already in mine.eq", "", "already in mine.eq; also preset 1", ""],
  );
  assert.equal(wording.noteOf(null, 0, "mine.eq"), "");
  assert.deepEqual(
    [0, 1, 2].map((count) => wording.leaveOutLabel(count, "mine.eq")),
    ["", "Leave out the 1 preset already in mine.eq", "Leave out the 2 presets already in mine.eq"],
  );
});

test("the done line counts only libraries, and says nothing was converted only where one said why", () => {
  const library = (messages = []) => ({ isLibrary: true, messages });
  const other = { isLibrary: false, messages: ['"notes.txt" is not a Winamp2 equalizer file'] };
  const holdsNone = "No preset was converted: the library holds none.";
  const table = [
    // the runs, the presets converted, what the status says
    [[library()], 0, holdsNone],
    [[library(), other], 0, holdsNone],
    [[library(), library()], 0, "No preset was converted: the libraries hold none."],
    [[other], 0, wording.nothingConverted],
    [[library(["a preset's name is cut"])], 0, wording.nothingConverted],
    [[library(), other], 2, "2 presets converted from 1 library."],
    [[library(), library(["said"])], 1, "1 preset converted from 2 libraries."],
  ];
  for (const [runs, presets, expected] of table)
    assert.equal(wording.doneLine(runs, presets, 0), expected, JSON.stringify(runs));
});
