// SPDX-License-Identifier: MIT
// What the page says of a conversion, and the names of its downloads.

// Up to this many presets the whole report's text stays in the page.
const REPORT_IN_PAGE = 1000;

// Whether the report of `count` presets keeps its whole text in the page.
export function keepsWholeReport(count) {
  return count <= REPORT_IN_PAGE;
}

// What a download is named after when a library's name leaves nothing of its own (".eqf", "..eqf").
const PLAIN_STEM = "presets";

// A library's name without its folders, its last extension and its leading dots, which a browser
// drops from a file it saves ("jazz/Rock.eqf" is "Rock"); PLAIN_STEM where nothing is left.
function stemOf(path) {
  const name = path.split("/").pop();
  const dot = name.lastIndexOf(".");
  const stem = (dot < 0 ? name : name.slice(0, dot)).replace(/^\.+/, "");
  return stem === "" ? PLAIN_STEM : stem;
}

// The EQ file is named after the user's own, or else after the first library, with ".eq".
export function eqFileName(firstLibrary, existing) {
  if (existing) return existing.name;
  const name = firstLibrary.split("/").pop();
  const eqName = `${stemOf(firstLibrary)}.eq`;
  return eqName === name ? `${eqName}.eq` : eqName;
}

// The report is named after the first library, with ".txt".
export function reportFileName(firstLibrary) {
  return `${stemOf(firstLibrary)}.txt`;
}

function plural(count, one, many) {
  return count === 1 ? one : many;
}

export function skippedNote(skipped) {
  if (skipped === 0) return "";
  return ` ${skipped} ${plural(skipped, "file", "files")} of another kind ` +
         `${plural(skipped, "was", "were")} skipped.`;
}

// The status line once a conversion is shown.
export function convertedLine(presets, libraries, skipped) {
  return `${presets} presets converted from ${libraries} ${plural(libraries, "library", "libraries")}.` +
         skippedNote(skipped);
}

// The note beside preset k, from the notes of the conversion ({ already, also }, or null): its
// name is in the EQ file `existingName` already, or an earlier preset's.
export function noteOf(notes, k, existingName) {
  const said = [];
  if (notes?.already[k]) said.push(`already in ${existingName}`);
  if (notes?.also[k]) said.push(`also preset ${notes.also[k]}`);
  return said.join("; ");
}

// The button that leaves out the presets whose names the EQ file holds: its text, or "" when
// there are none.
export function leaveOutLabel(already, existingName) {
  return already === 0 ? ""
    : `Leave out the ${already} ${plural(already, "preset", "presets")} already in ${existingName}`;
}
