// SPDX-License-Identifier: MIT
// What the worker knows of a library and of the names the program is given: the layout of a
// Winamp2 library, as far as a lone preset's name needs it, and the paths of one run.

// The layout of a library: the name fields that begin after a header.
const HEADER_SIZE = 31;
const NAME_FIELD_SIZE = 257;
const RECORD_SIZE = 268;

// Whether `library` ({ path, file }) is the chosen EQ file `existing` ({ file }, or null) itself,
// chosen in both boxes, as far as a page can tell two Files apart: by name, size and time of the
// last change. (Two copies alike in all three are both libraries, refused as EQ files anyway;
// this only says which refusal.)
export function isTheEqFile(library, existing) {
  if (existing === null) return false;
  const [a, b] = [library.file, existing.file];
  return a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
}

// The names a run gives the two files: their own, unless the EQ file's name is the library's,
// or its first folder's: then each is named by a folder of its own.
export function pathsOf(libraryPath, eqName) {
  return libraryPath.split("/")[0] === eqName
    ? [`library/${libraryPath}`, `EQ file/${eqName}`]
    : [libraryPath, eqName];
}

// Whether the name of the one preset of the library at `path`, of `size` bytes, may depend on
// the code page: a library of one name field (Winamp2 saves a single preset so, under the name
// "Entry1"), whole or with its levels cut short, whose file's name goes beyond ASCII.
export function mayTakeItsName(path, size) {
  const fileName = path.split("/").pop();
  return (
    size >= HEADER_SIZE + NAME_FIELD_SIZE &&
    size < HEADER_SIZE + RECORD_SIZE + NAME_FIELD_SIZE &&
    /[^\x00-\x7f]/.test(fileName)
  );
}
