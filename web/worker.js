// SPDX-License-Identifier: MIT
// The worker's side of the browser edition: it alone owns the program (trelvox.js, the C++
// program compiled to WebAssembly) and its files. bridge.js starts it from a Blob that holds the
// program and this function, so that it runs from file:// and from one inlined page alike.
//
// A job names libraries and an EQ file. Each library is converted by a fresh instance of the
// program, started as `trelvox LIBRARY EQFILE` on a command line would be, in the order given,
// all into one EQ file. Libraries are read where they are (WORKERFS mounts the chosen File or Blob
// and reads slices of it on demand), each in a folder of its own, so no name can replace
// another; the EQ file, which the runs append to, lives in the worker's memory. What the runs
// print, the EQ file and the figures of the charts leave as Blobs, collected in pieces, which
// the browser may keep on disk; a helper worker of its own (trelvoxBuilder, below) makes them.
// The figures and the messages come as data from the program's own code, never from its
// printed text.
"use strict";

function trelvoxWorker() {
  "use strict";

  // Each library is read ahead in slices this large: every read of the program is otherwise one
  // FileReaderSync call, and larger slices come faster.
  const READ_AHEAD = 32 << 20;
  // What the program writes is gathered in chunks of this size, each then a part of a Blob: a
  // Blob is made faster from fewer, larger parts.
  const CHUNK_SIZE = 16 << 20;
  // A section takes less than twice the bytes of its preset's record, and the storage of the EQ
  // file is made that large at once, up to this size; beyond, it doubles as it fills.
  const SECTION_PER_RECORD = 2;
  const MOST_EXPECTED = 512 << 20;
  const EIO = 29;  // Emscripten's number for an I/O error
  // A helper worker that has not answered within this time will not.
  const BUILDER_WAIT_MILLISECONDS = 5000;
  // Device numbers of the collectors; Emscripten's own devices use lower ones.
  const FIRST_COLLECTOR = 64;

  // The program's WebAssembly, compiled once for all its runs. It is taken from the program's own
  // script: the loader would otherwise fetch its own data: URL, a request the page forbids.
  const wasm = (() => {
    const base64 = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/
      .exec(createTrelvox.toString())[1];
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let k = 0; k < text.length; ++k) bytes[k] = text.charCodeAt(k);
    return new WebAssembly.Module(bytes);
  })();

  // A fresh instance of the program. An instance that cannot be made (the browser may refuse
  // the memory of one more) fails the job, rather than leave it waiting for ever.
  function instance() {
    return new Promise((resolve, reject) => {
      createTrelvox({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm), reject);
          return {};
        },
      }).then(resolve, reject);
    });
  }

  // The helper that makes the Blobs (trelvoxBuilder), reached through a port that the page hands
  // over with the job's worker: the page makes both, since a worker that makes a worker of its
  // own may wait for it for ever in Firefox, and gets none in WebKit from disk. A helper that has
  // not answered in time will not: the Blobs are then made here.
  let builder = null;
  let builderAnswered;
  const builderReady = new Promise((resolve) => {
    builderAnswered = resolve;
    setTimeout(resolve, BUILDER_WAIT_MILLISECONDS, false);
  }).then((ready) => {
    if (!ready) {
      builder?.close();
      builder = null;
      return false;
    }
    builder.onmessage = ({ data: { id, error } }) => {
      const { resolve, reject } = blobsToCome.get(id);
      blobsToCome.delete(id);
      if (error === undefined) {
        resolve({ blob: id });  // the helper handed it to the page
      } else {
        reject(new Error(`could not keep the result: ${error}`));
      }
    };
    return true;
  });

  function useBuilder(port) {
    builder = port;
    port.onmessage = () => builderAnswered(true);
    port.postMessage({ id: 0, last: true });  // the helper answers once it runs
  }

  const blobsToCome = new Map();
  let blobsMade = 0;

  // Makes a Blob of `pieces` (Uint8Arrays, each the last use of its buffer) through the helper,
  // which hands it to the page: gives { blob: its number }, or the Blob itself when made here.
  async function blobOf(pieces, type = "") {
    if (!await builderReady) return new Blob(pieces, { type });
    const id = ++blobsMade;
    const made = new Promise((resolve, reject) => blobsToCome.set(id, { resolve, reject }));
    pieces.forEach((bytes, k) => {
      builder.postMessage({ id, chunk: bytes.buffer, offset: bytes.byteOffset, size: bytes.length,
                            type, last: k === pieces.length - 1 }, [bytes.buffer]);
    });
    if (pieces.length === 0) builder.postMessage({ id, type, last: true });
    return made;
  }

  // What the program writes to one device, made into a Blob: the pieces are copied into chunks
  // of CHUNK_SIZE, which are handed to the builder when the Blob is asked for. A Blob made
  // meanwhile would slow the conversion: on a machine of few cores, the builder, the browser and
  // the conversion would share them.
  function collector() {
    const chunks = [];
    let chunk = null;  // made when the first bytes come: most streams get few or none
    let used = 0;
    let size = 0;
    return {
      add(bytes) {
        size += bytes.length;
        for (let taken = 0; taken < bytes.length;) {
          chunk ??= new Uint8Array(CHUNK_SIZE);
          const count = Math.min(bytes.length - taken, chunk.length - used);
          chunk.set(bytes.subarray(taken, taken + count), used);
          used += count;
          taken += count;
          if (used === chunk.length) {
            chunks.push(chunk);
            chunk = null;
            used = 0;
          }
        }
      },
      get size() { return size; },
      // The Blob of everything added, once the builder has made it.
      blob() {
        if (chunk !== null) chunks.push(chunk.subarray(0, used));
        chunk = null;
        return blobOf(chunks.splice(0));
      },
    };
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

  // The program's memory as bytes. Emscripten hands the file systems its signed view, and a copy
  // between views of different types goes element by element, many times slower than a copy
  // between two of the same type.
  function bytesOf(buffer, offset, length) {
    return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
  }

  // The EQ file in memory takes the program's appends as bytes, and its storage, when full,
  // grows at once to what the job may need, or doubles: Emscripten's grows by an eighth, copying
  // the whole file each time. Storage that is never written takes no memory.
  function quickAppends(fs, expected) {
    const memfs = fs.filesystems.MEMFS;
    const file = memfs.ops_table.file.stream;
    const write = file.write;
    file.write = (stream, buffer, offset, length, position, canOwn) => {
      const capacity = stream.node.contents ? stream.node.contents.length : 0;
      if (position + length > capacity) {
        memfs.expandFileStorage(stream.node, Math.max(position + length, 2 * capacity, expected));
      }
      const program = buffer instanceof Int8Array;  // the program's own memory
      return write(stream, program ? bytesOf(buffer, offset, length) : buffer, program ? 0 : offset,
                   length, position, canOwn && !program);
    };
  }

  // Makes `path` a device that hands what the program writes to it to `gathered`.
  function device(fs, path, number, gathered) {
    const id = fs.makedev(FIRST_COLLECTOR + number, 0);
    fs.registerDevice(id, {
      open() {},
      close() {},
      write(stream, buffer, offset, length) {
        gathered.add(bytesOf(buffer, offset, length));
        return length;
      },
    });
    fs.mkdev(path, id);
  }

  // Points one of the program's standard streams at a device, as a shell's redirection does.
  function redirect(fs, descriptor, path) {
    fs.close(fs.getStream(descriptor));
    if (fs.open(path, "w").fd !== descriptor) throw new Error(`could not redirect ${descriptor}`);
  }

  // The bytes of a Blob or of a slice of a chosen file; null when they cannot all be read.
  function readWhole(reader, blob) {
    try {
      const bytes = new Uint8Array(reader.readAsArrayBuffer(blob));
      return bytes.length === blob.size ? bytes : null;
    } catch {
      return null;
    }
  }

  // Library reads go through a cache of large slices, and a slice that cannot be read (a file
  // removed or changed since it was chosen) is an I/O error for the program, as a disk's would
  // be, rather than an exception that ends the run midway. A chosen file keeps the size it had
  // when chosen, so a slice that comes back shorter is one that could not be read: WebKit reads
  // a removed file as empty.
  function readAhead(fs) {
    const reader = new FileReaderSync();
    fs.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
      const node = stream.node;
      if (position >= node.size) return 0;
      let cached = node.readAhead;
      if (!cached || position < cached.start || position >= cached.start + cached.bytes.length) {
        const end = Math.min(node.size, position + Math.max(length, READ_AHEAD));
        const bytes = readWhole(reader, node.contents.slice(position, end));
        if (bytes === null) throw new fs.ErrnoError(EIO);
        cached = { start: position, bytes };
        node.readAhead = cached;
      }
      const from = position - cached.start;
      const count = Math.min(length, cached.bytes.length - from);
      bytesOf(buffer, offset, count).set(cached.bytes.subarray(from, from + count));
      return count;
    };
  }

  // The names a run gives the two files: their own, unless they are the same, when each is
  // named by the folder it is in.
  function argumentsOf(libraryName, eqName) {
    return libraryName === eqName ? [`library/${libraryName}`, `EQ file/${eqName}`]
                                  : [libraryName, eqName];
  }

  // A fresh instance of the program with the library `library` ({ name, data }) in a folder of
  // its own and the given collectors for its standard output and its figures. Gives the
  // instance and the messages it notes.
  async function prepared(library, output, figures, expected = 0) {
    const module = await instance();
    const fs = module.FS;
    const messages = [];
    module.noteMessage = (stream, pieces) => messages.push(joined(pieces));
    readAhead(fs);
    quickAppends(fs, expected);
    device(fs, "/output", 0, output);
    device(fs, "/errors", 1, collector());  // every message is noted as data
    device(fs, "/figures", 2, figures);
    redirect(fs, 1, "/output");
    redirect(fs, 2, "/errors");
    fs.mkdir("/library");
    if (library.data instanceof Uint8Array) {  // bytes the page read in this worker's place
      fs.writeFile(`/library/${library.name}`, library.data);
    } else {
      fs.mount(fs.filesystems.WORKERFS, { blobs: [{ name: library.name, data: library.data }] },
               "/library");
      fs.lookupPath(`/library/${library.name}`).node.size = library.size;  // as when chosen
    }
    fs.mkdir("/run");
    for (const folder of ["library", "EQ file"]) fs.mkdir(`/run/${folder}`);
    fs.chdir("/run");
    return { module, fs, messages };
  }

  // One run of the program: the library `k` of the job into the EQ file `eq` ({ bytes, used },
  // its storage and how much of it the file holds, or null while there is none), which passes
  // from one instance to the next. The working folder holds the two files under the names the
  // run is given: the library through a link to where it is mounted, the EQ file itself. Gives
  // the EQ file afterwards and what the run noted and appended.
  async function run(job, k, eq, report) {
    const library = job.libraries[k];
    const { module, fs, messages } = await prepared(library, report, collector(), job.expected);
    const [libraryArgument, eqArgument] = argumentsOf(library.name, job.eqName);
    fs.symlink(`/library/${library.name}`, libraryArgument);
    if (eq !== null) {
      fs.writeFile(eqArgument, new Uint8Array(0));
      const node = fs.lookupPath(eqArgument).node;
      node.contents = eq.bytes;  // the file takes this storage over
      node.usedBytes = eq.used;
    }
    module.callMain([libraryArgument, eqArgument]);
    const node = fs.analyzePath(eqArgument).exists ? fs.lookupPath(eqArgument).node : null;
    const after = node === null ? null  // an empty file may have no storage yet
                                : { bytes: node.contents ?? new Uint8Array(0), used: node.usedBytes };
    // Sections were appended when the EQ file was made or grew (it never shrinks).
    const appended = after !== null && (eq === null || after.used !== eq.used);
    return { eq: after, run: { messages, appended, libraryArgument } };
  }

  // The names of the sections of the chosen EQ file, read by the program's own code in a fresh
  // instance, as records of a length and bytes (web/sections.cc).
  async function sectionNames(eq) {
    const names = collector();
    const module = await instance();
    const fs = module.FS;
    device(fs, "/names", 0, names);
    fs.writeFile("/existing.eq", eq.bytes.subarray(0, eq.used));
    module.ccall("trelvox_section_names", "number", ["string", "string"], ["/existing.eq", "/names"]);
    return names.blob();
  }

  // The figures of the presets a run appended, read from its library by the run's own steps, in
  // a fresh instance; their count.
  async function figuresOf(library, libraryArgument, figures) {
    const { module, fs } = await prepared(library, collector(), figures);
    fs.symlink(`/library/${library.name}`, libraryArgument);
    return Math.max(0, module.ccall("trelvox_figures", "number", ["string", "string"],
                                    [libraryArgument, "/figures"]));
  }

  function dataSize(data) {
    return data instanceof Uint8Array ? data.length : data.size;
  }

  // Reads all of a chosen file; null when it cannot be read.
  function wholeFile(data) {
    if (data instanceof Uint8Array) return data;  // bytes the page read in this worker's place
    return readWhole(new FileReaderSync(), data);
  }

  // Whether this worker can read a chosen file. WebKit lets no worker of a page opened from
  // disk read the user's files, though the page itself can.
  function readable(data) {
    try {
      new FileReaderSync().readAsArrayBuffer(data.slice(0, 1));
      return true;
    } catch {
      return false;
    }
  }

  // The files of the job that this worker cannot read, for the page to read in their place.
  function unreadable(job) {
    return { libraries: job.libraries.flatMap((library, k) => (readable(library.data) ? [] : [k])),
             existing: job.existing !== null && !readable(job.existing.data) };
  }

  // Converts every library of the job, then hands over the messages and the EQ file ("ready"),
  // the figures of the presets the runs appended ("figures", when the job asks for them) and
  // what they printed ("report"): a large library's figures take a second reading of it, which
  // the download need not wait for. The names of the sections the EQ file held come first, when
  // the job asks for them ("names").
  async function convert(job) {
    let eq = null;
    if (job.existing !== null) {
      const bytes = wholeFile(job.existing.data);
      if (bytes === null) {
        postMessage({ kind: "unreadable", name: job.existing.name });
        postMessage({ kind: "done" });
        return;
      }
      eq = { bytes, used: bytes.length };
    }
    job.expected = Math.min(MOST_EXPECTED, (eq === null ? 0 : eq.used) + SECTION_PER_RECORD *
                            job.libraries.reduce((size, library) => size + dataSize(library.data), 0));
    if (job.sections && eq !== null) postMessage({ kind: "names", names: await sectionNames(eq) });
    const report = collector();
    const runs = [];
    for (let k = 0; k < job.libraries.length; ++k) {
      postMessage({ kind: "progress", library: k });
      const done = await run(job, k, eq, report);
      eq = done.eq;
      runs.push(done.run);
    }
    // The download first, then the figures, then the report: the builder makes each Blob in
    // turn, and the report, the largest, is wanted last.
    postMessage({ kind: "ready", runs: runs.map(({ messages }) => ({ messages })),
                  eq: eq === null ? null : await blobOf([eq.bytes.subarray(0, eq.used)], "text/plain") });
    eq = null;
    const figures = collector();
    const counts = [];
    for (const [k, done] of (job.figures ? runs : []).entries()) {
      const at = figures.size;
      const count = done.appended ? await figuresOf(job.libraries[k], done.libraryArgument, figures) : 0;
      counts.push({ figures: count, figuresAt: at });
    }
    const figuresMade = figures.blob();
    const reportMade = report.blob();
    postMessage({ kind: "figures", figures: await figuresMade, runs: counts });
    postMessage({ kind: "report", report: { blob: await reportMade, size: report.size } });
    postMessage({ kind: "done" });
  }

  // A job comes first; where this worker cannot read some of its files, it asks the page for
  // stand-ins and converts once they come. Whatever goes wrong is said on the page, never left
  // as a conversion that does not end.
  let job = null;
  onmessage = ({ data: message }) => {
    if (message.kind === "builder") {
      useBuilder(message.port);
      return;
    }
    if (message.kind === "job") {
      job = message.job;
      const cannot = unreadable(job);
      if (cannot.libraries.length > 0 || cannot.existing) {
        postMessage({ kind: "stand-ins", ...cannot });
        return;
      }
    } else {  // the stand-ins: the bytes the page read, or null where it could not read either
      for (const [k, data] of Object.entries(message.libraries)) {
        if (data !== null) job.libraries[k].data = data;
      }
      if (message.existing !== undefined && message.existing !== null) {
        job.existing.data = message.existing;
      }
    }
    convert(job).catch((error) => postMessage({ kind: "failed",
                                                error: error?.message ?? String(error) }));
  };
}

// The helper worker of trelvoxWorker. Making a Blob of bytes costs about as much as converting
// them, so this worker makes the Blobs, meanwhile, from the chunks handed over to it (handed
// over, not copied) through the port it is given first. Each Blob goes to the page, which made
// this worker, and the port says it went.
function trelvoxBuilder() {
  "use strict";

  // A Blob is built by the browser after it is made; handed over before that, it holds up the
  // page where it arrives. Reading a byte of it waits until it is built. WebKit lets no worker of
  // a page opened from disk read a Blob: there it goes over as it is.
  async function built(blob) {
    try {
      await blob.slice(0, 1).arrayBuffer();
    } catch {
      // handed over unbuilt
    }
    return blob;
  }

  onmessage = ({ data: { port } }) => {
    const partsOf = new Map();  // the parts of each Blob in the making, by its number
    let done = Promise.resolve();  // one Blob at a time, in the order asked for
    port.onmessage = ({ data: { id, chunk, offset = 0, size, type, last } }) => {
      done = done.then(async () => {
        if (!partsOf.has(id)) partsOf.set(id, []);
        if (chunk) partsOf.get(id).push(new Blob([new Uint8Array(chunk, offset, size)]));
        if (!last) return;
        const parts = partsOf.get(id);
        partsOf.delete(id);
        try {
          postMessage({ id, blob: await built(new Blob(parts, { type })) });  // to the page
          port.postMessage({ id });  // and the worker learns it is there
        } catch (error) {  // said, and the next Blob made as if this one had not failed
          port.postMessage({ id, error: error?.message ?? String(error) });
        }
      });
    };
  };
}
