// SPDX-License-Identifier: MIT
// The page tests' cases of choosing: which presets go into the EQ file (each download is the
// program's whole output with the unchosen sections taken out), and libraries chosen as folders
// (run by page_test.js).
"use strict";

const t = require("./page_test");
const {
  DEADLINE,
  assert,
  check,
  chosenState,
  closePage,
  convert,
  example,
  fs,
  levels,
  library,
  openPage,
  path,
  program,
  runProgram,
  steps,
  test,
  writeFile,
} = t;

const numbers = (count) => Array.from({ length: count }, (_, k) => k + 1);
// The line above the download for `chosen` presets of several.
const chosenLine = (chosen) =>
  chosen === 0 ? "None of them will be added." : `${chosen} of them will be added.`;

async function expectChoice(page, expected, chosen, eqName) {
  await t.expectDownload(page, program.chosenEqFile(expected, chosen), eqName);
  assert.equal((await chosenState(page)).line, chosenLine(chosen.length));
}

test("unchecked presets stay on the page and out of the EQ file; the report stays whole", async () => {
  const page = await openPage();
  await convert(page, example);
  const expected = runProgram([example], "presets.eq");
  assert.deepEqual(await chosenState(page), {
    line: "5 of them will be added.",
    checked: Array(5).fill(true),
    leftOut: Array(5).fill(false),
    notes: Array(5).fill(""),
  });
  await check(page, [2, 4], false);
  await expectChoice(page, expected, [1, 3, 5], "presets.eq");
  const state = await chosenState(page);
  assert.deepEqual(state.checked, [true, false, true, false, true]);
  assert.deepEqual(state.leftOut, [false, true, false, true, false]);
  await steps.expectSameBytes(page, "the report", expected.output, t.reportBlob);
  assert.equal((await t.drawnFigures(page)).length, 5, "every figure stays");
  // Everything checked again: the program's whole output, the very Blob it wrote.
  await check(page, [2, 4], true);
  await t.expectResult(page, expected, "presets.eq");
  await closePage(page);
});

test("a choice over several libraries and an existing EQ file, with a lone Entry1", async () => {
  // The lone-preset rule looks at a library as a file: a library of several presets whose only
  // one checked is named Entry1 keeps that name, as the program's run on the whole does.
  const existing = Buffer.from("[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const first = writeFile(
    path.join("several", "a.eqf"),
    library([
      ["Entry1", levels(1)],
      ["Two", levels(2)],
      ["Three", levels(3)],
    ]),
  );
  const second = writeFile(
    path.join("several", "b.eqf"),
    library([
      ["Four", levels(4)],
      ["Five", levels(5)],
    ]),
  );
  const page = await openPage();
  await convert(page, [second, first], writeFile(path.join("several", "mine.eq"), existing));
  const expected = runProgram([first, second], "mine.eq", existing);
  for (const chosen of [[1], [1, 4], [2, 3, 5], [3, 4], []]) {
    await check(page, numbers(5), true);
    await check(
      page,
      numbers(5).filter((number) => !chosen.includes(number)),
      false,
    );
    await expectChoice(page, expected, chosen, "mine.eq");
  }
  await closePage(page);
});

test("Add none leaves nothing to download, and Add all counts every preset once", async () => {
  const existing = Buffer.from("[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const page = await openPage();
  await convert(page, example, writeFile("mine.eq", existing));
  const expected = runProgram([example], "mine.eq", existing);
  await page.evaluate(() => document.querySelector("#add-none").click());
  const state = await chosenState(page);
  assert.equal(state.line, "None of them will be added.");
  assert.deepEqual(state.checked, Array(5).fill(false));
  await t.expectDownload(page, null);
  // One unchecked, then Add all: the count moves by the boxes that change, never past 5.
  await page.evaluate(() => document.querySelector("#add-all").click());
  await check(page, [3], false);
  await page.evaluate(() => document.querySelector("#add-all").click());
  await page.evaluate(() => document.querySelector("#add-all").click());
  await expectChoice(page, expected, numbers(5), "mine.eq");
  await closePage(page);
});

test("names already in the EQ file, letter case and blanks aside, can be left out", async () => {
  const existing = Buffer.from(
    "\xEF\xBB\xBF[  bass BOOST\t]\r\nBand1=3\r\n[Mine]\r\n[LOUDNESS]",
    "latin1",
  );
  const page = await openPage();
  await convert(page, example, writeFile("presets.eq", existing));
  await steps.waitFor(
    page,
    "the button that leaves out names the EQ file holds",
    () => !document.querySelector("#leave-out").hidden,
  );
  assert.equal(
    await page.evaluate(() => document.querySelector("#leave-out").textContent),
    "Leave out the 2 presets already in presets.eq",
  );
  const before = await chosenState(page);
  assert.deepEqual(before.notes, ["", "already in presets.eq", "", "", "already in presets.eq"]);
  assert.deepEqual(before.checked, Array(5).fill(true), "everything checked at first");
  assert.equal(
    await page.evaluate(() => document.querySelector("#preset-2").getAttribute("aria-describedby")),
    "note-2",
  );
  await page.evaluate(() => document.querySelector("#leave-out").click());
  assert.deepEqual((await chosenState(page)).checked, [true, false, true, true, false]);
  await expectChoice(page, runProgram([example], "presets.eq", existing), [1, 3, 4], "presets.eq");
  await closePage(page);
});

test("a name that earlier presets of the conversion have names the first of them", async () => {
  const first = writeFile(
    "a-first.eqf",
    library([
      ["Rock", levels(1)],
      ["Pop", levels(2)],
    ]),
  );
  const second = writeFile(
    "b-second.eqf",
    library([
      ["Jazz", levels(3)],
      [" rock ", levels(4)],
      ["ROCK", levels(5)],
    ]),
  );
  const page = await openPage();
  await convert(page, [second, first]);
  await steps.waitFor(
    page,
    "the note of a name an earlier preset has",
    () => document.querySelector("#note-5") !== null,
  );
  assert.deepEqual((await chosenState(page)).notes, ["", "", "", "also preset 1", "also preset 1"]);
  await check(page, [4], false);
  await expectChoice(page, runProgram([first, second], "a-first.eq"), [1, 2, 3, 5], "a-first.eq");
  await closePage(page);
});

test("a change of code page compares the names again and keeps the choice", async () => {
  // Byte A8 is Ё in Windows-1251 and B8 its small letter; in Windows-1252 they are two accents.
  const file = writeFile(
    "yo.eqf",
    library([
      [Buffer.from([0xb8, 0x6c, 0x6b, 0x61]), levels(1)],
      ["Other", levels(2)],
    ]),
  );
  const existing = Buffer.from([
    ...Buffer.from("["),
    0xa8,
    0x4c,
    0x4b,
    0x41,
    ...Buffer.from("]\r\n"),
  ]);
  const page = await openPage();
  await convert(page, file, writeFile("yo.eq", existing));
  await check(page, [2], false);
  await t.chooseCodepage(page, "windows-1251");
  await steps.waitFor(
    page,
    "the name the EQ file holds, under Windows-1251",
    () => !document.querySelector("#leave-out").hidden,
  );
  const state = await chosenState(page);
  assert.deepEqual(state.notes, ["already in yo.eq", ""]);
  assert.deepEqual(state.checked, [true, false], "the choice stays");
  await t.chooseCodepage(page, "windows-1252");
  await steps.waitFor(
    page,
    "no name the EQ file holds, under Windows-1252",
    () => document.querySelector("#leave-out").hidden,
  );
  assert.deepEqual((await chosenState(page)).notes, ["", ""]);
  await expectChoice(page, runProgram([file], "yo.eq", existing), [1], "yo.eq");
  await closePage(page);
});

test("scattered choices of every kind give the program's sections, in their places", async () => {
  // Two libraries of many presets and a lone Entry1 between them (Windows' order: a, Café, d),
  // over an EQ file that holds the names of every other preset: the choices are scattered enough
  // to be copied rather than sliced. Under Windows-1252 the lone preset is [Café] in that code
  // page; under Windows-1251, which has no é, it keeps [Entry1].
  const folder = path.join("scattered");
  const named = (prefix, count) =>
    Array.from({ length: count }, (_, k) => [`${prefix} ${k}`, levels(k)]);
  const first = writeFile(path.join(folder, "a.eqf"), library(named("First", 40)));
  const lone = writeFile(path.join(folder, "Café.eqf"), library([["Entry1", levels(7)]]));
  const last = writeFile(path.join(folder, "d.eqf"), library(named("Last", 30)));
  const held = [...named("First", 40), ...named("Last", 30)].filter((_, k) => k % 2 === 0);
  const existing = Buffer.from(
    held.map(([name]) => `[${name}]\r\nPreAmp=0\r\nDefault=1\r\n\r\n`).join(""),
  );
  const page = await openPage();
  await convert(page, [last, lone, first], writeFile(path.join(folder, "mine.eq"), existing));
  const expected = runProgram([first, lone, last], "mine.eq", existing);
  const sections = program.sectionsOf(expected);
  const loneNumber = 41;
  assert.ok(sections[loneNumber - 1].toString("utf8").startsWith("[Café]\r\n"));
  const named1252 = Buffer.concat([
    Buffer.from("[Caf\xe9]", "latin1"),
    sections[loneNumber - 1].subarray("[Café]".length + 1),
  ]);
  const named1251 = Buffer.concat([
    Buffer.from("[Entry1]"),
    sections[loneNumber - 1].subarray("[Café]".length + 1),
  ]);
  // The EQ file's content, then the sections `chosen` (numbers from 1), the lone one as `loneAs`.
  const expectChosen = async (chosen, loneAs, what) => {
    await t.expectDownload(
      page,
      Buffer.concat([
        existing,
        ...chosen.map((number) => (number === loneNumber ? loneAs : sections[number - 1])),
      ]),
      "mine.eq",
    );
    assert.equal((await chosenState(page)).line, chosenLine(chosen.length), what);
  };
  const all = numbers(71);
  const notHeld = all.filter(
    (number) => number === loneNumber || (number < loneNumber ? number - 1 : number - 2) % 2 === 1,
  );
  await steps.waitFor(
    page,
    "the button that leaves out the names the EQ file holds",
    () => !document.querySelector("#leave-out").hidden,
  );
  await page.evaluate(() => document.querySelector("#leave-out").click());
  await expectChosen(notHeld, named1252, "left out: the names the EQ file holds");
  await check(page, [2, 43, 70], false);
  await check(page, [1], true);
  const scattered = [1, ...notHeld.filter((number) => ![2, 43, 70].includes(number))];
  await expectChosen(scattered, named1252, "scattered, under Windows-1252");
  await t.chooseCodepage(page, "windows-1251");
  await steps.waitFor(
    page,
    "the lone preset named Entry1 under Windows-1251",
    (number) =>
      document.querySelector(`#preset-${number}`).parentElement.textContent === `${number}. Entry1`,
    loneNumber,
    DEADLINE.small,
  );
  await expectChosen(scattered, named1251, "scattered, under Windows-1251");
  await page.evaluate(() => document.querySelector("#add-none").click());
  await check(page, [loneNumber], true);
  await expectChosen([loneNumber], named1251, "none, then the lone preset");
  await check(page, [7], true);
  await expectChosen([7, loneNumber], named1251, "then one more");
  await page.evaluate(() => document.querySelector("#add-all").click());
  await expectChosen(all, named1251, "all, the lone preset renamed in its place");
  await closePage(page);
});

// ---- folders ----

// A folder of presets saved one to a file, as Winamp2 users keep them, with other files beside.
function presetFolder(name) {
  const folder = path.join(t.work, name);
  const files = {
    "Rock.eqf": library([["Entry1", levels(1)]]),
    "jazz.EQF": library([["Entry1", levels(2)]]),
    "old/Rock.eqf": library([["Entry1", levels(3)]]),
    "old/Soft.q1": library([
      ["Soft", levels(4)],
      ["Softer", levels(5)],
    ]),
    "notes.txt": Buffer.from("not presets"),
    "old/cover.jpg": Buffer.from("not presets either"),
  };
  for (const [file, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
    fs.writeFileSync(path.join(folder, file), bytes);
  }
  // In the order Windows lists them, a folder's own files before its subfolders, letter case
  // aside; each named by its path from the folder chosen.
  const order = ["jazz.EQF", "Rock.eqf", "old/Rock.eqf", "old/Soft.q1"];
  return {
    folder,
    expected: runProgram(
      order.map((file) => [`${name}/${file}`, path.join(folder, file)]),
      "jazz.eq",
    ),
  };
}

test("a folder chosen: every library in it and its subfolders, each by its path", async (context) => {
  if (t.engine.name !== "chromium") {
    // Firefox's WebDriver BiDi refuses a folder for a file box ("Is directory"), and WebKit's
    // driver gives the folder as one empty file: the drop of one is walked below instead.
    context.skip(`${t.engine.name}'s driver cannot choose a folder`);
    return;
  }
  const { folder, expected } = presetFolder("saved");
  const page = await openPage();
  await page.setFiles("#folder", folder);
  await t.untilConverted(page, "the conversion of a folder");
  await t.expectResult(page, expected, "jazz.eq");
  assert.equal(
    await t.statusOf(page),
    "5 presets converted from 4 libraries. 2 files of another kind were skipped.",
  );
  await closePage(page);
});

test("a folder dropped: its entries walked, however many each read gives", async () => {
  // A driver cannot drop a real folder: stand-ins for the entries of a drop give the files of
  // one on the disk, 100 entries at most a read, as Chromium gives them.
  const { folder, expected } = presetFolder("dropped");
  const many = path.join(folder, "many");
  fs.mkdirSync(many);
  for (let k = 0; k < 250; ++k) fs.writeFileSync(path.join(many, `skip-${k}.txt`), "x");
  const tree = (at) =>
    fs
      .readdirSync(at, { withFileTypes: true })
      .map((entry) =>
        entry.isDirectory()
          ? { name: entry.name, entries: tree(path.join(at, entry.name)) }
          : { name: entry.name, bytes: [...fs.readFileSync(path.join(at, entry.name))] },
      );
  const page = await openPage();
  await page.evaluate(
    (root) => {
      const entryOf = (node, parent) => {
        const fullPath = `${parent}/${node.name}`;
        if (node.bytes) {
          return {
            isFile: true,
            isDirectory: false,
            name: node.name,
            fullPath,
            file: (done) => setTimeout(done, 0, new File([new Uint8Array(node.bytes)], node.name)),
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
                setTimeout(done, 0, children.slice(at, at + 100));
                at += 100;
              },
            };
          },
        };
      };
      const items = [{ kind: "file", webkitGetAsEntry: () => entryOf(root, "") }];
      const drop = new Event("drop", { bubbles: true, cancelable: true });
      Object.defineProperty(drop, "dataTransfer", { value: { items, files: [] } });
      document.querySelector("#drop-zone").dispatchEvent(drop);
    },
    { name: "dropped", entries: tree(folder) },
  );
  await t.untilConverted(page, "the conversion of a dropped folder");
  await t.expectResult(page, expected, "jazz.eq");
  assert.equal(
    await t.statusOf(page),
    "5 presets converted from 4 libraries. 252 files of another kind were skipped.",
  );
  // An EQ file chosen afterwards converts the same libraries anew, and the count stays said.
  await page.evaluate(() => {
    document.querySelector("#status").textContent = "";
  });
  await page.setFiles("#existing", writeFile("dropped-mine.eq", "[Mine]\r\nPreAmp=1\r\n"));
  await t.untilConverted(page, "the conversion of the folder into an EQ file chosen after it");
  assert.equal(
    await t.statusOf(page),
    "5 presets converted from 4 libraries. 252 files of another kind were skipped.",
  );
  await closePage(page);
});
