// SPDX-License-Identifier: MIT
// The WebAssembly program of the web build, under Node, for the tables of the worker's modules
// that run it (engine.js and those that call it): the folder the build put it in is
// TRELVOX_WEB_PROGRAM (tests/web.cmake sets it), or build-web/program; and the same build's
// command-line program, TRELVOX_COMMAND_LINE or build-web/trelvox.js, whose output the tables
// compare the worker's with. Where they were not built, those tables are skipped and say why; in
// CI they fail instead, as nothing may be left untried there.
//
// The loader is built for a worker: it finds itself by `self.location`, knows a worker by
// `importScripts`, and its file system of the user's files makes a FileReaderSync, which are
// given it here (the worker reads a library through its source, never that reader). Its WebAssembly is compiled here once and handed to
// every instance, as the page hands it to its worker.
import fs from "node:fs";
import { register } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const folder = process.env.TRELVOX_WEB_PROGRAM ?? path.join(root, "build-web", "program");
const loader = path.join(folder, "trelvox.js");
const wasm = path.join(folder, "trelvox.wasm");
export const commandLine =
  process.env.TRELVOX_COMMAND_LINE ?? path.join(root, "build-web", "trelvox.js");

// Why the program cannot be run here, or null.
export const missing = [loader, wasm, commandLine].every((file) => fs.existsSync(file))
  ? null
  : `the web build's programs are not in ${folder} and ${commandLine} ` +
    "(cmake --build --preset web makes them)";

if (missing !== null && process.env.CI) throw new Error(missing);

// The options of a test that needs the program: skipped, with the reason, where it is missing.
export const needsProgram = { skip: missing ?? false };

let compiled = null;

// The program's compiled module.
export function programModule() {
  compiled ??= WebAssembly.compile(fs.readFileSync(wasm));
  return compiled;
}

if (missing === null) {
  globalThis.self ??= { location: { href: pathToFileURL(loader).href } };
  globalThis.importScripts ??= () => {
    throw new Error("the program loads nothing more");
  };
  globalThis.FileReaderSync ??= function FileReaderSync() {};
  register("./program_hook.mjs", import.meta.url, {
    data: { loader: pathToFileURL(loader).href },
  });
}

// The worker's modules that run the program, imported once the hook above resolves it (null
// where the program is missing: they import it).
export const worker =
  missing === null
    ? {
        convert: (await import("../../../web/worker/runs.js")).convert,
        reconvert: (await import("../../../web/worker/runs.js")).reconvert,
        summaryOf: (await import("../../../web/worker/runs.js")).summaryOf,
        eqFile: await import("../../../web/worker/eq_file.js"),
        presetsOf: (await import("../../../web/worker/figures.js")).presetsOf,
        figuresOf: (await import("../../../web/worker/figures.js")).figuresOf,
        report: await import("../../../web/worker/report.js"),
      }
    : null;

// Library k of `made` (convertInWorker's) converted anew under `codepage`, fed `piece` bytes at
// a time (runs.reconvert).
export function reconvertInWorker(made, k, codepage, piece) {
  const job = { ...made.job, codepage };
  const bytes = made.job.libraries[k].bytes;
  return worker.reconvert(made.module, job, made.converted, k, piecesOf(bytes, piece));
}

// The figures the page is given of `made`'s presets (figures.figuresOf).
export function figuresInWorker(made) {
  return worker.figuresOf(made.module, made.presets);
}

// A File of `bytes` named `name`, as a box gives it.
export const fileOf = (name, bytes) => new File([bytes], name, { lastModified: 1000 });

// The pieces of `bytes`, `size` bytes each (all of them at once where size is 0), a read that
// fails (null) in place of the piece that would reach `failAt`; `taken` counts those taken.
async function* piecesOf(bytes, size, failAt = Infinity, taken = { count: 0 }) {
  const step = size === 0 ? Math.max(1, bytes.length) : size;
  for (let at = 0; at < bytes.length; at += step) {
    taken.count += 1;
    yield at + step > failAt ? null : new Uint8Array(bytes.subarray(at, at + step));
  }
}

// The worker's conversion of `libraries` ([[name, bytes]]) into `existing` (a File, or null), each
// library fed `piece` bytes at a time (web/worker/runs.js), as the worker makes it: the EQ file it
// makes (null where none), its report whole, the messages, the presets noted, and the
// conversion the report is made of ({ runs, presets, renamed }, report.js) with the program's
// module. `files` are the libraries' Files, where not made of their bytes; the read of library
// k fails at byte failAt[k]; taken[k] counts the pieces the run of library k took.
export async function convertInWorker(
  libraries,
  existing,
  piece,
  { files = null, failAt = [], taken = [], codepage = "windows-1252" } = {},
) {
  const { convert, eqFile, presetsOf, report } = worker;
  const module = await programModule();
  const job = {
    libraries: libraries.map(([name, bytes], k) => ({
      path: name,
      bytes,
      file: files?.[k] ?? fileOf(name, bytes),
      size: bytes.length,
    })),
    existing: existing && { name: existing.name, file: existing, size: existing.size },
    eqName: existing?.name ?? "out.eq",
    codepage,
  };
  const held = existing === null ? null : new Uint8Array(await existing.arrayBuffer());
  const read = async (from, to) => held.subarray(from, to);
  const edges = existing === null ? null : await eqFile.edges(held.length, read);
  const converted = await convert(module, job, edges, {
    piecesOf: (k) => ({
      pieces: piecesOf(libraries[k][1], piece, failAt[k], (taken[k] = { count: 0 })),
      ended: async (given) => given,
    }),
    onProgress: () => {},
  });
  const { runs } = converted;
  const presets = presetsOf(converted.noted);
  const conversion = { runs, presets, renamed: new Map() };
  const made = await report.whole(module, conversion);
  const { appended } = converted;
  return {
    eq:
      appended === null
        ? null
        : Buffer.concat([held ?? Buffer.alloc(0), appended.bytes.subarray(0, appended.used)]),
    report: Buffer.from(await made.arrayBuffer()),
    messages: runs.flatMap((run) => run.messages.map((bytes) => Buffer.from(bytes).toString())),
    presets,
    conversion,
    module,
    job,
    converted,
  };
}
