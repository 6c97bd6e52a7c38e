// SPDX-License-Identifier: MIT
// One conversion, one object: from the choice of its files to its last download. It holds what
// it was given, what the program gave, what the page shows of it, and its later work (the notes,
// a new code page, a choice of presets, the check before a download). Every handler reads its
// own session, never the page's, so an answer that comes after a newer choice took over shows
// nothing; and its signal, aborted by that choice, ends its worker and all its work.
//
// It shows everything through `screen`, so that a Node table can drive a whole conversion:
//   status(text), error(text): the status line and the error box;
//   offer(blob, name, check): the download of `blob` as `name`, or none when blob is null;
//     `check()` resolves to whether it may still be given when the user goes for it;
//   offerBusy(busy): whether a download is being made;
//   advice(text): what to do with the download, beside it ("" when there is none);
//   choiceBar({ line, presets, leaveOut, leftOut }): the line that counts the presets chosen, the
//     count of presets (0 hides the bar), and the button that leaves out those already in the EQ
//     file: its label ("" hides it), and whether it did (it then waits for another choice);
//   figures: { show(view), refresh(view, indices, chosenOnly) (a promise of them marked),
//     refreshAll(view, signal) } and
//   report: { show(report, options), expect(), settle(), redecode(decoder) }, as
//     figure_list.js and report_view.js draw them.
import * as choice from "../shared/choice.js";
import * as conversion from "./conversion.js";
import * as fingerprint from "../shared/fingerprint.js";
import { busyWhile, latest } from "./latest.js";
import { presetsBeyond } from "./limits.js";
import * as presets from "./presets.js";
import { withReplaced } from "./report_parts.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as wording from "./wording.js";

// A choice of up to this many presets marks their boxes at once.
const MARKED_AT_ONCE = 100;

function isAbort(error) {
  return error?.name === "AbortError";
}

// The presets with a note in `notes` ({ already, also }, or null).
function notedPresets(notes) {
  const noted = [];
  for (let k = 0; notes !== null && k < notes.already.length; ++k) {
    if (notes.already[k] || notes.also[k]) noted.push(k);
  }
  return noted;
}

// Begins converting `libraries` ([{ path, file }], with `skipped`, from files.js) into the EQ
// file `existing` (a File, or null), lone presets named in `codepage`, until `signal` aborts.
// `start` and `fingerprintOf` are conversion.start and fingerprint.ofFile but in tests. Gives the
// session: { done, a promise of its end on the screen; changeCodepage(codepage);
// choose(indices, chosen); chooseAll(chosen); leaveOutAlready(); fail(error) }.
export function begin({ libraries, skipped }, existing, codepage, signal, screen,
                      { start = conversion.start, fingerprintOf = fingerprint.ofFile } = {}) {
  const eqName = wording.eqFileName(libraries[0].path, existing);
  const s = {
    // The download's name: the EQ file's, or that of the first library that gave a preset.
    downloadName: eqName,
    request: null,  // conversion.start's: done, notes, reconvert, choose
    codepage,
    decoder: new TextDecoder(codepage),
    // What CONVERTED brought: the whole EQ file (a Blob), its sections' places, the runs, and
    // the fingerprint of the chosen EQ file as it was read.
    result: { eq: null, places: new Float64Array(0), runs: [], read: null },
    presets: presets.none,
    choice: choice.all(0),
    notes: null,  // { already, also, alreadyCount }
    notesCame: null,  // a promise of the first notes
    leftOut: false,  // the presets already in the EQ file were left out, and nothing chosen since
    // What a later code page changed: the code page of the runs, the sections and the parts of
    // the report made anew, by preset and by run.
    renamed: { codepage, sections: new Map(), reportParts: new Map() },
    report: null,  // { blob, parts }
    laidOut: { figures: null, report: null },  // promises of the first page of each
    work: { redraw: latest(signal), codepage: latest(signal), choice: latest(signal) },
    outcome: null,  // "unreadable", "failed" or "changed" when it ends so
  };

  // ---- one path for failures ----

  function fail(error) {
    if (isAbort(error) || signal.aborted) return;
    s.outcome = "failed";
    screen.report.settle();
    screen.status("The conversion failed.");
    screen.error(`ERROR: ${error?.message ?? String(error)}`);
  }

  // ---- the download, checked when it is taken ----

  // Whether the chosen EQ file still holds what the conversion read: the download is made of
  // that File and the new sections, so a file changed since (the player saved it, or a download
  // was saved over it) would give old or cut bytes, or a download that fails. Where it changed,
  // the download is taken away and the page says so.
  async function stillAsRead() {
    if (existing === null) return true;
    let now = null;
    try {
      now = await fingerprintOf(existing, signal);
    } catch (error) {
      if (signal.aborted || !isReadFailure(error)) throw error;
    }
    if (signal.aborted) return false;
    if (fingerprint.same(now, s.result.read)) return true;
    s.outcome = "changed";
    s.work.choice.abort(new DOMException("the EQ file changed", "AbortError"));
    offerDownload(null);
    screen.choiceBar({ line: "", presets: 0, leaveOut: "", leftOut: false });
    screen.status(wording.nothingToDownload);
    screen.error(wording.changedSinceConverted(existing.name));
    return false;
  }

  function offerDownload(blob) {
    if (blob === null) {
      screen.offer(null);
      screen.advice("");
      return;
    }
    performance.mark("page:download");
    screen.offer(blob, s.downloadName, () => stillAsRead().catch((error) => {
      fail(error);
      return false;
    }));
    screen.advice(wording.adviceFor(s.downloadName, existing?.name));
  }

  // As the program creates no file for a library it refuses, there is nothing to download when
  // the EQ file is neither new nor grown.
  function grown() {
    const { eq } = s.result;
    return eq !== null && (existing === null || eq.size !== existing.size);
  }

  // The messages of the program, as it noted them (never searched for in its printed text).
  function showMessages() {
    screen.error(s.result.runs.flatMap((run) => run.messages).map((bytes) => {
      const text = s.decoder.decode(bytes);
      return text.endsWith("\n") ? text.slice(0, -1) : text;
    }).join("\n"));
  }

  // What the list of presets shows, as the session has it now.
  function view() {
    return { presets: s.presets, decoder: s.decoder, fail,
             noteOf: (k) => wording.noteOf(s.notes, k, existing?.name),
             isChosen: (k) => s.choice.chosen[k] === 1,
             toggle: (k, checked) => choose([k], checked) };
  }

  // The line above the download and the buttons of the choice; with `offer`, the download too.
  // Gives a promise of the download offered.
  function showChoice(offer = true) {
    if (s.outcome === "changed") return Promise.resolve();
    screen.choiceBar({
      line: wording.chosenLine(s.choice.count, s.presets.count), presets: s.presets.count,
      leaveOut: wording.leaveOutLabel(s.notes?.alreadyCount ?? 0, existing?.name, s.leftOut),
      leftOut: s.leftOut,
    });
    return offer ? offerChoice().catch(fail) : Promise.resolve();
  }

  // Offers the EQ file of the choice as it stands now; a newer choice abandons an older one's.
  // Until it is made, there is nothing to download: never the file of a choice gone by.
  async function offerChoice() {
    const chosen = s.work.choice.begin();
    offerDownload(null);
    if (!grown()) return;
    const { eq, places } = s.result;
    const copy = async (pieces) => {
      const rest = await s.request.choose(pieces, chosen);
      return existing === null ? rest : new Blob([existing, rest], { type: rest.type });
    };
    await busyWhile(screen.offerBusy, chosen, async () => {
      const made = await choice.eqFile(s.choice, eq, places, s.renamed.sections, copy);
      chosen.throwIfAborted();
      offerDownload(made);
    });
  }

  // Chooses (or leaves out) the presets `indices`. The download comes first: the worker may make
  // it while a few boxes are marked, and many boxes follow it in turns, as the page draws them.
  function choose(indices, chosen, leavingOut = false) {
    s.leftOut = leavingOut;
    choice.set(s.choice, indices, chosen);
    const offered = showChoice();
    if (indices.length <= MARKED_AT_ONCE) screen.figures.refresh(view(), indices, true);
    else offered.then(redrawAll);
  }

  function chooseAll(chosen) {
    s.leftOut = false;
    choice.set(s.choice, s.choice.chosen.keys(), chosen);
    showChoice().then(redrawAll);
  }

  function leaveOutAlready() {
    const { already } = s.notes;
    choose([...already.keys()].filter((k) => already[k]), false, true);
  }

  // Every figure on the page anew; a newer redrawing abandons an older one.
  function redrawAll() {
    const redraw = s.work.redraw.begin();
    screen.figures.refreshAll(view(), redraw).catch((error) => {
      if (!redraw.aborted) fail(error);
    });
  }

  // Shows the report; gives a promise of its first part on the page.
  function showReport() {
    if (s.report === null) return Promise.resolve();
    const { blob, parts } = s.report;
    return screen.report.show(withReplaced(blob, parts, s.renamed.reportParts), {
      textDecoder: s.decoder, fail,
      fileName: wording.reportFileName(libraries[0].path),
      small: wording.keepsWholeReport(s.presets.count),
    });
  }

  // ---- the answers of the conversion ----

  function unreadable(name) {
    s.outcome = "unreadable";
    screen.error(wording.changedSinceChosen(name));
    screen.status("Nothing was converted.");
    screen.report.settle();  // no report is on its way
  }

  function converted({ appended, places, read, runs }) {
    const eq = appended === null ? null
      : existing === null ? appended : new Blob([existing, appended], { type: appended.type });
    s.result = { eq, places, runs, read };
    const giving = runs.findIndex((run) => run.sections > 0);
    if (existing === null && giving > 0) {
      s.downloadName = wording.eqFileName(libraries[giving].path, null);
    }
    performance.mark("page:places", { detail: { bytes: places.byteLength,
                                                count: places.length / 2 } });
    s.choice = choice.all(places.length / 2);
    showMessages();
    showChoice();
    screen.status("Drawing the presets...");
  }

  async function askNotes() {
    const noted = await s.request.notes(s.codepage, signal);
    const before = notedPresets(s.notes);
    noted.alreadyCount = noted.already.reduce((count, already) => count + already, 0);
    s.notes = noted;
    await screen.figures.refresh(view(), [...before, ...notedPresets(noted)]);
    showChoice(false);
  }

  function figuresCame(figures) {
    s.presets = presets.of(figures);
    s.laidOut.figures = screen.figures.show(view());
    showChoice(false);
    s.notesCame = askNotes();
    s.notesCame.catch(fail);
    if (s.renamed.codepage !== s.codepage) reconvert().catch(fail);
  }

  // The report, laid out once the figures are: they come first on the page's time.
  function reportCame({ report, parts }) {
    s.report = { blob: report, parts };
    s.laidOut.report = Promise.resolve(s.laidOut.figures).then(showReport);
  }

  // ---- another code page ----

  // Converts anew, under the code page now chosen, the libraries whose lone preset may take its
  // file's name in it, and puts their sections, their parts of the report and their names in
  // place. A newer change of code page abandons an older one's, in the worker too.
  async function reconvert() {
    const changing = s.work.codepage.begin();
    const { codepage: asked } = s;
    const { results } = await s.request.reconvert(asked, changing);
    const names = new Map();
    for (const [key, result] of Object.entries(results)) {
      s.renamed.reportParts.set(Number(key), result.report);
      if (result.name !== null) {
        s.renamed.sections.set(result.first, result.section);
        names.set(result.first, new Uint8Array(result.name));
      }
    }
    s.renamed.codepage = asked;
    s.presets = s.presets.renamed(names);
    screen.figures.refresh(view(), [...names.keys()]);
    showChoice();
    await Promise.all([showReport(), askNotes()]);
  }

  // Shows every name, message and line of the report in `newCodepage`, and brings the names of
  // presets saved alone up to date.
  function changeCodepage(newCodepage) {
    s.codepage = newCodepage;
    s.decoder = new TextDecoder(newCodepage);
    showMessages();
    screen.report.redecode(s.decoder);
    if (s.presets === presets.none) return;  // the figures will come in this code page
    redrawAll();
    askNotes().catch(fail);
    reconvert().catch(fail);
  }

  // ---- the conversion itself ----

  async function run() {
    const beyond = await presetsBeyond(libraries);
    if (signal.aborted) return;
    if (beyond > 0) {
      s.outcome = "unreadable";
      screen.error(wording.beyondTheBrowser(beyond));
      screen.status("Nothing was converted.");
      return;
    }
    const progress = (k) => {
      screen.status(`Converting ${libraries[k].path} (${k + 1} of ${libraries.length})...`);
    };
    progress(0);
    screen.report.expect();
    // An answer that comes once a newer choice took over shows nothing, whatever its worker did.
    const live = (handler) => (answer) => {
      if (!signal.aborted) handler(answer);
    };
    s.request = start({ libraries, existing, eqName, codepage }, signal, {
      progress: live(progress), unreadable: live(unreadable), converted: live(converted),
      figures: live(figuresCame), report: live(reportCame),
    });
    await s.request.done;
    await Promise.all([s.laidOut.figures, s.laidOut.report]);
    if (s.outcome !== null || signal.aborted) return;
    // Until the notes are beside the presets (and the button that leaves out those already in
    // the EQ file), the page is still at work: a download taken now may hold duplicates.
    if (s.notesCame !== null) {
      screen.status(wording.lookingLine(existing?.name));
      await s.notesCame.catch(() => {});  // a failure is said by fail()
      if (s.outcome !== null || signal.aborted) return;
    }
    const said = s.result.runs.some((run) => run.messages.length > 0);
    screen.status(wording.convertedLine(s.presets.count, libraries.length, skipped, said));
  }

  const done = run().catch(fail);
  return { done, changeCodepage, choose, chooseAll, leaveOutAlready, fail,
           files: { libraries, skipped, existing } };
}
