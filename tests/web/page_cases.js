// SPDX-License-Identifier: MIT
// The page tests' cases of a conversion: what the page shows and offers for each kind of library,
// EQ file, file name and code page, how it fails, and what it fetches (run by page_test.js).
"use strict";

const t = require("./page_test");
const {
  DEADLINE,
  assert,
  closePage,
  convert,
  convertAndCompare,
  decode,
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

test("the example library, as the program converts it", async () => {
  const page = await openPage();
  await convert(page, example);
  await t.expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  assert.equal(await steps.savedName(page, "#report-download"), "presets.txt");
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot(t.screenshot);
  await closePage(page);
});

test("the report is in the page, read without scrolling", async () => {
  // Find, a screen reader and a selection all read the text that is in the page.
  const page = await openPage();
  await convert(page, example);
  const expected = runProgram([example], "presets.eq");
  await steps.expectSameBytes(
    page,
    "the report's text, as a selection copies it",
    Buffer.from(decode(expected.output, "windows-1252")),
    () => {
      const selection = getSelection();
      selection.selectAllChildren(document.querySelector("#report"));
      return selection.toString().replace(/\n?$/, "\n");
    },
  );
  await closePage(page);
});

test("names with bytes 0x80 to 0xFF, shown in two code pages", async () => {
  // Windows-1251 reads these bytes as Cyrillic, Windows-1252 as Western letters.
  const names = [
    Buffer.from([0xc4, 0xe5, 0xf2, 0xf1, 0xea, 0xe8, 0xe9]),
    Buffer.from([0xd0, 0xee, 0xea, 0x20, 0xbb, 0xe0, 0xab]),
  ];
  const file = writeFile("names.eqf", library(names.map((name, k) => [name, levels(k)])));
  const { page, expected } = await convertAndCompare(file, "names.eq");
  await t.chooseCodepage(page, "windows-1251");
  await t.expectResult(page, expected, "names.eq", "windows-1251");
  assert.match(await page.evaluate(t.reportText), /Importing preset "Детский"/);
  await closePage(page);
});

test("names that imitate the report's own lines", async () => {
  // Each name looks like a part of the report: the end of a heading and a table, a table's
  // title or line, a message, a heading, lone line ends, quotes, and a name of 256 bytes whose
  // heading never seems to end. Every preset still gets one figure under its own name.
  const names = [
    'X" ...\n\n  Winamp2 equalizer:\n   60 Hz: 12 dB (0)',
    "\n  Quelmar conversion:\n   50 Hz: 10 dB",
    "   1.2 kHz: -3 dB\n   Preamp: 9 dB (9)",
    '\nERROR: could not write "presets.eq"\n',
    'Y" ...\n\nImporting preset "Fake" ...\n\n',
    "lone\rCR and lone\nLF",
    '"quoted" and "" and " ...',
    '" ...\n\n'.repeat(36) + "end",
  ];
  const presets = names.map((name, k) => [
    Buffer.from(name, "latin1").subarray(0, 256),
    levels(k + 3),
  ]);
  const file = writeFile("imitations.eqf", library(presets));
  const { page } = await convertAndCompare(file, "imitations.eq");
  assert.equal(await t.errorsShown(page), "", "a name passed for a message");
  await closePage(page);
});

test("the code page changed while figures are still being added", async () => {
  const count = 3000;
  const presets = Array.from({ length: count }, (_, k) => [
    Buffer.concat([
      Buffer.from([0xc4, 0xe5, 0xf2, 0xf1, 0xea, 0xe8, 0xe9, 0x20]),
      Buffer.from(String(k)),
    ]),
    levels(k),
  ]);
  const file = writeFile("many-names.eqf", library(presets));
  const page = await openPage();
  // The change comes as soon as the first figures are on the page, before the rest are added.
  await page.evaluate(() => {
    new MutationObserver((changes, observer) => {
      observer.disconnect();
      window.figuresAtChange = document.querySelectorAll("figure.preset").length;
      const select = document.querySelector("#codepage");
      select.value = "windows-1251";
      select.dispatchEvent(new Event("change"));
    }).observe(document.querySelector("#figures"), { childList: true });
  });
  await convert(page, file);
  const atChange = await page.evaluate(() => window.figuresAtChange);
  assert.ok(atChange > 0 && atChange < count, `the change came with ${atChange} figures shown`);
  await steps.expectSameBytes(
    page,
    "the captions",
    Buffer.from(presets.map((_, k) => `${k + 1}. Детский ${k}`).join("\n")),
    t.captions,
  );
  await closePage(page);
});

test("a library whose last preset is cut short, one of only a header, and a stray tail", async () => {
  const cut = writeFile(
    "cut.eqf",
    library(
      [
        ["Whole", levels(1)],
        ["Also whole", levels(2)],
      ],
      Buffer.concat([Buffer.from("Cut"), Buffer.alloc(257 - 3 + 5)]),
    ),
  );
  const { page } = await convertAndCompare(cut, "cut.eq");
  assert.match(await t.errorsShown(page), /^ERROR: could not read frequency bands\./);
  await closePage(page);
  const header = writeFile("header.eqf", library([]));
  const headerOnly = await convertAndCompare(header, "header.eq");
  assert.equal(
    await t.statusOf(headerOnly.page),
    "No preset was converted: the library holds none.",
  );
  await closePage(headerOnly.page);
  const tail = writeFile(
    "tail.eqf",
    library([["Before the tail", levels(4)]], Buffer.from("T".repeat(256))),
  );
  await closePage((await convertAndCompare(tail, "tail.eq")).page);
});

test("a preset Winamp saved to a file of its own takes the file's name", async () => {
  // Winamp writes "Entry1" into every preset it saves alone; the user's name is the file's.
  const file = writeFile("Rock.eqf", library([["Entry1", levels(5)]]));
  const { page, expected } = await convertAndCompare(file, "Rock.eq");
  assert.match(expected.eq.toString("latin1"), /^\[Rock\]\r\n/);
  assert.equal(await page.evaluate(t.captions), "1. Rock");
  await closePage(page);
});

test("a code page chosen while the conversion starts names a lone preset in it", async () => {
  // The conversion runs under the code page of its start; the figures then find another one
  // chosen, and the lone Entry1 takes its file's name in that one.
  const file = writeFile(path.join("held", "Привет.eqf"), library([["Entry1", levels(6)]]));
  const page = await openPage();
  await t.changeBeforeRead(
    page,
    () => page.setFiles("#library", file),
    () => t.chooseCodepage(page, "windows-1251"),
  );
  await t.untilConverted(page, "the conversion under Windows-1251");
  await steps.waitFor(
    page,
    "the lone preset named in Windows-1251",
    () => document.querySelector("figcaption")?.textContent === "1. Привет",
    null,
    DEADLINE.small,
  );
  const section = program.sectionsOf(runProgram([file], "Привет.eq"))[0];
  const inCyrillic = Buffer.from([0x5b, 0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2, 0x5d]);
  await t.expectDownload(
    page,
    Buffer.concat([inCyrillic, section.subarray(section.indexOf("]") + 1)]),
    "Привет.eq",
  );
  await closePage(page);
});

test("downloads are saved under the names the page gives them", async () => {
  // An EQ file of no extension keeps its name: no browser adds one for bytes of no known kind.
  // A library named by nothing but dots and an extension gives plain names.
  const table = [
    // library, EQ file chosen (or null), the EQ file's download, the report's
    [
      example,
      writeFile(path.join("saved-names", "run"), "[Mine]\r\nPreAmp=1\r\n"),
      "run",
      "presets.txt",
    ],
    [
      writeFile(path.join("saved-names", ".eqf"), fs.readFileSync(example)),
      null,
      "presets.eq",
      "presets.txt",
    ],
    [
      writeFile(path.join("saved-names", "..eqf"), fs.readFileSync(example)),
      null,
      "presets.eq",
      "presets.txt",
    ],
  ];
  for (const [file, existing, eqName, reportName] of table) {
    const page = await openPage();
    await convert(page, file, existing);
    const offered = await page.evaluate(`async () => {
      const eq = await (${steps.savedBy("#download")})();
      const report = await (${steps.savedBy("#report-download")})();
      return { eq: eq.savedAs, report: report.savedAs, type: eq.type };
    }`);
    assert.deepEqual(
      offered,
      { eq: eqName, report: reportName, type: "application/octet-stream" },
      path.basename(file),
    );
    const saved = await page.savedName("#download");
    if (saved !== null) assert.equal(saved, eqName, `${path.basename(file)}: saved as`);
    await closePage(page);
  }
});

test("a file that is not a library", async () => {
  const file = writeFile("notes.txt", "Some notes, not presets.\n");
  const { page } = await convertAndCompare(file, "notes.eq");
  assert.equal(
    await t.errorsShown(page),
    'ERROR: "notes.txt" is not a valid Winamp2 equalizer file',
  );
  assert.ok(await page.evaluate(() => document.querySelector("#error").offsetHeight > 0));
  await closePage(page);
});

test("an existing EQ file to append to", async () => {
  const existing = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const { page, expected } = await convertAndCompare(example, "Quelmar.eq", { existing });
  assert.deepEqual(expected.eq.subarray(0, existing.length), existing);
  await closePage(page);
});

test("several libraries, in the order of their names with letter case aside", async () => {
  // "_" lies between the capitals and the small letters: folded to upper case, A_B comes after
  // AB and APPLE; folded to lower case, before them.
  const names = ["Banana.eqf", "apple.eqf", "CHERRY.eqf", "a_b.eqf", "aB.eqf"];
  const chosen = names.map((name, k) => writeFile(name, library([[name, levels(k)]])));
  const page = await openPage();
  await convert(page, chosen);
  const order = ["aB.eqf", "apple.eqf", "a_b.eqf", "Banana.eqf", "CHERRY.eqf"];
  await t.expectResult(
    page,
    runProgram(
      order.map((name) => path.join(t.work, name)),
      "aB.eq",
    ),
    "aB.eq",
  );
  await closePage(page);
});

test("a library and an EQ file of the same name are two files", async () => {
  // From two folders, both named presets.eqf: the page names them by the folders it puts them
  // in, and converts as the program does with the two files so named.
  const file = writeFile("presets.eqf", fs.readFileSync(example));
  const existing = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const elsewhere = writeFile(path.join("elsewhere", "presets.eqf"), existing);
  const page = await openPage();
  await convert(page, file, elsewhere);
  const expected = runProgram([["library/presets.eqf", file]], "EQ file/presets.eqf", existing);
  await t.expectResult(page, expected, "presets.eqf");
  await closePage(page);
});

test("any file name: names of the page's own folders are the user's", async () => {
  // The page keeps the program's files in folders of its own; none of their names is taken.
  for (const [libraryName, eqName] of [
    ["library", "EQ file"],
    ["EQ file", "library"],
    ["run", "dev"],
    ["tmp", "proc"],
  ]) {
    const file = writeFile(path.join("names", libraryName), fs.readFileSync(example));
    const existing = Buffer.from("[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
    const page = await openPage();
    await convert(page, file, writeFile(path.join("names", "eq", eqName), existing));
    await t.expectResult(page, runProgram([file], eqName, existing), eqName);
    await closePage(page);
  }
});

test("a library of 2 GiB, beyond what a browser holds, is refused at once, the program named", async () => {
  const large = path.join(t.work, "large.eqf");
  fs.writeFileSync(large, library([]));
  fs.truncateSync(large, 2 ** 31); // sparse: eight million presets of zeros, no room on the disk
  const page = await openPage();
  await convert(page, large);
  assert.equal(await t.statusOf(page), "Nothing was converted.");
  assert.match(
    await t.errorsShown(page),
    /^ERROR: the library holds 8012998 presets, more than a browser can hold at once .*trelvox on Linux, trelvox\.exe on Windows\.$/,
  );
  await t.expectDownload(page, null);
  assert.equal(
    await page.evaluate(() => document.querySelector("#report-download").hidden),
    true,
    "no report to download either",
  );
  fs.rmSync(large);
  await closePage(page);
});

test("a file of 3 GiB that is no library is refused at once", async () => {
  const film = path.join(t.work, "film.mkv");
  const handle = fs.openSync(film, "w");
  fs.ftruncateSync(handle, 3 * 2 ** 30); // sparse: it takes no room on the disk
  fs.closeSync(handle);
  const page = await openPage();
  await convert(page, film);
  const expected = runProgram(
    [[`film.mkv`, writeFile("film-start.mkv", Buffer.alloc(64))]],
    "film.eq",
  );
  await steps.expectSameBytes(page, "the report", expected.output, t.reportBlob);
  assert.equal(
    await t.errorsShown(page),
    'ERROR: "film.mkv" is not a valid Winamp2 equalizer file',
  );
  await t.expectDownload(page, null);
  fs.rmSync(film);
  await closePage(page);
});

// What the page says of an EQ file that no longer reads as it was chosen, and of one that
// changed between its conversion and the press of the download.
const CHANGED_SINCE_CHOSEN = (name) =>
  new RegExp(
    `^ERROR: could not read "${name}" as it was chosen: it changed since .*Choose it again`,
  );
const CHANGED_SINCE_CONVERTED = (name) =>
  new RegExp(`^ERROR: "${name}" changed since it was converted .*Choose it again`);

// An EQ file saved an hour ago, as a user's is: WebKit knows a file changed only by its time of
// change, to the second.
function savedEqFile(name, bytes) {
  const file = writeFile(name, bytes);
  const anHourAgo = new Date(Date.now() - 3600 * 1000);
  fs.utimesSync(file, anHourAgo, anHourAgo);
  return file;
}

const MINE = Buffer.from("[Mine]\r\nBand3=2\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
const PLAYERS = Buffer.from("[Player's]\r\nBand1=4\r\nPreAmp=0\r\nDefault=1\r\n\r\n");

test("an EQ file whose last line has no line end gets one before the first new section", async () => {
  // Short files, whose last byte lies within the start the worker keeps (64 bytes), one of 65
  // bytes, whose last byte is the first past that start, and a longer one.
  const longer =
    "[Long]\r\nBand1=1\r\nBand2=2\r\nBand3=3\r\nBand4=4\r\nPreAmp=0\r\nDefault=1\r\n\r\n[Mine]\r\n";
  const justPast = `;${"x".repeat(65 - "[Mine]\r\n;\r\nPreAmp=31".length)}\r\nPreAmp=31`;
  for (const ending of ["PreAmp=31", "PreAmp=31\r", justPast, `${longer.slice(8)}PreAmp=31`]) {
    const existing = Buffer.from(`[Mine]\r\n${ending}`);
    if (ending === justPast) assert.equal(existing.length, 65);
    const { page, expected } = await convertAndCompare(example, "unended.eq", { existing });
    assert.deepEqual(
      expected.eq.subarray(0, existing.length + 3),
      Buffer.concat([existing, Buffer.from("\r\n[")]),
      "the program's own bytes",
    );
    await closePage(page);
  }
});

test("an EQ file changed after it was chosen converts nothing, and says to choose it again", async () => {
  for (const [what, change] of [
    ["a section the player added", (file) => fs.appendFileSync(file, PLAYERS)],
    ["a download saved over it", (file) => fs.writeFileSync(file, Buffer.concat([MINE, MINE]))],
  ]) {
    const eq = savedEqFile("changed.eq", MINE);
    const page = await openPage();
    await t.changeBeforeRead(
      page,
      async () => {
        await page.setFiles("#existing", eq);
        await page.setFiles("#library", example);
      },
      () => change(eq),
    );
    await t.untilConverted(page, `the conversion into an EQ file changed by ${what}`);
    assert.equal(await t.statusOf(page), "Nothing was converted.", what);
    assert.match(await t.errorsShown(page), CHANGED_SINCE_CHOSEN("changed.eq"), what);
    await t.expectDownload(page, null);
    // Chosen again, it converts as it is now.
    await page.evaluate(() => {
      document.querySelector("#status").textContent = "";
    });
    await page.setFiles("#existing", eq);
    await t.untilConverted(page, `the conversion into the EQ file chosen again after ${what}`);
    await t.expectDownload(
      page,
      runProgram([example], "changed.eq", fs.readFileSync(eq)).eq,
      "changed.eq",
    );
    await closePage(page);
  }
});

test("the same EQ file chosen again, changed by the player, converts again as it is now", async () => {
  const eq = savedEqFile("again.eq", MINE);
  const page = await openPage();
  await convert(page, example, eq);
  await t.expectDownload(page, runProgram([example], "again.eq", MINE).eq, "again.eq");
  fs.appendFileSync(eq, PLAYERS);
  await page.evaluate(() => {
    document.querySelector("#status").textContent = "";
  });
  await page.setFiles("#existing", eq);
  await t.untilConverted(page, "the conversion into the same EQ file chosen again");
  await t.expectDownload(
    page,
    runProgram([example], "again.eq", Buffer.concat([MINE, PLAYERS])).eq,
    "again.eq",
  );
  // And unchanged, chosen once more: converted again all the same.
  await page.evaluate(() => {
    document.querySelector("#status").textContent = "";
  });
  await page.setFiles("#existing", eq);
  await t.untilConverted(page, "the conversion into the unchanged EQ file chosen again");
  assert.match(await t.statusOf(page), / converted from /);
  await closePage(page);
});

test("an EQ file changed between the conversion and the press gives no download, and says why", async () => {
  const eq = savedEqFile("pressed.eq", MINE);
  const page = await openPage();
  await convert(page, example, eq);
  await t.expectDownload(page, runProgram([example], "pressed.eq", MINE).eq, "pressed.eq");
  fs.appendFileSync(eq, PLAYERS);
  await page.evaluate(() => document.querySelector("#download").click());
  await steps.waitFor(
    page,
    "the download taken away once the press found the EQ file changed",
    () =>
      document.querySelector("#download").hidden &&
      /changed since it was converted/.test(document.querySelector("#error").textContent),
    null,
    DEADLINE.small,
  );
  assert.match(await t.errorsShown(page), CHANGED_SINCE_CONVERTED("pressed.eq"));
  assert.equal(await t.statusOf(page), "Nothing to download: choose your EQ file again.");
  await closePage(page);
});

test("a file that cannot be read any more is said so, never waited for", async () => {
  // An EQ file removed from the disk after it was chosen...
  const gone = writeFile("gone.eq", "[Mine]\r\nPreAmp=1\r\nDefault=1\r\n\r\n");
  const page = await openPage();
  await t.changeBeforeRead(
    page,
    async () => {
      await page.setFiles("#existing", gone);
      await page.setFiles("#library", example);
    },
    () => fs.rmSync(gone),
  );
  await t.untilConverted(page, "the conversion with a removed EQ file");
  assert.equal(await t.statusOf(page), "Nothing was converted.");
  assert.match(await t.errorsShown(page), CHANGED_SINCE_CHOSEN("gone.eq"));
  await t.expectDownload(page, null);
  await closePage(page);
  // ...and a library removed after it was chosen, behind one that converts: a slice that reads
  // short is a failed read for the program.
  const first = writeFile("a-first.eqf", program.manyPresets(1000, "First"));
  const removed = writeFile("b-removed.eqf", library([["Removed", levels(1)]]));
  const second = await openPage();
  await t.changeBeforeRead(
    second,
    () => second.setFiles("#library", [first, removed]),
    () => fs.rmSync(removed),
  );
  await t.untilConverted(second, "the conversion with a removed library");
  assert.equal(await t.errorsShown(second), 'ERROR: could not read "b-removed.eqf"');
  assert.equal(
    await second.evaluate(() => document.querySelector("#figures").dataset.count),
    "1000",
  );
  await closePage(second);
});

test("a library changed since its conversion is said at a later one, and never half converted", async () => {
  // A later conversion of the same choice reads each library again: where it is not what the
  // first read (grown, shrunk, a byte changed, removed), nothing of it is converted, and the page
  // says to choose it again. Two later conversions: an EQ file chosen after, and a code page in
  // which a lone preset takes its file's name anew.
  const CHANGED = (name) =>
    new RegExp(`^ERROR: could not read "${name}" as it was chosen: it changed since.*Choose it`);
  const changes = [
    ["grown", (file) => fs.appendFileSync(file, library([["Late", levels(9)]]).subarray(31))],
    ["shrunk", (file) => fs.truncateSync(file, fs.statSync(file).size - 5)],
    [
      "a byte changed",
      (file) =>
        fs.writeFileSync(
          file,
          Buffer.concat([fs.readFileSync(file).subarray(0, -1), Buffer.from([99])]),
        ),
    ],
    ["removed", (file) => fs.rmSync(file)],
  ];
  for (const [what, change] of changes) {
    for (const later of ["an EQ file chosen", "a new code page"]) {
      const lone = later === "a new code page";
      // A lone preset named Entry1 takes its file's name, in the code page of the names.
      const bytes = lone
        ? library([["Entry1", levels(6)]])
        : library([
            ["Rock", levels(1)],
            ["Pop", levels(2)],
          ]);
      const name = lone ? "Caf\u00e9.eqf" : "Two.eqf";
      // Saved an hour ago, as a user's file is, and changed now: WebKit knows a file changed by
      // its time of change alone.
      const file = savedEqFile(path.join("later", name), bytes);
      const page = await openPage();
      await convert(page, file);
      // (The lone preset's name is in the page's code page, which a command line does not
      // know: its bytes are another case's.)
      if (lone)
        assert.equal(await page.evaluate(() => document.querySelector("#download").hidden), false);
      else await t.expectDownload(page, runProgram([file], "Two.eq").eq, "Two.eq");
      change(file);
      await page.evaluate(() => {
        document.querySelector("#status").textContent = "";
      });
      const how = `${what}, then ${later}`;
      if (lone) {
        await t.chooseCodepage(page, "windows-1251");
        await steps.waitFor(
          page,
          `the page saying the library changed (${how})`,
          () => /choose the library again/.test(document.querySelector("#status").textContent),
          null,
          DEADLINE.small,
        );
      } else {
        await page.setFiles("#existing", savedEqFile(path.join("later", "mine.eq"), MINE));
        await t.untilConverted(page, `the conversion after the library was ${how}`);
        assert.equal(await t.statusOf(page), "Nothing was converted.", how);
      }
      assert.match(await t.errorsShown(page), CHANGED(name), how);
      await t.expectDownload(page, null);
      await closePage(page);
    }
  }
});

test("a library chosen in both boxes: the program says it is both the input and the output", async () => {
  const file = writeFile(path.join("both", "Both.eqf"), library([["Rock", levels(1)]]));
  const page = await openPage();
  await convert(page, file, file);
  await t.expectResult(page, runProgram([file], "Both.eqf", fs.readFileSync(file)), "Both.eqf");
  assert.match(
    await t.errorsShown(page),
    /^ERROR: "Both\.eqf" is both the input and the output file$/,
  );
  await closePage(page);
});

test("a library that grows or shrinks after it is chosen keeps the size it had", async () => {
  // The size is taken as the file is chosen: what is added later is never read, and what is cut
  // away is a failed read, never a shorter library.
  const before = writeFile("a-before.eqf", program.manyPresets(1000, "Before"));
  for (const [what, change, message] of [
    ["grown", (file) => fs.appendFileSync(file, library([["Late", levels(9)]]).subarray(31)), null],
    ["shrunk", (file) => fs.truncateSync(file, 31 + 268), 'ERROR: could not read "b-changed.eqf"'],
  ]) {
    const changed = writeFile(
      "b-changed.eqf",
      library([
        ["One", levels(1)],
        ["Two", levels(2)],
      ]),
    );
    // Saved an hour ago, as a user's file is: WebKit knows a file changed only by its time of
    // change, to the second, and reads one changed within the second it was chosen in as it is
    // now, with zeros where it was cut away.
    const anHourAgo = new Date(Date.now() - 3600 * 1000);
    fs.utimesSync(changed, anHourAgo, anHourAgo);
    const page = await openPage();
    await t.changeBeforeRead(
      page,
      () => page.setFiles("#library", [before, changed]),
      () => change(changed),
    );
    await t.untilConverted(page, `the conversion of a library ${what} after it was chosen`);
    const count = Number(
      await page.evaluate(() => document.querySelector("#figures").dataset.count),
    );
    assert.ok(count <= 1002, `${what}: ${count} presets, the late one among them`);
    if (message !== null) assert.equal(await t.errorsShown(page), message, what);
    else assert.ok(count === 1002 || /could not read/.test(await t.errorsShown(page)), what);
    await closePage(page);
  }
});

test("a worker or a step that fails says so on the page, and nothing waits for it", async () => {
  const table = [
    // the site broken so, what the page says, whether the download stays
    ["instance", "no memory for one more instance"],
    ["start", "no worker today"],
    ["message", "a message to the worker could not be read"],
    ["chart", "no chart today"],
    ["report", "the report could not be read"],
  ];
  for (const [name, reason] of table) {
    const page = await openPage(`${t.origin()}/broken-${name}/index.html`);
    await page.setFiles("#library", example);
    await steps.waitFor(
      page,
      `the failure of the site broken by "${name}"`,
      () => /failed/.test(document.querySelector("#status").textContent),
      null,
      DEADLINE.small,
    );
    assert.equal(await t.statusOf(page), "The conversion failed.", name);
    assert.match(await t.errorsShown(page), new RegExp(`^ERROR: .*${reason}`), name);
    if (name === "chart") {
      // One chart failed; every other is still drawn, in the frames that follow.
      const drawnCharts = () =>
        [...document.querySelectorAll("figure.preset")].map(
          (figure) => figure.querySelector("polyline") !== null,
        );
      await steps.waitFor(
        page,
        "every chart but the failed one",
        () =>
          [...document.querySelectorAll("figure.preset")].filter(
            (figure) => figure.querySelector("polyline") !== null,
          ).length === 4,
        null,
        DEADLINE.small,
      );
      assert.deepEqual(
        await page.evaluate(drawnCharts),
        [true, false, true, true, true],
        "the charts drawn",
      );
    }
    if (name === "report") {
      await steps.waitFor(
        page,
        "the report no longer busy",
        () => !document.querySelector("#report").hasAttribute("aria-busy"),
      );
    }
    await closePage(page, ["no worker today", "no chart today"]);
  }
});

test("a new choice ends the conversion under way and clears the page at once", async () => {
  const large = writeFile("large-first.eqf", program.manyPresets(200000, "Large"));
  const page = await openPage();
  await convert(page, example);
  await page.setFiles("#library", large);
  const cleared = await page.evaluate(() => ({
    download: document.querySelector("#download").hidden,
    report: document.querySelector("#report").textContent,
    errors: document.querySelector("#error").textContent,
    figures: document.querySelectorAll("figure.preset").length,
    status: document.querySelector("#status").textContent,
  }));
  assert.deepEqual(cleared, {
    download: true,
    report: "",
    errors: "",
    figures: 0,
    status: "Converting large-first.eqf (1 of 1)...",
  });
  // Chosen again while the large library converts: only the example's results ever show, and
  // the program is compiled once for every worker.
  await page.evaluate(() => {
    window.foreign = [];
    new MutationObserver(() => {
      for (const caption of document.querySelectorAll("figcaption")) {
        if (caption.textContent.includes("Large")) window.foreign.push(caption.textContent);
      }
    }).observe(document.querySelector("#figures"), { childList: true, subtree: true });
  });
  await convert(page, example);
  await t.expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  await new Promise((resolve) => setTimeout(resolve, 2000)); // what the ended one would show
  assert.deepEqual(await page.evaluate(() => window.foreign), []);
  assert.match(await t.statusOf(page), /^5 presets converted/);
  assert.equal(await page.evaluate(() => performance.getEntriesByName("page:compiled").length), 1);
  await closePage(page);
});

test("a line feed in a file name changes no message", async () => {
  // WebKit's driver splits chosen paths at line feeds, so the file comes by a drop, made in the
  // page with the bytes of one on the disk.
  const name = "not a\nlibrary.txt";
  const file = writeFile(name, "Some notes, not presets.\n");
  const page = await openPage();
  await page.evaluate(
    (fileName, bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], fileName));
      document
        .querySelector("#drop-zone")
        .dispatchEvent(
          new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }),
        );
    },
    name,
    [...fs.readFileSync(file)],
  );
  await t.untilConverted(page, "the conversion of a dropped file");
  await t.expectResult(page, runProgram([file], "not a\nlibrary.eq"), "not a\nlibrary.eq");
  assert.equal(await t.errorsShown(page), `ERROR: "${name}" is not a valid Winamp2 equalizer file`);
  await closePage(page);
});

test("beyond 10,000 presets the figures come a page at a time, and the report a part", async () => {
  const count = 14500; // 15 pages, the last of 500
  const file = writeFile("many.eqf", program.manyPresets(count, "Many"));
  const page = await openPage();
  await convert(page, file, null, DEADLINE.page);
  const expected = runProgram([file], "many.eq");
  const presets = program.presetsOf(expected);
  assert.ok(expected.output.length > 8 << 20, "the report comes in more than one part");
  await t.expectResult(page, expected, "many.eq");
  assert.equal(await page.evaluate(() => document.querySelector("#report-pages input").max), "2");
  // Page 1, then the last through the page number, then back through Previous.
  for (const [number, how, last] of [
    [1, null, false],
    [15, "field", true],
    [14, "Previous", false],
  ]) {
    if (how === "field") {
      await page.evaluate((value) => {
        const field = document.querySelector("#figure-pages input");
        field.value = value;
        field.dispatchEvent(new Event("change"));
      }, number);
    } else if (how) {
      await page.evaluate(
        (text) =>
          [...document.querySelectorAll("#figure-pages button")]
            .find((button) => button.textContent === text)
            .click(),
        how,
      );
    }
    await steps.waitFor(
      page,
      `page ${number} of the figures`,
      (value) =>
        document
          .querySelector("figcaption")
          ?.textContent.startsWith(`${(value - 1) * 1000 + 1}. `) &&
        !document.querySelector("#figures").hasAttribute("aria-busy"),
      number,
      DEADLINE.small,
    );
    const shown = await page.evaluate(() => ({
      figures: document.querySelectorAll("figure.preset").length,
      pages: document.querySelector("#figure-pages input").max,
      previous: document.querySelector("#figure-pages button:first-of-type").disabled,
      next: document.querySelector("#figure-pages button:last-of-type").disabled,
    }));
    assert.deepEqual(shown, {
      figures: last ? 500 : 1000,
      pages: "15",
      previous: number === 1,
      next: last,
    });
    const first = (number - 1) * 1000;
    const places = [0, shown.figures - 1];
    const drawn = await t.drawnFigures(page, places);
    drawn.forEach((figure, k) =>
      t.expectFigure(figure, presets[first + places[k]], first + places[k] + 1, "windows-1252"),
    );
  }
  // A box of a later page marks its own figure.
  await t.check(page, [13002], false);
  assert.deepEqual(
    await page.evaluate(() =>
      [...document.querySelectorAll("figure.preset")]
        .slice(0, 3)
        .map((figure) => figure.classList.contains("left-out")),
    ),
    [false, true, false],
  );
  assert.equal((await t.chosenState(page)).line, "14499 of them will be added.");
  await closePage(page);
});

test("the page's policy stops any request it did not make itself", async () => {
  t.requests.length = 0;
  const page = await openPage();
  await convert(page, example);
  const violations = await page.evaluate(async (target) => {
    const seen = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      seen.push(event.effectiveDirective),
    );
    await fetch(`${target}/by-fetch`).catch(() => {});
    const image = new Image();
    image.src = `${target}/by-image.png`;
    const font = new FontFace("Blocked", `url(${target}/by-font.woff2)`);
    await font.load().catch(() => {});
    const frame = document.createElement("iframe");
    frame.src = `${target}/by-frame.html`;
    const object = document.createElement("object");
    object.data = `${target}/by-object.html`;
    document.body.append(frame, object);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    frame.remove();
    object.remove();
    return [...new Set(seen)].sort();
  }, t.origin());
  assert.deepEqual(violations, ["connect-src", "font-src", "frame-src", "img-src", "object-src"]);
  assert.deepEqual(
    t.requests.filter((url) => url.startsWith("/by-")),
    [],
  );
  await closePage(page, [
    "Content Security Policy",
    "Content-Security-Policy",
    "Refused",
    "blocked",
    "Blocked",
    "downloadable font",
  ]);
});

test("no figure when nothing was appended: an EQ file that is itself a library", async () => {
  const other = library([["Other", levels(1)]]);
  const page = await openPage();
  await convert(page, example, writeFile("other.eq", other));
  await t.expectResult(page, runProgram([example], "other.eq", other), "other.eq");
  assert.equal(await page.evaluate(() => document.querySelectorAll("figure.preset").length), 0);
  assert.equal(await t.statusOf(page), "Nothing was converted.", "the error says why");
  await closePage(page);
});

test("every code page decodes the names as its label says", async () => {
  // Per option: name bytes, and the text only that code page makes of them.
  const table = [
    ["windows-1252", [0x80, 0x8a, 0xd0, 0xe9], "€ŠÐé"],
    ["windows-1250", [0x8a, 0x9c, 0xb9, 0xe8], "Šśąč"], // not ISO-8859-2: 8A and 9C
    ["windows-1251", [0xc4, 0xe5, 0xf2, 0xe8], "Дети"],
    ["windows-1253", [0xc1, 0xe8, 0xde, 0xed, 0xe1], "Αθήνα"],
    ["windows-1254", [0xd0, 0xdd, 0xde, 0xfd], "ĞİŞı"],
    ["windows-1257", [0xc0, 0xd0, 0xe0, 0xf0], "ĄŠąš"],
    ["shift_jis", [0x93, 0xfa, 0x96, 0x7b], "日本"],
    ["gbk", [0xd6, 0xd0, 0xce, 0xc4], "中文"],
    ["big5", [0xc1, 0x63, 0xc5, 0xe9], "繁體"],
    ["euc-kr", [0xc7, 0xd1, 0xb1, 0xdb], "한글"],
    ["utf-8", [0xe2, 0x82, 0xac, 0xc3, 0xa9], "€é"],
  ];
  const page = await openPage();
  const options = await page.evaluate(() =>
    [...document.querySelectorAll("#codepage option")].map((option) => option.value),
  );
  assert.deepEqual(
    options,
    table.map(([codepage]) => codepage),
    "a row for every option",
  );
  for (const [codepage, bytes] of table) {
    // the table itself: no other option gives the text
    for (const [other, , text] of table) {
      if (other !== codepage) assert.notEqual(decode(Buffer.from(bytes), other), text);
    }
  }
  const file = writeFile(
    "code-pages.eqf",
    library(table.map(([, bytes], k) => [Buffer.from(bytes), levels(k)])),
  );
  await convert(page, file);
  for (const [k, [codepage, , text]] of table.entries()) {
    await t.chooseCodepage(page, codepage);
    assert.equal(
      await page.evaluate(
        (number) => document.querySelectorAll("figcaption")[number].textContent,
        k,
      ),
      `${k + 1}. ${text}`,
      codepage,
    );
  }
  await closePage(page);
});

test("a file's name in the code page of the names, for a preset saved alone", async () => {
  // Winamp2 wrote names in the code page of its user, so a lone Entry1 takes its file's name in
  // the code page chosen, or keeps Entry1 where a character has no place in it; as trelvox.exe
  // does in a Windows of that code page.
  const exe = t.windowsExe && fs.existsSync(t.windowsExe) ? t.windowsExe : null;
  if (!exe) assert.ok(!process.env.CI, `trelvox.exe is missing: ${t.windowsExe}`);
  // The Windows locale of each code page (null: the program's own bytes, UTF-8).
  const LOCALES = {
    "windows-1252": "en_US.UTF-8",
    "windows-1251": "ru_RU.UTF-8",
    shift_jis: "ja_JP.UTF-8",
    big5: "zh_TW.UTF-8",
    gbk: "zh_CN.UTF-8",
    "euc-kr": "ko_KR.UTF-8",
    "utf-8": null,
  };
  const table = [
    // the library's name, the code pages it is converted under
    ["Café.eqf", ["windows-1252", "windows-1251", "big5", "utf-8"]],
    ["Привет.eqf", ["windows-1252", "windows-1251", "big5", "utf-8"]],
    ["十═卅.eqf", ["big5", "gbk"]], // characters of two pairs in Big5: Windows writes the last
    ["ⅰ纊≒Ⅰ.eqf", ["shift_jis", "euc-kr"]], // of several pairs in Shift JIS: as Windows
    ["中文.eqf", ["gbk", "shift_jis"]],
    ["한글.eqf", ["euc-kr", "big5"]],
  ];
  for (const [name, codepages] of table) {
    const file = writeFile(path.join("lone", name), library([["Entry1", levels(3)]]));
    const page = await openPage();
    await convert(page, file);
    for (const codepage of codepages) {
      await t.chooseCodepage(page, codepage);
      const locale = LOCALES[codepage];
      const expected =
        locale === null
          ? runProgram([file], name.replace(".eqf", ".eq"))
          : exe && windowsRun(exe, file, locale);
      if (!expected) continue;
      await steps.waitFor(
        page,
        `the name of ${name} under ${codepage}`,
        (value) => document.querySelector("figcaption")?.textContent === value,
        `1. ${decode(program.presetsOf(expected)[0].name, codepage)}`,
        DEADLINE.small,
      );
      await t.expectDownload(page, expected.eq, name.replace(".eqf", ".eq"));
      await steps.expectSameBytes(
        page,
        `the report of ${name} under ${codepage}`,
        expected.output,
        t.reportBlob,
      );
    }
    await closePage(page);
  }
});

test("every character of the double-byte code pages as Windows writes it", async (context) => {
  // Every character of the Basic Multilingual Plane through the page's encoder (its worker's
  // module, as the page's scripts are made: by esbuild), against WideCharToMultiByte under Wine.
  // Of the characters Windows writes, the page lacks only what its decoders cannot give: U+0080
  // in Big5 and EUC-KR, and Big5's F9FE (U+2593 to Windows, U+FFED to the Encoding Standard).
  // Characters of private use (a user's own) are left out on both sides: Windows keeps them in
  // areas the Encoding Standard gives to other characters.
  const table =
    t.windowsExe && path.join(path.dirname(t.windowsExe), "tests", "codepage_table.exe");
  if (!table || !fs.existsSync(table)) {
    // Never a pass that tested nothing: CI must have it, and elsewhere the test says it skipped.
    assert.ok(!process.env.CI, `codepage_table.exe is missing: ${table}`);
    context.skip(`codepage_table.exe is missing (${table}): build the windows preset first`);
    return;
  }
  const encoders = t.execFileSync("esbuild", [
    path.join(__dirname, "..", "..", "web", "worker", "charset.js"),
    "--bundle",
    "--format=iife",
    "--global-name=pageCharset",
  ]);
  const page = await openPage();
  // A driver may run a script in a function of its own: the module is handed to the page.
  await page.run(`${encoders}\nwindow.pageCharset = pageCharset;`);
  const apart = (point, codepage) =>
    (point === 0x80 && ["big5", "euc-kr"].includes(codepage)) ||
    (point === 0x2593 && codepage === "big5");
  const own = (point) => point >= 0xe000 && point <= 0xf8ff;
  for (const [codepage, windows] of [
    ["shift_jis", 932],
    ["big5", 950],
    ["gbk", 936],
    ["euc-kr", 949],
  ]) {
    const lines = windowsTable(table, windows)
      .split("\n")
      .filter(
        (line) =>
          line !== "" &&
          !apart(parseInt(line.slice(0, 4), 16), codepage) &&
          !own(parseInt(line.slice(0, 4), 16)),
      );
    await steps.expectSameBytes(
      page,
      `every character in ${codepage}`,
      Buffer.from(lines.map((line) => `${line}\n`).join("")),
      (name) => {
        const written = [];
        for (let point = 0x80; point <= 0xffff; ++point) {
          if ((point >= 0xd800 && point <= 0xdfff) || (point >= 0xe000 && point <= 0xf8ff))
            continue;
          const bytes = pageCharset.encoded(String.fromCharCode(point), name);
          if (bytes === null) continue;
          const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, "0");
          written.push(`${hex(point, 4)} ${[...bytes[0]].map((byte) => hex(byte, 2)).join(" ")}\n`);
        }
        return written.join("");
      },
      codepage,
    );
  }
  await closePage(page);
});

// Windows' table of code page `codepage` (codepage_table.exe under Wine), made once for the
// three engines' suites and kept beside trelvox.exe.
function windowsTable(table, codepage) {
  const kept = path.join(
    path.dirname(t.windowsExe),
    "wine-runs",
    `codepage-${codepage}-${t.steps.sha256(fs.readFileSync(table))}.txt`,
  );
  if (!fs.existsSync(kept)) {
    const made = path.join(fs.mkdtempSync(path.join(t.work, "wine-")), "table.txt");
    t.execFileSync(
      path.join(__dirname, "..", "..", "cmake", "wine-run"),
      [table, String(codepage), made],
      { env: { ...process.env, WINEPREFIX: path.join(path.dirname(t.windowsExe), "wineprefix") } },
    );
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    fs.copyFileSync(made, `${kept}.${process.pid}`);
    fs.renameSync(`${kept}.${process.pid}`, kept);
  }
  return fs.readFileSync(kept, "latin1");
}

// trelvox.exe under Wine, in `locale`, on `file`: what it printed (its console's CR LF as LF)
// and wrote, as runProgram gives them, with the name it gave the lone preset. The three engines'
// suites ask the same runs: each is made once, and kept beside trelvox.exe by what it ran on.
function windowsRun(exe, file, locale) {
  const name = path.basename(file);
  const eqName = name.replace(".eqf", ".eq");
  const bytes = fs.readFileSync(file);
  const key = t.steps.sha256(
    Buffer.concat([fs.readFileSync(exe), Buffer.from(`\0${name}\0${locale}\0`), bytes]),
  );
  const kept = path.join(path.dirname(exe), "wine-runs", `${key}.json`);
  if (!fs.existsSync(kept)) {
    const folder = fs.mkdtempSync(path.join(t.work, "wine-"));
    fs.copyFileSync(file, path.join(folder, name));
    const printed = t.execFileSync(
      path.join(__dirname, "..", "..", "cmake", "wine-run"),
      [exe, name, eqName],
      {
        cwd: folder,
        env: {
          ...process.env,
          LC_ALL: locale,
          WINEPREFIX: path.join(path.dirname(exe), "wineprefix"),
        },
      },
    );
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    fs.writeFileSync(
      `${kept}.${process.pid}`,
      JSON.stringify({
        printed: printed.toString("latin1"),
        eq: fs.readFileSync(path.join(folder, eqName)).toString("latin1"),
      }),
    );
    fs.renameSync(`${kept}.${process.pid}`, kept); // whole, whichever suite made it last
  }
  const run = JSON.parse(fs.readFileSync(kept, "utf8"));
  const printed = Buffer.from(run.printed.replaceAll("\r\n", "\n"), "latin1");
  const eq = Buffer.from(run.eq, "latin1");
  return {
    output: printed,
    eq,
    existing: null,
    offered: true,
    runs: [
      { printed, bytes, paths: [name, eqName], loneName: eq.subarray(1, eq.indexOf("]\r\n")) },
    ],
  };
}

test("section names of 256 bytes or more in an existing EQ file", async () => {
  const long = "L".repeat(300);
  const existing = Buffer.from(`[${long}]\r\nPreAmp=1\r\n[Bass boost]\r\nPreAmp=2\r\n`);
  const page = await openPage();
  await convert(page, example, writeFile("long.eq", existing));
  await steps.waitFor(
    page,
    "the note of a name the EQ file holds",
    () => document.querySelector("#note-2") !== null,
    null,
    DEADLINE.small,
  );
  assert.deepEqual((await t.chosenState(page)).notes, ["", "already in long.eq", "", "", ""]);
  await closePage(page);
});

test("the page opened from disk", async () => {
  const page = await openPage(`file://${t.site}/index.html`);
  await convert(page, example);
  await t.expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  assert.deepEqual(await steps.fetchedResources(page, `file://${t.site}/`), []);
  // A lone preset named anew in another code page: its library read again, which WebKit lets
  // only the page do from disk.
  await page.setFiles(
    "#library",
    writeFile(path.join("disk", "Привет.eqf"), library([["Entry1", levels(6)]])),
  );
  await t.untilConverted(page, "the conversion of a lone preset, from disk");
  await t.chooseCodepage(page, "windows-1251");
  await steps.waitFor(
    page,
    "the lone preset named in Windows-1251, from disk",
    () => document.querySelector("figcaption")?.textContent === "1. Привет",
    null,
    DEADLINE.small,
  );
  await closePage(page);
});

test("no request beyond the site's own files", async () => {
  t.requests.length = 0;
  const page = await openPage();
  await convert(page, example);
  await t.drawnFigures(page);
  assert.deepEqual(await steps.fetchedResources(page, `${t.origin()}/`), []);
  assert.deepEqual([...new Set(t.requests)].sort(), SITE_FILES.map((name) => `/${name}`).sort());
  await closePage(page);
});

// The site's files, as the README lists them.
const SITE_FILES = ["index.html", "style.css", "trelvox-worker.js", "page.js"];

test("TRELVOX.html, the page in one file: its scripts run and its styles apply", async () => {
  const page = await openPage(`file://${t.onePage}`);
  const styled = await page.evaluate(() => ({
    // style.css draws the drop zone's border dashed and gives the page a width of its own
    border: getComputedStyle(document.querySelector("#drop-zone")).borderTopStyle,
    width: getComputedStyle(document.body).maxWidth,
  }));
  assert.deepEqual(styled, { border: "dashed", width: "64rem".replace("rem", "") * 16 + "px" });
  await convert(page, example);
  await t.expectResult(page, runProgram([example], "presets.eq"), "presets.eq");
  assert.deepEqual(
    await steps.fetchedResources(page, "file:///nothing/"),
    [],
    "requests from one file",
  );
  await closePage(page);
  if (!t.windowsZip || !fs.existsSync(t.windowsZip)) {
    // CI builds the zip before these tests; elsewhere it may be missing.
    assert.ok(!process.env.CI, `the Windows zip is missing: ${t.windowsZip}`);
    return;
  }
  const unpacked = fs.mkdtempSync(path.join(t.work, "zip-"));
  t.execFileSync("python3", [
    "-c",
    "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])",
    t.windowsZip,
    unpacked,
  ]);
  const [inZip] = fs
    .readdirSync(unpacked, { recursive: true })
    .filter((name) => path.basename(name) === "TRELVOX.html");
  assert.ok(inZip, "TRELVOX.html is in the zip");
  assert.ok(
    fs.readFileSync(path.join(unpacked, inZip)).equals(fs.readFileSync(t.onePage)),
    "the zip's TRELVOX.html is the web build's",
  );
});

test("accessible: no WCAG 2.2 A or AA violation after a conversion", async () => {
  const page = await openPage();
  await convert(page, example);
  await t.drawnFigures(page);
  // The page's policy allows no script but its own: axe-core comes the way the tool runs scripts.
  await page.run(fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8"));
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, {
      runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"] },
    });
    return results.violations.map(
      (violation) =>
        `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`,
    );
  });
  assert.deepEqual(violations, []);
  await closePage(page);
});

test("the keyboard reaches every control in order", async () => {
  const page = await openPage();
  await convert(page, example);
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const reached = [];
  for (let k = 0; k < 14; ++k) {
    await page.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  assert.deepEqual(reached, [
    "library",
    "folder",
    "existing",
    "codepage",
    "download",
    "add-all",
    "add-none",
    "preset-1",
    "preset-2",
    "preset-3",
    "preset-4",
    "preset-5",
    "report-download",
    "report",
  ]);
  await closePage(page);
});

test("the drop zone stays lit while the pointer crosses its children", async () => {
  const page = await openPage();
  const lit = await page.evaluate(() => {
    const zone = document.querySelector("#drop-zone");
    const label = zone.querySelector("label");
    const states = [];
    const send = (target, kind) => {
      target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true }));
      states.push(zone.classList.contains("over"));
    };
    // A move from one element to the next enters the next first, then leaves the one before.
    send(zone, "dragenter"); // into the zone
    send(label, "dragenter"); // on into its label (the event bubbles up to the zone)
    send(zone, "dragleave");
    send(zone, "dragenter"); // back out of the label into the zone
    send(label, "dragleave");
    send(zone, "dragleave"); // out of the zone
    return states;
  });
  assert.deepEqual(lit, [true, true, true, true, true, false]);
  await closePage(page);
});

test("10,000 presets, measured: the figures printed, failing only far beyond the goals", async () => {
  const count = 10000;
  const file = writeFile("large.eqf", program.manyPresets(count, "Preset"));
  const page = await openPage();
  const times = await steps.measureLargeConversion(page, file, count, DEADLINE.page);
  console.log(
    `${t.engine.name}, 10,000 presets: download offered in ${times.offered} ms (goal 500), ` +
      `every figure in the page in ${times.figures} ms (goal 1000), done in ${times.done} ms, ` +
      `longest stall ${times.longestStall} ms (goal under 50); phases ` +
      JSON.stringify(times.phases),
  );
  // A shared machine makes times noisy: the benchmark (bench/web.js) judges them; this fails only
  // at ten times a goal. The longest stall is printed, not judged: here three browsers share two
  // cores, and a gap of the page's timer then measures the scheduler as much as the page (534 ms
  // was seen in Chromium on an idle machine, 112 ms in the benchmark there alone).
  assert.ok(times.offered <= 10 * 500, `offered after ${times.offered} ms`);
  assert.ok(times.figures <= 10 * 1000, `figures after ${times.figures} ms`);
  const choice = await steps.timeChoice(page, 5000);
  console.log(
    `${t.engine.name}, 10,000 presets: a check box reaches the download in ${choice} ms ` +
      "(goal 50)",
  );
  assert.ok(choice <= 10 * 50, `a check box reached the download after ${choice} ms`);
  const expected = runProgram([file], "large.eq");
  await t.expectDownload(
    page,
    program.chosenEqFile(
      expected,
      Array.from({ length: count }, (_, k) => k + 1).filter((number) => number !== 5000),
    ),
    "large.eq",
  );
  await closePage(page);
});

test("what a new user reads: the singular, the count line clear of the error box, what to do with the download", async () => {
  // One preset, whole, then a second library whose levels are cut short: a count and an error.
  const one = writeFile("One.eqf", library([["Solo", levels(3)]]));
  let page = await openPage();
  await convert(page, one);
  assert.equal(await t.statusOf(page), "1 preset converted from 1 library.");
  assert.equal((await t.chosenState(page)).line, "It will be added.");
  assert.match(
    await page.evaluate(() => document.querySelector("#advice").textContent),
    /^Close the Quelmar player first, then save One\.eq in place of the player's EQ file: it holds the new presets alone\./,
  );
  const cut = writeFile(
    "cut-one.eqf",
    library([["Whole", levels(1)]], Buffer.concat([Buffer.from("Cut"), Buffer.alloc(257 - 3 + 5)])),
  );
  await closePage(page);
  page = await openPage();
  await convert(page, cut, writeFile("mine-one.eq", "[Mine]\r\nPreAmp=1\r\n"));
  assert.match(await t.errorsShown(page), /^ERROR: could not read frequency bands\./);
  assert.match(
    await page.evaluate(() => document.querySelector("#advice").textContent),
    /save mine-one\.eq over your mine-one\.eq: it holds all that mine-one\.eq held, and the new presets after it\./,
  );
  // At the page's width and at a phone's, the count line begins below the error box.
  for (const width of ["", "20rem"]) {
    const gap = await page.evaluate((set) => {
      document.body.style.width = set;
      const error = document.querySelector("#error").getBoundingClientRect();
      const chosen = document.querySelector("#chosen").getBoundingClientRect();
      return chosen.top - error.bottom;
    }, width);
    assert.ok(gap >= 4, `the count line ${-gap} px over the error box at width "${width}"`);
  }
  await closePage(page);
});

test("at 100,000 presets the page is at work until the notes and the Leave out button are there", async () => {
  const count = 100000;
  const file = writeFile("hundred.eqf", program.manyPresets(count, "Hundred"));
  const held = Array.from(
    { length: count / 2 },
    (_, k) => `[Hundred ${2 * k}]\r\nPreAmp=0\r\n`,
  ).join("");
  const eq = writeFile("hundred.eq", held);
  const page = await openPage();
  await page.setFiles("#existing", eq);
  // Every status the page shows, each with whether the button was there when it was shown.
  await page.evaluate(() => {
    window.statuses = [];
    new MutationObserver(() =>
      window.statuses.push([
        document.querySelector("#status").textContent,
        !document.querySelector("#leave-out").hidden,
      ]),
    ).observe(document.querySelector("#status"), {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
  await page.setFiles("#library", file);
  await t.untilConverted(
    page,
    "the conversion of 100,000 presets into an EQ file of half their names",
    DEADLINE.page,
  );
  const statuses = await page.evaluate(() => window.statuses);
  const counted = statuses.findIndex(([text]) => / converted from /.test(text));
  assert.ok(counted >= 0, JSON.stringify(statuses.slice(-3)));
  assert.equal(statuses[counted][1], true, "the count came before the Leave out button");
  assert.ok(statuses.slice(0, counted).every(([text]) => !/ converted from /.test(text)));
  assert.equal(
    await page.evaluate(() => document.querySelector("#leave-out").textContent),
    "Leave out the 50000 presets already in hundred.eq",
  );
  await page.evaluate(() => document.querySelector("#leave-out").click());
  await steps.waitFor(
    page,
    "the Leave out button saying what it did",
    () => document.querySelector("#leave-out").disabled,
    null,
    DEADLINE.page,
  );
  assert.equal(
    await page.evaluate(() => document.querySelector("#leave-out").textContent),
    "The 50000 presets already in hundred.eq are left out",
  );
  await page.evaluate(() => document.querySelector("#add-all").click());
  await steps.waitFor(
    page,
    "the Leave out button back after Add all",
    () => !document.querySelector("#leave-out").disabled,
    null,
    DEADLINE.page,
  );
  await closePage(page);
});

test("an unchanged EQ file passes the check of the press, from disk too", async () => {
  for (const url of [undefined, `file://${t.site}/index.html`]) {
    const eq = savedEqFile("kept.eq", MINE);
    const page = await openPage(url);
    await convert(page, example, eq);
    await t.expectDownload(page, runProgram([example], "kept.eq", MINE).eq, "kept.eq");
    assert.equal(await t.errorsShown(page), "", url ?? "over HTTP");
    assert.equal(await page.evaluate(() => document.querySelector("#download").hidden), false);
    await closePage(page);
  }
});

test("the download has no address on the page before its check passes, and none after a change", async () => {
  // The browser's own menu ("Save link as..."), a middle click and a drag each take an address
  // the page holds; none holds the download's, so every route to it goes through the press.
  // (The page's policy names the scheme, "worker-src blob:", and no address.)
  const addresses = () =>
    [...document.querySelectorAll("*")].flatMap((element) =>
      [...element.attributes]
        .filter((attribute) => /\bblob:(null\/|[a-z-]+:\/\/)/.test(attribute.value))
        .map((attribute) => `${element.tagName.toLowerCase()} ${attribute.name}`),
    );
  for (const url of [undefined, `file://${t.site}/index.html`]) {
    const how = url ?? "over HTTP";
    const eq = savedEqFile("routes.eq", MINE);
    const page = await openPage(url);
    await convert(page, example, eq);
    assert.deepEqual(await page.evaluate(addresses), [], `${how}: before the press`);
    await t.expectDownload(page, runProgram([example], "routes.eq", MINE).eq, "routes.eq");
    assert.deepEqual(await page.evaluate(addresses), [], `${how}: after a press`);
    // The player rewrites the EQ file, its last line unended: a press now saves nothing.
    fs.writeFileSync(eq, "[Mine]\r\nBand1=2\r\nPreAmp=1\r\nDefault=1");
    const saved = await page.evaluate(
      `async () => (await (${steps.savedBy("#download")})()) !== null`,
    );
    assert.equal(saved, false, `${how}: a press after the change saved a file`);
    assert.match(await t.errorsShown(page), CHANGED_SINCE_CONVERTED("routes.eq"), how);
    assert.equal(await page.evaluate(() => document.querySelector("#download").hidden), true, how);
    assert.deepEqual(await page.evaluate(addresses), [], `${how}: after the change`);
    await closePage(page);
  }
});

test("what a new user meets: the libraries named, an EQ file let go of, nothing empty to save", async () => {
  const shownLines = (page) =>
    page.evaluate(() => ({
      libraries: document.querySelector("#libraries-chosen").textContent,
      existing: document.querySelector("#existing-chosen").hidden
        ? null
        : document.querySelector("#existing-name").textContent,
      advice: document.querySelector("#advice").hidden,
    }));
  const mistaken = writeFile(path.join("new-user", "mistaken.eq"), MINE);
  const page = await openPage();
  await convert(page, [example, writeFile(path.join("new-user", "b.eqf"), library([]))], mistaken);
  assert.deepEqual(await shownLines(page), {
    libraries: "Chosen: 2 libraries, b.eqf and presets.eqf.",
    existing: "The presets are added to mistaken.eq.",
    advice: false,
  });
  // The EQ file chosen by mistake is let go of: the same libraries convert into a new one.
  fs.rmSync(mistaken); // gone from the disk too: nothing later needs it
  await page.evaluate(() => {
    document.querySelector("#status").textContent = "";
    document.querySelector("#without-existing").click();
  });
  await t.untilConverted(page, "the conversion without the EQ file let go of");
  assert.deepEqual((await shownLines(page)).existing, null);
  // Named after the first library that gave a preset.
  await t.expectDownload(
    page,
    runProgram([path.join(t.work, "new-user", "b.eqf"), example], "presets.eq").eq,
    "presets.eq",
  );
  await closePage(page);
  // A library of no presets alone offers nothing to save over the player's EQ file.
  const empty = await openPage();
  await convert(empty, writeFile(path.join("new-user", "hdronly.eqf"), library([])));
  assert.equal(await t.statusOf(empty), "No preset was converted: the library holds none.");
  await t.expectDownload(empty, null);
  assert.equal((await shownLines(empty)).advice, true, "no advice to put a download in place");
  await closePage(empty);
  // Nor beside a file that is no library, which the count leaves out and whose message says so.
  const beside = await openPage();
  const notes = writeFile(path.join("new-user", "notes.txt"), "not a library\r\n");
  await convert(beside, [path.join(t.work, "new-user", "hdronly.eqf"), notes]);
  assert.equal(await t.statusOf(beside), "No preset was converted: the library holds none.");
  assert.match(await t.errorsShown(beside), /"notes\.txt" is not a valid Winamp2 equalizer file/);
  await t.expectDownload(beside, null);
  assert.equal((await shownLines(beside)).advice, true);
  await closePage(beside);
});

test("the list of code pages shows its longest name whole at every width of the page", async () => {
  // The page at each width is laid out as at that window's width (the page's own margins
  // aside); the list must be as wide as it is of itself, with its longest name.
  const page = await openPage();
  const cut = await page.evaluate(() => {
    const select = document.querySelector("#codepage");
    const own = select.cloneNode(true);
    own.removeAttribute("id");
    Object.assign(own.style, {
      width: "auto",
      minWidth: "0",
      maxWidth: "none",
      position: "absolute",
    });
    document.body.append(own);
    const needed = own.getBoundingClientRect().width;
    own.remove();
    const widths = [];
    for (let width = 420; width <= 1400; width += 10) {
      document.body.style.width = `${width - 40}px`;
      if (select.getBoundingClientRect().width < needed - 0.5) widths.push(width);
    }
    document.body.style.width = "";
    return widths;
  });
  assert.deepEqual(cut, [], "the widths at which the list is cut");
  await closePage(page);
});

// The line of README.md that ends in the comment `marker`, without it: a recipe as the README
// gives it, not a copy.
function readmeRecipe(marker) {
  const readme = fs.readFileSync(path.join(__dirname, "..", "..", "README.md"), "utf8");
  const lines = readme.split("\n").filter((line) => line.trimEnd().endsWith(marker));
  assert.equal(lines.length, 1, `README.md has ${lines.length} lines ending in ${marker}`);
  return lines[0].trimEnd().slice(0, -marker.length).trimEnd();
}

// The EQ file the README's Windows loop makes of the libraries `files`, typed at cmd's prompt
// under Wine in a folder of their own with trelvox.exe, as a user would. The three engines'
// suites ask the same run: it is made once, and kept beside trelvox.exe by what it ran on.
function readmeLoopUnderWine(exe, files) {
  const recipe = readmeRecipe("# a Windows command prompt");
  const key = t.steps.sha256(
    Buffer.concat([
      fs.readFileSync(exe),
      Buffer.from(recipe),
      ...files.flatMap((file) => [
        Buffer.from(`\0${path.basename(file)}\0`),
        fs.readFileSync(file),
      ]),
    ]),
  );
  const kept = path.join(path.dirname(exe), "wine-runs", `loop-${key}.eq`);
  if (!fs.existsSync(kept)) {
    const folder = fs.mkdtempSync(path.join(t.work, "loop-"));
    for (const file of files) fs.copyFileSync(file, path.join(folder, path.basename(file)));
    fs.copyFileSync(exe, path.join(folder, "trelvox.exe"));
    t.execFileSync(path.join(__dirname, "..", "..", "cmake", "wine-run"), ["cmd"], {
      cwd: folder,
      input: `${recipe}\r\nexit\r\n`,
      env: { ...process.env, WINEPREFIX: path.join(path.dirname(exe), "wineprefix") },
    });
    fs.mkdirSync(path.dirname(kept), { recursive: true });
    fs.copyFileSync(path.join(folder, "presets.eq"), `${kept}.${process.pid}`);
    fs.renameSync(`${kept}.${process.pid}`, kept); // whole, whichever suite made it last
  }
  return fs.readFileSync(kept);
}

test("a folder of .eqf and .q1 libraries gives the EQ file of the README's loop under Wine", async (context) => {
  // The loop takes each kind in turn, (*.eqf *.q1), each in the order of names, letter case
  // aside: the page converts in that order too.
  const exe = t.windowsExe && fs.existsSync(t.windowsExe) ? t.windowsExe : null;
  if (!exe) {
    assert.ok(!process.env.CI, `trelvox.exe is missing: ${t.windowsExe}`);
    context.skip(`trelvox.exe is missing (${t.windowsExe}): build the windows preset first`);
    return;
  }
  const names = ["jazz.q1", "Rock.EQF", "Club.Q1", "pop.eqf", "bass.eqf", "Ambient.q1"];
  const chosen = names.map((name, k) =>
    writeFile(
      path.join("mixed", name),
      library([
        [`${name} one`, levels(k)],
        [`${name} two`, levels(k + 7)],
      ]),
    ),
  );
  const page = await openPage();
  await convert(page, chosen);
  const loop = readmeLoopUnderWine(exe, chosen);
  await steps.expectSameBytes(page, "the download against the README's loop", loop, t.downloadBlob);
  await closePage(page);
});

test("a page of figures left while it is still added gives way whole to the next, in full groups", async () => {
  // Next is pressed as soon as the first figures of page 1 are on the page; page 2 then holds
  // its own figures only, and every page is made of groups that each hold a figure or more.
  const count = 10020; // 11 pages, the last of 20 figures: one group
  const file = writeFile("left.eqf", program.manyPresets(count, "Left"));
  const page = await openPage();
  await page.evaluate(() => {
    new MutationObserver((changes, observer) => {
      const next = [...document.querySelectorAll("#figure-pages button")].find(
        (button) => button.textContent === "Next",
      );
      if (next === undefined || document.querySelectorAll("figure.preset").length === 0) return;
      observer.disconnect();
      window.figuresAtNext = document.querySelectorAll("figure.preset").length;
      next.click();
    }).observe(document.querySelector("#figures"), { childList: true });
  });
  await convert(page, file, null, DEADLINE.page);
  const atNext = await page.evaluate(() => window.figuresAtNext);
  assert.ok(atNext > 0 && atNext < 1000, `Next was pressed with ${atNext} figures of page 1 shown`);
  const groups = () => {
    const all = [...document.querySelectorAll("#figures .group")];
    return { count: all.length, empty: all.filter((group) => group.children.length === 0).length };
  };
  const onPage = (first, shown) =>
    Buffer.from(
      Array.from({ length: shown }, (_, k) => `${first + k + 1}. Left ${first + k}`).join("\n"),
    );
  await steps.waitFor(
    page,
    "page 2 of the figures, whole",
    () =>
      document.querySelector("figcaption")?.textContent.startsWith("1001. ") &&
      !document.querySelector("#figures").hasAttribute("aria-busy"),
    null,
    DEADLINE.small,
  );
  await steps.expectSameBytes(page, "the captions of page 2", onPage(1000, 1000), t.captions);
  assert.deepEqual(await page.evaluate(groups), { count: 50, empty: 0 });
  await page.evaluate(() => {
    const field = document.querySelector("#figure-pages input");
    field.value = 11;
    field.dispatchEvent(new Event("change"));
  });
  await steps.waitFor(
    page,
    "the last page of the figures",
    () =>
      document.querySelector("figcaption")?.textContent.startsWith("10001. ") &&
      !document.querySelector("#figures").hasAttribute("aria-busy"),
    null,
    DEADLINE.small,
  );
  await steps.expectSameBytes(page, "the captions of the last page", onPage(10000, 20), t.captions);
  assert.deepEqual(await page.evaluate(groups), { count: 1, empty: 0 });
  await closePage(page);
});
