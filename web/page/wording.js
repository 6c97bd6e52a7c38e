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

export const chooseALibrary = "Choose a library to convert it.";
export const failed = "The conversion failed.";
export const nothingConverted = "Nothing was converted.";
export const drawing = "Drawing the presets...";

// The error box's line of a failure the page did not expect.
export function failure(error) {
  return `ERROR: ${error?.message ?? String(error)}`;
}

// The status line while library `k` of `count`, at `path`, is converted.
export function converting(path, k, count) {
  return `Converting ${path} (${k + 1} of ${count})...`;
}

// The labels of the two downloads.
export function downloadLabel(name) {
  return `Download ${name}`;
}

export function reportLabel(name) {
  return `Download the report, ${name}`;
}

// The line beside the box of the EQ file chosen, and the button that goes on without it.
export function addedTo(name) {
  return `The presets are added to ${name}.`;
}

export function without(name) {
  return `Go on without ${name}`;
}

// At most this many libraries are named by the line beside their box.
const LIBRARIES_NAMED = 3;

// The line beside the box of the libraries, once their box is emptied: what is being converted
// (`paths`, as the messages name them).
export function librariesLine(paths) {
  if (paths.length === 1) return `Chosen: ${paths[0]}.`;
  const named = paths.slice(0, LIBRARIES_NAMED);
  const rest = paths.length - named.length;
  const list =
    rest > 0
      ? `${named.join(", ")} and ${rest} more`
      : `${named.slice(0, -1).join(", ")} and ${named.at(-1)}`;
  return `Chosen: ${paths.length} libraries, ${list}.`;
}

export function skippedNote(skipped) {
  if (skipped === 0) return "";
  return (
    ` ${skipped} ${plural(skipped, "file", "files")} of another kind ` +
    `${plural(skipped, "was", "were")} skipped.`
  );
}

// The status line once a conversion is shown: `presets` converted from `libraries`; `said`,
// whether the program gave a message, which then says why nothing was converted.
export function convertedLine(presets, libraries, skipped, said = false) {
  const line =
    presets > 0
      ? `${presets} ${plural(presets, "preset", "presets")} converted from ${libraries} ` +
        `${plural(libraries, "library", "libraries")}.`
      : said
        ? nothingConverted
        : `No preset was converted: ${plural(libraries, "the library holds", "the libraries hold")}` +
          " none.";
  return line + skippedNote(skipped);
}

// The status line once a conversion is done, from its `runs` (protocol.js's CONVERTED): only the
// files that are libraries count, and their messages say why nothing was converted.
export function doneLine(runs, presets, skipped) {
  const files = runs.filter((ran) => ran.isLibrary);
  const said = files.some((ran) => ran.messages.length > 0);
  const saidOfOthers = runs.some((ran) => !ran.isLibrary);
  return convertedLine(
    presets,
    files.length,
    skipped,
    said || (files.length === 0 && saidOfOthers),
  );
}

// The program's messages in `runs`, as it noted them (never searched for in its printed text),
// read by `decoder`: one a line.
export function messagesOf(runs, decoder) {
  return runs
    .flatMap((run) => run.messages)
    .map((bytes) => {
      const text = decoder.decode(bytes);
      return text.endsWith("\n") ? text.slice(0, -1) : text;
    })
    .join("\n");
}

// The line above the download: how many of the `presets` go into it.
export function chosenLine(chosen, presets) {
  if (presets === 1) return chosen === 1 ? "It will be added." : "It will not be added.";
  return chosen === 0 ? "None of them will be added." : `${chosen} of them will be added.`;
}

// The status line while the notes beside the presets are still to come.
export function lookingLine(existingName) {
  return existingName
    ? `Looking for the presets ${existingName} holds already...`
    : "Looking for presets of the same name...";
}

// What to do with the download of the EQ file `eqName`, the chosen one (`existingName`) or new.
export function adviceFor(eqName, existingName) {
  if (existingName) {
    return (
      `Close the Quelmar player first, then save ${eqName} over your ${existingName}: it ` +
      `holds all that ${existingName} held, and the new presets after it. A player left ` +
      "open may write its own EQ file over it as it closes."
    );
  }
  return (
    `Close the Quelmar player first, then save ${eqName} in place of the player's EQ ` +
    "file: it holds the new presets alone. To add them to the presets the player has, " +
    "choose its EQ file above instead."
  );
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
// there are none; once it was pressed (`done`), what it did.
export function leaveOutLabel(already, existingName, done = false) {
  if (already === 0) return "";
  const presets = `${already} ${plural(already, "preset", "presets")} already in ${existingName}`;
  return done
    ? `The ${presets} ${plural(already, "is", "are")} left out`
    : `Leave out the ${presets}`;
}

// What a changed EQ file costs, and what to do: a chosen File is what the file held when it was
// chosen, and reads of it fail, or give other bytes, once the file changed on disk.
const WHY_CHANGED = "(the player saved it, or a download was saved over it)";

// The error of an EQ file that no longer reads as it was chosen, at a conversion.
export function changedSinceChosen(name) {
  return (
    `ERROR: could not read "${name}" as it was chosen: it changed since ${WHY_CHANGED}, ` +
    "or it was removed. Choose it again to add the presets to it as it is now."
  );
}

// The error of a library that no longer reads as the first conversion of its choice read it, at
// a later one (an EQ file chosen, another code page).
export function libraryChanged(name) {
  return (
    `ERROR: could not read "${name}" as it was chosen: it changed since, or it was removed. ` +
    "Choose it again to convert it as it is now."
  );
}

// The error of an EQ file that changed between its conversion and the download.
export function changedSinceConverted(name) {
  return (
    `ERROR: "${name}" changed since it was converted ${WHY_CHANGED}: a download now would ` +
    "lose what it holds. Choose it again to add the presets to it as it is now."
  );
}

export const nothingToDownload = "Nothing to download: choose your EQ file again.";
export const chooseTheLibraryAgain = "Nothing to download: choose the library again.";

// The status line while the EQ file `name` is read again, as its download is pressed.
export function checking(name) {
  return `Checking ${name}…`;
}

// The error of libraries beyond what a browser can hold (limits.js), of `presets` in all.
export function beyondTheBrowser(presets, libraries = 2) {
  return (
    `ERROR: ${plural(libraries, "the library holds", "the libraries hold")} ${presets} presets, ` +
    "more than a browser can hold at once " +
    "(about a million). The program converts any number of them: trelvox on Linux, " +
    "trelvox.exe on Windows."
  );
}
