// SPDX-License-Identifier: MIT
// What the page must give, from the command-line program itself (the same WebAssembly build,
// under Node): libraries made by the tests, the program's runs on them, and the presets, sections
// and messages read out of what it printed and wrote, at the places where they must be.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const SIGNATURE = Buffer.from("Winamp EQ library file v1.1");
const HEADER_SIZE = 31;
const NAME_FIELD = 257;
const LEVEL_FIELD = 11;
const RECORD = NAME_FIELD + LEVEL_FIELD;

// A library of presets given as [name bytes, 11 level bytes], and any bytes after them.
function library(presets, tail = Buffer.alloc(0)) {
  const records = presets.map(([name, levels]) => {
    const field = Buffer.alloc(NAME_FIELD);
    Buffer.from(name).copy(field);
    return Buffer.concat([field, Buffer.from(levels)]);
  });
  return Buffer.concat([SIGNATURE, Buffer.alloc(4), ...records, tail]);
}

// Levels that vary with `seed`.
function levels(seed) {
  return Array.from({ length: 11 }, (_, entry) => (seed * 7 + entry * 5) % 64);
}

// A library of `count` presets named `prefix` and their number, quickly.
function manyPresets(count, prefix) {
  const bytes = Buffer.alloc(HEADER_SIZE + count * RECORD);
  SIGNATURE.copy(bytes);
  for (let k = 0; k < count; ++k) {
    const at = HEADER_SIZE + k * RECORD;
    bytes.write(`${prefix} ${k}`, at, "latin1");
    for (let entry = 0; entry < LEVEL_FIELD; ++entry) {
      bytes[at + NAME_FIELD + entry] = (k * 7 + entry * 5) % 64;
    }
  }
  return bytes;
}

// The presets of a library file, in order: each name's bytes and whether its levels are whole.
function recordsOf(bytes) {
  if (bytes.length < SIGNATURE.length || !bytes.subarray(0, SIGNATURE.length).equals(SIGNATURE)) {
    return [];
  }
  const records = [];
  for (let at = HEADER_SIZE; at + NAME_FIELD <= bytes.length; at += RECORD) {
    const field = bytes.subarray(at, at + NAME_FIELD - 1);
    const end = field.indexOf(0);
    records.push({
      name: field.subarray(0, end < 0 ? field.length : end),
      whole: at + RECORD <= bytes.length,
    });
  }
  return records;
}

const BANNER_END = Buffer.from(
  "Converts Winamp2 EQF/Q1 equalizer files to Quelmar player's EQ " + "file.\n\n",
);
const ERROR_START = Buffer.from("ERROR: ");
const HEADING_START = Buffer.from('\nImporting preset "');
const HEADING_END = Buffer.from('" ...\n\n');
const TABLE_LINES = 1 + 11 + 2 + 17; // title, 11 levels, empty line and title, 17 gains

// The program, run in `folder` on each of `libraries` ([{ path, bytes }]: the path it is given)
// in turn, into the EQ file `eqPath`, which holds `existing` first (a Buffer, or null). Gives
// what it printed, and the EQ file, with each run's paths and library.
function run(program, folder, libraries, eqPath, existing = null) {
  fs.mkdirSync(path.dirname(path.join(folder, eqPath)), { recursive: true });
  if (existing !== null) fs.writeFileSync(path.join(folder, eqPath), existing);
  const runs = libraries.map(({ path: libraryPath, bytes }) => {
    fs.mkdirSync(path.dirname(path.join(folder, libraryPath)), { recursive: true });
    fs.writeFileSync(path.join(folder, libraryPath), bytes);
    let printed;
    try {
      printed = execFileSync("node", [program, libraryPath, eqPath], {
        cwd: folder,
        maxBuffer: 1 << 30,
      });
    } catch (failed) {
      printed = failed.stdout; // exit status 1 after an error message
    }
    return { printed, bytes, paths: [libraryPath, eqPath] };
  });
  const eqFile = path.join(folder, eqPath);
  const eq = fs.existsSync(eqFile) ? fs.readFileSync(eqFile) : null;
  const result = { output: Buffer.concat(runs.map((ran) => ran.printed)), runs, eq, existing };
  // The page offers the EQ file only when the program converted a preset into it: an EQ file it
  // made empty, or left as it was, saved in place of the player's would add nothing, or lose
  // what it held.
  result.offered = eq !== null && sectionsOf(result).length > 0;
  return result;
}

// The names of a run's presets, as the program gives them: the only preset of a library,
// named Entry1, takes the file's name without its extension (Winamp2 saves a preset alone so).
function namesOf(ran) {
  const records = recordsOf(ran.bytes);
  // A program of another system may write the name in another character set: it says which.
  const stem = ran.loneName ?? Buffer.from(path.basename(ran.paths[0]).replace(/\.[^.]*$/, ""));
  if (records.length === 1 && records[0].name.equals(Buffer.from("Entry1")) && stem.length > 0) {
    records[0].name = stem;
  }
  return records;
}

// The presets of a run as its report shows them, read at the places where the report must hold
// them: the test knows every name, so no name can mislead it. Gives them, each with the lines
// of its tables when whole, and where the report of the last one ends.
function headingsOf(ran) {
  const names = [];
  let at = ran.printed.indexOf(BANNER_END) + BANNER_END.length;
  for (const record of namesOf(ran)) {
    if (ran.printed.subarray(at, at + ERROR_START.length).equals(ERROR_START)) break; // refused
    const heading = Buffer.concat([HEADING_START, record.name, HEADING_END]);
    assert.ok(
      ran.printed.subarray(at, at + heading.length).equals(heading),
      `the report has no heading for ${record.name} at byte ${at}`,
    );
    at += heading.length;
    names.push({ name: record.name, whole: record.whole });
    if (!record.whole) continue;
    const TABLES_MOST = 2048; // 31 lines of 25 bytes at most
    const lines = ran.printed
      .subarray(at, at + TABLES_MOST)
      .toString("latin1")
      .split("\n", TABLE_LINES);
    at += lines.join("\n").length + 1;
    names.at(-1).tables = lines;
  }
  return { names, end: at };
}

// The presets of a result with their figures, as the report shows them: { name, winamp: [label,
// dB, raw] x 11, quelmar: [label, dB] x 17 } for each preset that got a section.
function presetsOf(result) {
  return result.runs.flatMap((ran) =>
    headingsOf(ran)
      .names.filter((preset) => preset.whole)
      .map(({ name, tables }) => ({
        name,
        winamp: tables.slice(1, 12).map((line) => {
          const [, label, decibels, raw] = /^ {3}(.+): (-?\d+) dB \((\d+)\)$/.exec(line);
          return [label.trim(), Number(decibels), Number(raw)];
        }),
        quelmar: tables.slice(14).map((line) => {
          const [, label, decibels] = /^ {3}(.+): (-?\d+) dB$/.exec(line);
          return [label.trim(), Number(decibels)];
        }),
      })),
  );
}

// Every message the program can give, with the place of the path.
const MESSAGES = [
  'could not open file "%s"',
  '"%s" is not a valid Winamp2 equalizer file',
  'could not read "%s"',
  'could not open/create "%s"',
  '"%s" is both the input and the output file',
  '"%s" is a Winamp2 equalizer file, not an EQ file',
  'could not read frequency bands. the file "%s" seems to be an invalid Winamp2 equalizer file',
  'could not write "%s"',
  'could not write "%s", and a section cut short remains in it',
].map((text) => `ERROR: ${text}\n`);

// The messages of a result: what follows the report of each run's last preset, read as the
// program's own messages with the run's two paths, whatever those hold.
function messagesOf(result) {
  return result.runs.flatMap((ran) => {
    let rest = ran.printed.subarray(headingsOf(ran).end).toString("latin1");
    const messages = [];
    while (rest.length > 0) {
      const message = MESSAGES.flatMap((text) =>
        ran.paths.map((file) => text.replace("%s", file)),
      ).find((text) => rest.startsWith(text));
      assert.ok(message, `no message of the program at ${JSON.stringify(rest.slice(0, 80))}`);
      messages.push(Buffer.from(message.slice(0, -1), "latin1"));
      rest = rest.slice(message.length);
    }
    return messages;
  });
}

const SECTION_END = Buffer.from("Default=1\r\n\r\n");

// The sections a result appended to its EQ file, each whole: a section ends with its default
// line and the empty line, which no name can hold (a name's line breaks become blanks).
function sectionsOf(result) {
  const start = result.existing === null ? 0 : result.existing.length;
  const sections = [];
  for (let at = start; at < result.eq.length;) {
    const end = result.eq.indexOf(SECTION_END, at) + SECTION_END.length;
    sections.push(result.eq.subarray(at, end));
    at = end;
  }
  return sections;
}

// The EQ file of a result with only the sections `chosen` (numbers from 1): what the page must
// offer for that choice, or null when nothing is chosen.
function chosenEqFile(result, chosen) {
  const sections = sectionsOf(result);
  if (sections.length > 0 && chosen.length === 0) return null;
  return Buffer.concat([
    result.eq.subarray(0, result.existing === null ? 0 : result.existing.length),
    ...chosen.map((number) => sections[number - 1]),
  ]);
}

module.exports = {
  HEADER_SIZE,
  RECORD,
  chosenEqFile,
  levels,
  library,
  manyPresets,
  messagesOf,
  presetsOf,
  recordsOf,
  run,
  sectionsOf,
};
