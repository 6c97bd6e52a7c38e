// SPDX-License-Identifier: MIT
// The worker's side of the browser edition: it alone owns the program (trelvox.js, the C++
// program compiled to WebAssembly) and its files. bridge.js starts it from a Blob that holds the
// program and this function, so that it runs from file:// and from one inlined page alike.
//
// A job names libraries and an EQ file. Each library is converted by a fresh instance of the
// program, started as `trelvox LIBRARY EQFILE` on a command line would be, in name order, all
// into one EQ file. Libraries are read where they are (WORKERFS mounts the chosen File or Blob
// and reads slices of it on demand), each in a folder of its own, so no name can replace
// another; the EQ file, which the runs append to, lives in the worker's memory. What the runs
// print, the EQ file and the figures of the charts leave as Blobs, collected in pieces, which
// the browser may keep on disk. The figures and the messages come as data from the program's
// own code, never from its printed text.
"use strict";

function trelvoxWorker() {
  "use strict";

  // Each library is read ahead in slices this large: every read of the program is otherwise one
  // FileReaderSync call.
  const READ_AHEAD = 4 << 20;
  // Pieces of output are gathered into one Blob once they hold this much.
  const PIECES_PER_BLOB = 16 << 20;
  // The report is shown in blocks of this many lines; a block's offset is noted as it is printed.
  const BLOCK_LINES = 2000;
  const LINE_END = 10;
  const EIO = 29;  // Emscripten's number for an I/O error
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

  function instance() {
    return createTrelvox({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((made) => receive(made, wasm));
        return {};
      },
    });
  }

  // What the program writes to one device, kept as a few Blobs. `onPiece` sees each piece and
  // where it lands in the whole.
  function collector(onPiece = () => {}) {
    const blobs = [];
    let pending = [];
    let pendingSize = 0;
    let size = 0;
    return {
      add(piece) {
        onPiece(piece, size);
        pending.push(piece);
        pendingSize += piece.length;
        size += piece.length;
        if (pendingSize >= PIECES_PER_BLOB) {
          blobs.push(new Blob(pending));
          pending = [];
          pendingSize = 0;
        }
      },
      get size() { return size; },
      blob: () => new Blob([...blobs, ...pending]),
    };
  }

  // The report, with the offset of every BLOCK_LINES-th line start, so that the page can show it
  // block by block.
  function reportCollector() {
    const blocks = [0];
    let lines = 0;
    const gathered = collector((piece, at) => {
      for (let k = 0; k < piece.length; ++k) {
        if (piece[k] === LINE_END && ++lines % BLOCK_LINES === 0) blocks.push(at + k + 1);
      }
    });
    return {
      gathered,
      result() {
        if (blocks.at(-1) === gathered.size && blocks.length > 1) blocks.pop();
        return { blob: gathered.blob(), blocks, size: gathered.size, lines };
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

  // Makes `path` a device that hands what the program writes to it to `gathered`.
  function device(fs, path, number, gathered) {
    const id = fs.makedev(FIRST_COLLECTOR + number, 0);
    fs.registerDevice(id, {
      open() {},
      close() {},
      write(stream, buffer, offset, length) {
        gathered.add(buffer.slice(offset, offset + length));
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

  // Library reads go through a cache of large slices, and a slice that cannot be read (a file
  // removed or changed since it was chosen) is an I/O error for the program, as a disk's would
  // be, rather than an exception that ends the run midway.
  function readAhead(fs) {
    const reader = new FileReaderSync();
    fs.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
      const node = stream.node;
      if (position >= node.size) return 0;
      let cached = node.readAhead;
      if (!cached || position < cached.start || position >= cached.start + cached.bytes.length) {
        const end = Math.min(node.size, position + Math.max(length, READ_AHEAD));
        try {
          cached = { start: position,
                     bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))) };
        } catch {
          throw new fs.ErrnoError(EIO);
        }
        node.readAhead = cached;
      }
      const from = position - cached.start;
      const count = Math.min(length, cached.bytes.length - from);
      buffer.set(cached.bytes.subarray(from, from + count), offset);
      return count;
    };
  }

  // The names a run gives the two files: their own, unless they are the same, when each is
  // named by the folder it is in.
  function argumentsOf(libraryName, eqName) {
    return libraryName === eqName ? [`library/${libraryName}`, `EQ file/${eqName}`]
                                  : [libraryName, eqName];
  }

  // One run of the program: the library `k` of the job into the EQ file, whose bytes pass from
  // one instance to the next. Gives the EQ file's bytes afterwards (null: none) and what the run
  // printed, noted and appended.
  async function run(job, k, eqBytes, report, figures) {
    const library = job.libraries[k];
    const module = await instance();
    const fs = module.FS;
    const messages = [];
    module.noteMessage = (stream, pieces) => messages.push(joined(pieces));
    readAhead(fs);
    device(fs, "/output", 0, report.gathered);
    device(fs, "/errors", 1, collector());  // every message is noted as data
    device(fs, "/figures", 2, figures);
    redirect(fs, 1, "/output");
    redirect(fs, 2, "/errors");
    fs.mkdir("/library");
    if (library.data instanceof Uint8Array) {  // bytes the page read in this worker's place
      fs.writeFile(`/library/${library.name}`, library.data, { canOwn: true });
    } else {
      fs.mount(fs.filesystems.WORKERFS, { blobs: [{ name: library.name, data: library.data }] },
               "/library");
    }
    // The working folder holds the two files under the names the run is given: the library
    // through a link to where it is mounted, the EQ file itself.
    const [libraryArgument, eqArgument] = argumentsOf(library.name, job.eqName);
    fs.mkdir("/run");
    for (const folder of ["library", "EQ file"]) fs.mkdir(`/run/${folder}`);
    fs.symlink(`/library/${library.name}`, `/run/${libraryArgument}`);
    const eqPath = `/run/${eqArgument}`;
    if (eqBytes !== null) {
      const stream = fs.open(eqPath, "w");
      fs.write(stream, eqBytes, 0, eqBytes.length, 0, true);  // the file takes these bytes over
      fs.close(stream);
    }
    fs.chdir("/run");
    const sizeBefore = eqBytes === null ? -1 : eqBytes.length;
    const status = module.callMain([libraryArgument, eqArgument]);
    const eqNode = fs.analyzePath(eqPath).exists ? fs.lookupPath(eqPath).node : null;
    const eqAfter = eqNode === null ? null  // an empty file may have no contents yet
                                    : (eqNode.contents ?? new Uint8Array(0)).subarray(0, eqNode.usedBytes);
    // Sections were appended when the EQ file was made or grew (it never shrinks): the figures
    // are then of exactly the presets that reached it, read by the run's own steps.
    const appended = eqAfter !== null && eqAfter.length !== sizeBefore;
    const figuresBefore = figures.size;
    const count = appended ? module.ccall("trelvox_figures", "number", ["string", "string"],
                                          [libraryArgument, "/figures"]) : -1;
    return { eq: eqAfter, status, messages, figures: Math.max(count, 0), figuresAt: figuresBefore };
  }

  // Reads all of a chosen file; null when it cannot be read.
  function wholeFile(data) {
    if (data instanceof Uint8Array) return data;  // bytes the page read in this worker's place
    try {
      return new Uint8Array(new FileReaderSync().readAsArrayBuffer(data));
    } catch {
      return null;
    }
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

  async function convert(job) {
    let eq = null;
    if (job.existing !== null) {
      eq = wholeFile(job.existing.data);
      if (eq === null) {
        postMessage({ kind: "unreadable", name: job.existing.name });
        return;
      }
    }
    const report = reportCollector();
    const figures = collector();
    const runs = [];
    for (let k = 0; k < job.libraries.length; ++k) {
      postMessage({ kind: "progress", library: k });
      const done = await run(job, k, eq, report, figures);
      eq = done.eq;
      runs.push({ name: job.libraries[k].name, status: done.status, messages: done.messages,
                  figures: done.figures, figuresAt: done.figuresAt });
    }
    postMessage({ kind: "done", runs, report: report.result(), figures: figures.blob(),
                  eq: eq === null ? null : new Blob([eq], { type: "text/plain" }) });
  }

  // A job comes first; where this worker cannot read some of its files, it asks the page for
  // stand-ins and converts once they come. Whatever goes wrong is said on the page, never left
  // as a conversion that does not end.
  let job = null;
  onmessage = ({ data: message }) => {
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
    convert(job).catch((error) => postMessage({ kind: "failed", error: String(error) }));
  };
}
