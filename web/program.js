// SPDX-License-Identifier: MIT
// Running TRELVOX in the page. trelvox.js is the C++ program compiled to WebAssembly; each run is
// a fresh instance of it with an in-memory file system, started as `trelvox LIBRARY EQFILE` on a
// command line would be. The figures of the charts come from the same module, as data, from the
// program's own code (web/figures.cc): the page never reads numbers out of the report.
"use strict";

const program = (() => {
  // The program's working folder, apart from Emscripten's own and from the files that take its
  // standard output and error.
  const FOLDER = "/files";

  // The layout of the figures file that trelvox_figures writes.
  const WINAMP_LABEL_SIZE = 6;
  const WINAMP_ENTRIES = 11;
  const TARGET_LABEL_SIZE = 7;
  const TARGET_ENTRIES = 17;
  const LABELS_SIZE = WINAMP_ENTRIES * WINAMP_LABEL_SIZE + TARGET_ENTRIES * TARGET_LABEL_SIZE;
  const NAME_FIELD = 256;
  const NAME_AT = 2;
  const RAW_AT = NAME_AT + NAME_FIELD;
  const DECIBELS_AT = RAW_AT + 2 * WINAMP_ENTRIES;
  const GAINS_AT = DECIBELS_AT + WINAMP_ENTRIES;
  const FIGURE_SIZE = GAINS_AT + TARGET_ENTRIES;

  // Device numbers of the collectors; Emscripten's own devices use lower ones.
  const FIRST_COLLECTOR = 64;

  function nextTurn() {
    return new Promise((resolve) => setTimeout(resolve, 0));
  }

  function joined(pieces) {
    const bytes = new Uint8Array(pieces.reduce((size, piece) => size + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }

  // A device that keeps what the program writes to it, piece by piece: a file in memory that
  // grows to megabytes would be copied again and again as it grows.
  function collector(fs, path, number) {
    const pieces = [];
    const device = fs.makedev(FIRST_COLLECTOR + number, 0);
    fs.registerDevice(device, {
      open() {},
      close() {},
      write(stream, buffer, offset, length) {
        pieces.push(buffer.slice(offset, offset + length));
        return length;
      },
    });
    fs.mkdev(path, device);
    return { path, bytes: () => joined(pieces) };
  }

  // Points one of the program's standard streams at a file, as a shell's redirection does.
  function redirect(fs, descriptor, file) {
    fs.close(fs.getStream(descriptor));
    if (fs.open(file, "w").fd !== descriptor) throw new Error(`could not redirect ${descriptor}`);
  }

  // An EQ file only ever grows, so its length almost always tells.
  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let k = 0; k < a.length; ++k) {
      if (a[k] !== b[k]) return false;
    }
    return true;
  }

  // The labels of the report's two tables, each with the frequency it names (null: the preamp).
  function bandsOf(text, count, size) {
    return Array.from({ length: count }, (_, k) => {
      const label = text.slice(k * size, (k + 1) * size).trim();
      const frequency = /^(\d+(?:\.\d+)?) (k?)Hz$/.exec(label);
      return { label, hertz: frequency ? Number(frequency[1]) * (frequency[2] ? 1000 : 1) : null };
    });
  }

  // The figures of a run as the page draws them: their count, and each one on demand.
  function figuresOf(bytes) {
    const labels = new TextDecoder("ascii").decode(bytes.subarray(0, LABELS_SIZE));
    const winampBands = bandsOf(labels, WINAMP_ENTRIES, WINAMP_LABEL_SIZE);
    const targetBands = bandsOf(labels.slice(WINAMP_ENTRIES * WINAMP_LABEL_SIZE), TARGET_ENTRIES,
                                TARGET_LABEL_SIZE);
    const view = new DataView(bytes.buffer, bytes.byteOffset + LABELS_SIZE);
    const signedBytes = (at, count) => Array.from({ length: count }, (_, k) => view.getInt8(at + k));
    return {
      count: (bytes.length - LABELS_SIZE) / FIGURE_SIZE,
      at(k) {
        const at = k * FIGURE_SIZE;
        const nameStart = bytes.byteOffset + LABELS_SIZE + at + NAME_AT;
        return {
          name: new Uint8Array(bytes.buffer, nameStart, view.getUint16(at, true)),
          winamp: { bands: winampBands, decibels: signedBytes(at + DECIBELS_AT, WINAMP_ENTRIES),
                    raw: Array.from({ length: WINAMP_ENTRIES },
                                    (_, e) => view.getUint16(at + RAW_AT + 2 * e, true)) },
          quelmar: { bands: targetBands, decibels: signedBytes(at + GAINS_AT, TARGET_ENTRIES) },
        };
      },
    };
  }

  const NO_FIGURES = { count: 0, at: null };

  // Runs the program once on a library ({ name, bytes }) and an EQ file (its bytes, or null when
  // there is none yet), in a fresh instance. Gives its exit status, what it printed on standard
  // output and error, the EQ file afterwards (null: absent), and the figures of the presets it
  // appended (none when it appended nothing). Making the instance, the run and the figures are
  // turns of their own, so that the page keeps answering.
  async function run(library, eqName, eqBytes) {
    const module = await createTrelvox();
    await nextTurn();
    const fs = module.FS;
    const [output, errors, figures] = ["/output", "/errors", "/figures"].map(
      (path, number) => collector(fs, path, number));
    redirect(fs, 1, output.path);
    redirect(fs, 2, errors.path);
    fs.mkdir(FOLDER);
    fs.chdir(FOLDER);
    fs.writeFile(library.name, library.bytes);
    if (eqBytes !== null) fs.writeFile(eqName, eqBytes);
    await nextTurn();
    const status = module.callMain([library.name, eqName]);
    await nextTurn();
    const eq = fs.analyzePath(eqName).exists ? fs.readFile(eqName) : null;
    const printed = { status, output: output.bytes(), errors: errors.bytes(), eq };
    await nextTurn();
    // Sections were appended when the EQ file was made or grew; the figures are of exactly the
    // presets that reached it, read by the run's own step.
    const appended = eq !== null && (eqBytes === null || !sameBytes(eq, eqBytes));
    const count = appended ? module.ccall("trelvox_figures", "number", ["string", "string"],
                                          [library.name, figures.path]) : -1;
    return { ...printed, figures: count > 0 ? figuresOf(figures.bytes()) : NO_FIGURES };
  }

  // The EQ file is named after the user's own, or else after the first library, with ".eq".
  function eqFileName(firstLibrary, existing) {
    if (existing) return existing.name;
    const dot = firstLibrary.lastIndexOf(".");
    const name = (dot > 0 ? firstLibrary.slice(0, dot) : firstLibrary) + ".eq";
    return name === firstLibrary ? name + ".eq" : name;
  }

  return { run, eqFileName, sameBytes };
})();
