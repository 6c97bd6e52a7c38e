// SPDX-License-Identifier: MIT
// Everything that reaches into the runtime Emscripten builds around the program (Debian 12's
// Emscripten, 3.1.6): the module factory, its entry points, its memory, the file system, its
// devices and its errors. An upgrade of Emscripten is a review of this file alone.
//
// The program sees what a command line would give it: a working folder holding the library and
// the EQ file under the names it is given, its standard output and error, and a file system on
// which the library reads like a disk file and the EQ file has the size of the user's file and
// grows as a disk file does, though only its first bytes, its last byte and what the runs
// appended are held.

import createTrelvox from "trelvox-program";

// Device numbers of the devices made here; Emscripten's own use lower ones.
const FIRST_DEVICE = 64;
// The working folder: empty but for what a run puts there, so any name fits.
const WORK = "/work";
const MOUNTS = "/mnt";

// A fresh instance of the program from its compiled module, with `hooks` set on it (those of
// system/runner_page.cc). An instance that cannot be made (the browser may refuse the memory of
// one more) rejects, rather than leave the caller waiting.
export function start(module, hooks) {
  return new Promise((resolve, reject) => {
    createTrelvox({
      ...hooks,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((made) => receive(made, module), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

// Calls the program's entry point `name` (web/program/), its arguments and its result numbers or
// strings as `types` and `result` say (Emscripten's ccall).
export function call(program, name, result, types, args) {
  return program.ccall(name, result, types, args);
}

// Puts `bytes` in the program's input (web/program/page_input.h); gives their count.
export function putInput(program, bytes) {
  const at = call(program, "trelvox_input", "number", [], []);
  const room = call(program, "trelvox_input_size", "number", [], []);
  if (bytes.length > room) throw new Error(`an input of ${bytes.length} bytes, room for ${room}`);
  program.HEAPU8.set(bytes, at);
  return bytes.length;
}

// The program's memory as bytes. Emscripten hands the file systems its signed view, and a copy
// between views of different types goes element by element, many times slower.
function bytesOf(buffer, offset, length) {
  return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}

// Makes `path` a device that hands what is written to it to `take(bytes)`; the bytes are the
// program's memory, to be copied before the program goes on.
export function device(program, path, number, take) {
  const fs = program.FS;
  const id = fs.makedev(FIRST_DEVICE + number, 0);
  fs.registerDevice(id, {
    open() {},
    close() {},
    write(stream, buffer, offset, length) {
      take(bytesOf(buffer, offset, length));
      return length;
    },
  });
  fs.mkdev(path, id);
}

// Points one of the program's standard streams at `path`, as a shell's redirection does.
function redirect(program, descriptor, path) {
  const fs = program.FS;
  fs.close(fs.getStream(descriptor));
  if (fs.open(path, "w").fd !== descriptor) throw new Error(`could not redirect ${descriptor}`);
}

// Makes the folders of `path` (relative to the working folder).
function makeFolders(fs, path) {
  const folders = path.split("/").slice(0, -1);
  for (let k = 1; k <= folders.length; ++k) {
    const folder = `${WORK}/${folders.slice(0, k).join("/")}`;
    if (!fs.analyzePath(folder).exists) fs.mkdir(folder);
  }
}

// Reads of a library go to its source ({ size, read(position, length) }, see pieces.fed), which
// gives null for bytes that cannot be read: a disk's I/O error to the program, never an
// exception that ends the run midway. The library keeps the size its source gives.
function readThroughSources(program) {
  const { FS: fs, ERRNO_CODES: codes } = program;
  fs.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const { source } = stream.node;
    if (position >= source.size) return 0;
    const bytes = source.read(position, Math.min(length, source.size - position));
    if (bytes === null) throw new fs.ErrnoError(codes.EIO);
    bytesOf(buffer, offset, bytes.length).set(bytes);
    return bytes.length;
  };
}

// Puts the library `source` in the working folder as `path`: a regular file, read in place.
export function placeLibrary(program, path, source) {
  const fs = program.FS;
  readThroughSources(program);
  fs.mkdir(MOUNTS);
  fs.mount(fs.filesystems.WORKERFS, { blobs: [{ name: "library", data: new Blob([]) }] }, MOUNTS);
  const node = fs.lookupPath(`${MOUNTS}/library`).node;
  node.source = source;
  node.size = source.size;
  makeFolders(fs, path);
  fs.symlink(`${MOUNTS}/library`, `${WORK}/${path}`);
}

// The EQ file as the program sees it: `existing` ({ start, size, last }: the first bytes and the
// last byte of what the user's file held, null when there was none), then what the runs have
// appended. Only those bytes are ever read by the program (the signature check, and whether the
// last line is ended); its appends go to `append(bytes, at)`, `at` counted from the end of
// `existing`, and return the file's new size. Emscripten's own file would hold the whole file,
// and grow by an eighth, copying all of it each time.
function placeEqFileOf(program, path, existing, appended, append) {
  const { FS: fs, ERRNO_CODES: codes } = program;
  makeFolders(fs, path);
  fs.writeFile(`${WORK}/${path}`, new Uint8Array(0));
  const node = fs.lookupPath(`${WORK}/${path}`).node;
  const base = existing?.size ?? 0;
  node.usedBytes = base + appended.used;
  // The byte at `position`, which lies within the file; undefined where it was not kept.
  const byteAt = (position) => {
    if (position >= base) return appended.bytes[position - base];
    if (position < existing.start.length) return existing.start[position];
    return position === base - 1 ? existing.last : undefined;
  };
  node.stream_ops = {
    ...node.stream_ops,
    read(stream, buffer, offset, length, position) {
      const count = Math.max(0, Math.min(length, node.usedBytes - position));
      const bytes = bytesOf(buffer, offset, count);
      if (position >= base) {
        bytes.set(appended.bytes.subarray(position - base, position - base + count));
        return count;
      }
      for (let k = 0; k < count; ++k) {
        const byte = byteAt(position + k);
        if (byte === undefined) throw new fs.ErrnoError(codes.EIO);
        bytes[k] = byte;
      }
      return count;
    },
    write(stream, buffer, offset, length, position) {
      node.usedBytes = append(bytesOf(buffer, offset, length), position - base);
      return length;
    },
  };
}

// Puts the EQ file in the working folder as `path` for a run that appends to it: `eq` ({ existing,
// appended, opened }): existing as placeEqFileOf takes it, appended ({ bytes, used }) the storage
// of what the runs appended and how much of it they filled, and whether a run opened the file
// (where there was none, the program makes it only when it accepts a library). The storage grows
// at once to `expected` bytes, and doubles when full; storage never written takes no memory.
export function placeEqFile(program, path, eq, expected) {
  const { existing, appended } = eq;
  placeEqFileOf(program, path, existing, appended, (bytes, at) => {
    if (at + bytes.length > appended.bytes.length) {
      const room = Math.max(at + bytes.length, 2 * appended.bytes.length, expected);
      const larger = new Uint8Array(room);
      larger.set(appended.bytes.subarray(0, appended.used));
      appended.bytes = larger;
    }
    appended.bytes.set(bytes, at);
    appended.used = Math.max(appended.used, at + bytes.length);
    return (existing?.size ?? 0) + appended.used;
  });
  const node = program.FS.lookupPath(`${WORK}/${path}`).node;
  node.stream_ops = {
    ...node.stream_ops,
    open() {
      eq.opened = true;
    },
  };
}

// Puts in the working folder as `path` the EQ file as it stood before an earlier run, to run
// the program again as it ran then: `start` holds its first bytes, those the program reads, and
// `size` its size. What the run appends goes to `take(bytes)`, not into the file. Its last line
// counts as ended: the conversion already ended it, and the sections taken are the sections
// alone. (A file that was not there is as one that was empty: the program would have made it.)
export function placeEqFileAsItWas(program, path, start, size, take) {
  const newline = 10;
  const existing = { start, size, last: newline };
  let grown = size;
  placeEqFileOf(program, path, existing, { bytes: new Uint8Array(0), used: 0 }, (bytes) => {
    take(bytes);
    grown += bytes.length;
    return grown;
  });
}

// Readies a fresh instance for one run: standard output to `output(bytes)`, standard error to
// `errors(bytes)`, and the working folder the current one.
export function prepare(program, output, errors) {
  const fs = program.FS;
  device(program, "/output", 0, output);
  device(program, "/errors", 1, errors);
  redirect(program, 1, "/output");
  redirect(program, 2, "/errors");
  fs.mkdir(WORK);
  fs.chdir(WORK);
}

// The bytes of a file of the program's own.
export function readBytes(program, path) {
  return program.FS.readFile(path);
}

// The text of a file of the program's own (UTF-8).
export function readText(program, path) {
  return program.FS.readFile(path, { encoding: "utf8" });
}

export function makeFolder(program, path) {
  program.FS.mkdir(path);
}
