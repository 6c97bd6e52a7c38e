// SPDX-License-Identifier: MIT
// The libraries the user chose: files from the file box or dropped, and every .eqf and .q1 file
// inside a chosen or dropped folder and its subfolders, in any letter case (Winamp2 users keep a
// folder of presets saved one to a file). Each is { path, file }: a file chosen alone goes by its
// name, one from a folder by its path from the folder chosen, so that two Rock.eqf in two
// subfolders stay apart. They come in the order Windows lists them (byPath).

const LIBRARY = /\.(eqf|q1)$/i;
// The kinds of library in the order the README's loops take them, `(*.eqf *.q1)`: each kind's
// files in turn, in the order of their names. A file of another name, chosen on its own, last.
const KINDS = [/\.eqf$/i, /\.q1$/i];

// Where the kind of the file `name` comes in a folder's listing.
function kindOf(name) {
  const kind = KINDS.findIndex((pattern) => pattern.test(name));
  return kind < 0 ? KINDS.length : kind;
}

function order(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// A name as Windows' file systems compare names with letter case aside: each UTF-16 unit
// upper-cased alone (so "ß" stays "ß", where a language's rules make it "SS").
function folded(name) {
  let upper = "";
  for (let k = 0; k < name.length; ++k) {
    const unit = name[k];
    const alone = unit.toUpperCase();
    upper += alone.length === 1 ? alone : unit;
  }
  return upper;
}

// Two names in the order of a folder's listing: folded, then, for names that only letter case
// tells apart, by their units.
export function byName(a, b) {
  return order(folded(a), folded(b)) || order(a, b);
}

// Paths in the order `for /r %f in (*.eqf *.q1)` lists them: a folder's own files first, its
// .eqf files and then its .q1 files, each in the order of names, then each of its folders in
// turn, listed the same way.
export function byPath(a, b) {
  const left = a.path.split("/");
  const right = b.path.split("/");
  for (let k = 0; ; ++k) {
    const leftIsFile = k === left.length - 1;
    const rightIsFile = k === right.length - 1;
    if (leftIsFile !== rightIsFile) return leftIsFile ? -1 : 1;
    const compared = leftIsFile
      ? kindOf(left[k]) - kindOf(right[k]) || byName(left[k], right[k])
      : byName(left[k], right[k]);
    if (compared !== 0 || leftIsFile) return compared;
  }
}

// `found`: [{ path, file }] of chosen files and of files in folders (`inFolder` true). Gives
// the libraries in order and how many files of folders were skipped as no library.
export function librariesOf(found) {
  const libraries = found.filter(({ path, inFolder }) => !inFolder || LIBRARY.test(path));
  return {
    libraries: libraries.map(({ path, file }) => ({ path, file })).sort(byPath),
    skipped: found.length - libraries.length,
  };
}

// The files of the file box, or of the folder box, whose files know their path in the folder.
export function fromInput(input) {
  return librariesOf(
    [...input.files].map((file) =>
      file.webkitRelativePath
        ? { path: file.webkitRelativePath, file, inFolder: true }
        : { path: file.name, file, inFolder: false },
    ),
  );
}

// Every entry of a folder: a folder's reader gives its entries in batches (Chromium's of 100 at
// most) until it gives none.
async function entriesOf(folder) {
  const reader = folder.createReader();
  const entries = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) return entries;
    entries.push(...batch);
  }
}

// The files under `entry` (a file or folder of a drop), as `librariesOf` takes them.
async function walk(entry, inFolder) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{ path: entry.fullPath.replace(/^\//, ""), file, inFolder }];
  }
  const found = [];
  for (const child of await entriesOf(entry)) found.push(...(await walk(child, true)));
  return found;
}

// What a drop holds, taken at once: the items are gone once the drop's handler returns. A
// folder is an entry to walk; a file is itself (a file a page made has an entry that cannot
// give it in WebKit).
export function dropped(dataTransfer) {
  return [...dataTransfer.items]
    .filter((item) => item.kind === "file")
    .map((item) => {
      const entry = item.webkitGetAsEntry?.() ?? null;
      return entry !== null && entry.isDirectory ? entry : item.getAsFile();
    });
}

// The libraries of what a drop holds (from `dropped`).
export async function fromDrop(held) {
  const found = [];
  for (const entry of held) {
    if (entry instanceof File) found.push({ path: entry.name, file: entry, inFolder: false });
    else found.push(...(await walk(entry, false)));
  }
  return librariesOf(found);
}
