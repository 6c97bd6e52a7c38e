// SPDX-License-Identifier: MIT
// What a conversion offers: the EQ file for the choice of presets as it stands, the choice itself
// (a box for each preset, "Add all", "Add none" and "Leave out"), and the check of the chosen EQ
// file when the download is taken. Its state is its own: the session hands it what the
// conversion made and the counts it shows, and asks it which presets are chosen.
import * as choice from "../shared/choice.js";
import * as fingerprint from "../shared/fingerprint.js";
import { busyWhile, latest } from "./latest.js";
import { isReadFailure } from "../shared/unreadable.js";
import * as wording from "./wording.js";

// The offer of a conversion into the EQ file `existing` (a File, or null), until `signal`
// aborts, shown through `screen` (session.js), its failures to `fail`. `counts()` gives the
// presets shown and those already in the EQ file ({ presets, already }); `renamed` is the Map of
// preset to its section made under another code page, which the session fills;
// `fingerprintOf(file, signal)` reads the EQ file as it is now (null where it cannot be read).
export function offering({ existing, signal, screen, fail, counts, renamed, fingerprintOf }) {
  const offer = {
    name: null, // the download's name
    // What the conversion made: the whole EQ file (a Blob), its sections' places, and the
    // fingerprint of the chosen EQ file as it was read.
    made: { eq: null, places: new Float64Array(0), read: null },
    copy: null, // copy(pieces, signal): a Blob of the pieces, copied where the EQ file is held
    choice: choice.all(0),
    leftOut: false, // the presets already in the EQ file were left out, and nothing chosen since
    changed: false, // the chosen EQ file changed since it was read: nothing is offered any more
  };
  const choosing = latest(signal);

  // Whether the chosen EQ file still holds what the conversion read: the download is made of
  // that File and the new sections, so a file changed since (the player saved it, or a download
  // was saved over it) would give old or cut bytes, or a download that fails. Where it changed,
  // the download is taken away and the page says so.
  async function stillAsRead() {
    if (existing === null) return true;
    let now = null;
    screen.checking(wording.checking(existing.name));
    try {
      now = await fingerprintOf(existing, signal);
    } catch (error) {
      if (signal.aborted || !isReadFailure(error)) throw error;
    } finally {
      screen.checking("");
    }
    if (signal.aborted) return false;
    if (fingerprint.same(now, offer.made.read)) return true;
    offer.changed = true;
    choosing.abort(new DOMException("the EQ file changed", "AbortError"));
    give(null);
    screen.choiceBar({ line: "", presets: 0, leaveOut: "", leftOut: false });
    screen.status(wording.nothingToDownload);
    screen.error(wording.changedSinceConverted(existing.name));
    return false;
  }

  function give(blob) {
    if (blob === null) {
      screen.offer(null);
      screen.advice("");
      return;
    }
    performance.mark("page:download");
    screen.offer(blob, offer.name, () =>
      stillAsRead().catch((error) => {
        fail(error);
        return false;
      }),
    );
    screen.advice(wording.adviceFor(offer.name, existing?.name));
  }

  // Where no preset was converted there is nothing to download: an EQ file that is only what
  // the chosen one held, or empty, saved in place of the player's would add nothing, or lose
  // everything it held.
  function converted() {
    return offer.made.eq !== null && offer.made.places.length > 0;
  }

  // Offers the EQ file of the choice as it stands now; a newer choice abandons an older one's.
  // Until it is made, there is nothing to download: never the file of a choice gone by.
  async function offerChoice() {
    const chosen = choosing.begin();
    give(null);
    if (!converted()) return;
    const { eq, places } = offer.made;
    const copy = async (pieces) => {
      const rest = await offer.copy(pieces, chosen);
      return existing === null ? rest : new Blob([existing, rest], { type: rest.type });
    };
    await busyWhile(screen.offerBusy, chosen, async () => {
      const made = await choice.eqFile(offer.choice, eq, places, renamed, copy);
      chosen.throwIfAborted();
      give(made);
    });
  }

  // The line above the download and the buttons of the choice; with `withDownload`, the
  // download too. Gives a promise of the download offered.
  function show(withDownload = true) {
    if (offer.changed) return Promise.resolve();
    const { presets, already } = counts();
    screen.choiceBar({
      line: wording.chosenLine(offer.choice.count, presets),
      presets,
      leaveOut: wording.leaveOutLabel(already, existing?.name, offer.leftOut),
      leftOut: offer.leftOut,
    });
    return withDownload ? offerChoice().catch(fail) : Promise.resolve();
  }

  // Chooses (or leaves out) the presets `indices`, `leavingOut` those already in the EQ file;
  // gives a promise of the download offered.
  function choose(indices, chosen, leavingOut = false) {
    offer.leftOut = leavingOut;
    choice.set(offer.choice, indices, chosen);
    return show();
  }

  return {
    // Takes what the conversion made ({ eq, places, read }), every preset chosen, to be offered
    // as `name`; `copy(pieces, signal)` copies many pieces where the EQ file is held.
    made(made, name, copy) {
      offer.made = made;
      offer.name = name;
      offer.copy = copy;
      offer.choice = choice.all(made.places.length / 2);
    },
    show, // the count line, the buttons and (unless told not) the download of the choice
    choose, // chooses or leaves out some presets; a promise of the download offered
    // Chooses or leaves out every preset; a promise of the download offered.
    chooseAll(chosen) {
      offer.leftOut = false;
      choice.set(offer.choice, offer.choice.chosen.keys(), chosen);
      return show();
    },
    isChosen: (k) => offer.choice.chosen[k] === 1, // whether preset k goes into the download
    get changed() {
      return offer.changed;
    }, // whether the EQ file was found changed
  };
}
