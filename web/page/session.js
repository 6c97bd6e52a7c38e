// SPDX-License-Identifier: MIT
// One conversion, one object: from the choice of its files to its last download. It holds what
// it was given, what the program gave and what the page shows of it, and its later work (the
// notes, a new code page); what it offers, the choice of presets and the check before a
// download, is its offer's (offer.js). Every handler reads its own session, never the page's,
// so an answer that comes after a newer choice took over shows nothing; and its signal, aborted
// by that choice, ends its worker and all its work.
//
// It shows everything through `screen` (page.js makes it, and says what each part shows), so
// that a Node table can drive a whole conversion.
import * as conversion from "./conversion.js";
import { busyWhile, latest } from "./latest.js";
import { presetsBeyond } from "./limits.js";
import { offering } from "./offer.js";
import * as presets from "./presets.js";
import { MARKED_AT_ONCE } from "./turns.js";
import * as wording from "./wording.js";

// Begins converting `libraries` ([{ path, file }], with `skipped`, from files.js; `expected`, at
// a later conversion of the same choice, each library's fingerprint as the first read it) into
// the EQ file `existing` (a File, or null), lone presets named in `codepage`, until `signal`
// aborts. `start` is conversion.start, and `fingerprintOf(file, signal)` the conversion's check,
// but in tests. Gives the session: { done, a promise of its end on the screen;
// changeCodepage(codepage); choose(indices, checked); chooseAll(checked); leaveOutAlready();
// fail(error); files, the libraries, `skipped`, the EQ file and what the first conversion read
// of the libraries, for a conversion of them anew }.
export function begin(
  { libraries, skipped, expected = null },
  existing,
  codepage,
  signal,
  screen,
  { start = conversion.start, fingerprintOf = null } = {},
) {
  const eqName = wording.eqFileName(libraries[0].path, existing);
  // The session's own state: what the conversion brought, and what the page shows of it.
  const session = {
    request: null, // conversion.start's: done, notes, reconvert, choose, check, report...
    codepage,
    decoder: new TextDecoder(codepage),
    runs: [], // what CONVERTED brought of each run (protocol.js)
    reportParts: 0,
    presets: presets.none,
    notes: null, // { already, also, alreadyCount } (protocol.js)
    notesCame: null, // a promise of the first notes
    // What a later code page changed: the code page of the runs, and the names of presets.
    renamed: { codepage },
    laidOut: { figures: null, report: null }, // promises of the first page of each
    work: { redraw: latest(signal), codepage: latest(signal) },
    outcome: null, // "unreadable", "changed" (a library, at another code page) or "failed"
    files: { libraries, skipped, existing, expected },
  };
  const offer = offering({
    existing,
    signal,
    screen,
    fail,
    // The EQ file is read again on the worker's time, never the page's.
    fingerprintOf: fingerprintOf ?? ((file, asked) => session.request.check(asked)),
    counts: () => ({ presets: session.presets.count, already: session.notes?.alreadyCount ?? 0 }),
  });

  // How the conversion ended so far: as it said, or "changed" once its offer found the EQ file
  // changed; null while it goes on.
  const outcome = () => session.outcome ?? (offer.changed ? "changed" : null);

  // ---- one path for failures ----

  function fail(error) {
    if (error?.name === "AbortError" || signal.aborted) return;
    ended("failed", wording.failure(error), wording.failed);
  }

  // The conversion ends in a sentence of the page's own, `said`, its status `status`: the
  // program's messages make way for it, and no report is on its way.
  function ended(how, said, status) {
    session.outcome = how;
    screen.error(said);
    screen.status(status);
    screen.report.settle();
  }

  // ---- the drawing ----

  // What the list of presets shows, as the session has it now.
  function view() {
    return {
      presets: session.presets,
      decoder: session.decoder,
      fail,
      noteOf: (k) => wording.noteOf(session.notes, k, existing?.name),
      isChosen: offer.isChosen,
      toggle: (k, checked) => choose([k], checked),
    };
  }

  // Every figure on the page anew; a newer redrawing abandons an older one.
  function redrawAll() {
    const redraw = session.work.redraw.begin();
    screen.figures.refreshAll(view(), redraw).catch((error) => {
      if (!redraw.aborted) fail(error);
    });
  }

  // Chooses (`checked`) or leaves out the presets `indices`: the download at once, then their boxes, many
  // of them in turns, as the page draws them.
  function choose(indices, checked, leavingOut = false) {
    offer.choose(indices, checked, leavingOut);
    if (indices.length <= MARKED_AT_ONCE) screen.figures.refresh(view(), indices, true);
    else redrawAll();
  }

  function chooseAll(checked) {
    offer.chooseAll(checked);
    redrawAll();
  }

  function leaveOutAlready() {
    const { already } = session.notes;
    const held = [...already.keys()].filter((k) => already[k]);
    choose(held, false, true);
  }

  // Shows the report, made a part at a time as it is shown, once the figures are laid out: they
  // come first on the page's time. Gives a promise of its first part on the page.
  async function showReport() {
    await session.laidOut.figures;
    const { request, reportParts } = session;
    return screen.report.show(
      {
        parts: reportParts,
        part: (part, asked) => request.reportPart(part, asked),
        file: (asked) => request.reportFile(asked),
      },
      {
        textDecoder: session.decoder,
        fail,
        fileName: wording.reportFileName(libraries[0].path),
        small: wording.keepsWholeReport(session.presets.count),
      },
    );
  }

  // ---- the answers of the conversion ----

  // Nothing is converted: a file does not read as it was chosen.
  function nothing(said) {
    ended("unreadable", said, wording.nothingConverted);
  }

  function converted({ made, presets: count, reportParts, read, runs }) {
    session.runs = runs;
    session.reportParts = reportParts;
    // What a conversion anew of the same choice compares each library with: the first's read.
    session.files.expected = expected ?? runs.map((run) => run.read);
    // The download's name: the EQ file's, or that of the first library that gave a preset.
    const giving = runs.findIndex((run) => run.sections > 0);
    const name =
      existing === null && giving > 0 ? wording.eqFileName(libraries[giving].path, null) : eqName;
    performance.mark("page:places", { detail: { count } });
    offer.made({ made, presets: count, read }, name, (chosen, asked) =>
      session.request.choose(chosen, asked),
    );
    // Every preset is chosen until the list is shown: the download of them all is offered now.
    offer.give();
    screen.error(wording.messagesOf(session.runs, session.decoder));
    screen.status(wording.drawing);
  }

  async function askNotes() {
    const noted = await session.request.notes(session.codepage, signal);
    performance.mark("page:notes");
    const before = session.notes;
    session.notes = noted;
    const isNoted = (notes, k) => wording.noteOf(notes, k, existing?.name) !== "";
    await screen.figures.refresh(view(), (k) => isNoted(before, k) || isNoted(noted, k));
    offer.show(false);
    performance.mark("page:notes-marked");
  }

  function figuresCame(figures) {
    session.presets = presets.of(figures);
    session.laidOut.figures = screen.figures.show(view());
    offer.show(false);
    session.notesCame = askNotes();
    session.notesCame.catch(fail);
    if (session.renamed.codepage === session.codepage) {
      session.laidOut.report = showReport();
      return;
    }
    // A code page chosen meanwhile: the report is shown once its lone presets are named anew.
    const reconverting = reconvert();
    reconverting.catch(fail);
    session.laidOut.report = reconverting.catch(() => {});
  }

  // ---- another code page ----

  // Converts anew, under the code page now chosen, the libraries whose lone preset may take its
  // file's name in it, and shows their names; the worker puts their sections and their parts of
  // the report in place. A newer change of code page abandons an older one's, in the worker too.
  async function reconvert() {
    const changing = session.work.codepage.begin();
    const { codepage: asked } = session;
    // Until the sections are made anew, there is nothing to download: never the file of a code
    // page gone by.
    const { results, changed } = await busyWhile(screen.offerBusy, changing, () => {
      offer.show(false);
      screen.offer(null);
      return session.request.reconvert(asked, changing);
    });
    if (changed !== undefined) {
      // Its lone preset cannot be named anew from the bytes it was converted from: the download
      // goes, as for an EQ file that changed.
      offer.end();
      ended("changed", wording.libraryChanged(changed), wording.chooseTheLibraryAgain);
      return;
    }
    const names = new Map();
    for (const result of Object.values(results)) {
      if (result.name !== null) names.set(result.first, new Uint8Array(result.name));
    }
    session.renamed.codepage = asked;
    session.presets = session.presets.renamed(names);
    screen.figures.refresh(view(), [...names.keys()]);
    offer.show();
    await Promise.all([showReport(), askNotes()]);
  }

  // Shows every name, message and line of the report in `newCodepage`, and brings the names of
  // presets saved alone up to date.
  function changeCodepage(newCodepage) {
    session.codepage = newCodepage;
    session.decoder = new TextDecoder(newCodepage);
    // Once the conversion ended in a sentence of the page's own (the EQ file changed, a failure),
    // that sentence stays, and with it what the status line says.
    if (outcome() === null) screen.error(wording.messagesOf(session.runs, session.decoder));
    screen.report.redecode(session.decoder);
    if (session.presets === presets.none) return; // the figures will come in this code page
    redrawAll();
    askNotes().catch(fail);
    reconvert().catch(fail);
  }

  // ---- the conversion itself ----

  async function run() {
    const beyond = await presetsBeyond(libraries);
    if (signal.aborted) return;
    if (beyond > 0) {
      nothing(wording.beyondTheBrowser(beyond, libraries.length));
      return;
    }
    const progress = (k) => {
      screen.status(wording.converting(libraries[k].path, k, libraries.length));
    };
    progress(0);
    screen.report.expect();
    // An answer that comes once a newer choice took over shows nothing, whatever its worker did.
    const live = (handler) => (answer) => {
      if (!signal.aborted) handler(answer);
    };
    session.request = start({ libraries, existing, eqName, codepage, expected }, signal, {
      progress: live(progress),
      unreadable: live((name) => nothing(wording.changedSinceChosen(name))),
      changed: live((name) => nothing(wording.libraryChanged(name))),
      converted: live(converted),
      figures: live(figuresCame),
    });
    await session.request.done;
    await Promise.all([session.laidOut.figures, session.laidOut.report]);
    if (outcome() !== null || signal.aborted) return;
    // Until the notes are beside the presets (and the button that leaves out those already in
    // the EQ file), the page is still at work: a download taken now may hold duplicates.
    if (session.notesCame !== null) {
      screen.status(wording.lookingLine(existing?.name));
      await session.notesCame.catch(() => {}); // a failure is said by fail()
      if (outcome() !== null || signal.aborted) return;
    }
    screen.status(wording.doneLine(session.runs, session.presets.count, skipped));
  }

  const done = run().catch(fail);
  return {
    done,
    changeCodepage,
    choose,
    chooseAll,
    leaveOutAlready,
    fail,
    get files() {
      return session.files;
    },
  };
}
