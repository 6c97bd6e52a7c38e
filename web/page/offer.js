// SPDX-License-Identifier: MIT
// What a conversion offers: the EQ file for the choice of presets as it stands, the choice itself
// (a box for each preset, "Add all", "Add none" and "Leave out"), and the check of the chosen EQ
// file when the download is taken. Its state is its own: the session hands it what the
// conversion made and the counts it shows, and asks it which presets are chosen.
//
// Nothing is made before the download is pressed: a choice is offered at once, however many
// presets it leaves out, and a press checks the chosen EQ file, then has the worker, which holds
// what the runs appended, copy out the chosen sections, to come after the chosen file's own
// content.
import * as choice from "../shared/choice.js";
import * as fingerprint from "../shared/fingerprint.js";
import { isReadFailure } from "../shared/unreadable.js";
import { latest } from "./latest.js";
import * as wording from "./wording.js";

// The offer of a conversion into the EQ file `existing` (a File, or null), until `signal`
// aborts, shown through `screen` (session.js), its failures to `fail`. `counts()` gives the
// presets shown and those already in the EQ file ({ presets, already });
// `fingerprintOf(file, signal)` reads the EQ file as it is now (null where it cannot be read).
export function offering({ existing, signal, screen, fail, counts, fingerprintOf }) {
  const offer = {
    name: null, // the download's name
    // What the conversion made: whether an EQ file was made at all, how many presets it gained,
    // and the fingerprint of the chosen EQ file as it was read.
    made: { made: false, presets: 0, read: null },
    copy: null, // copy(chosen, signal): a Blob of the chosen sections, where they are held
    choice: choice.all(0),
    leftOut: false, // the presets already in the EQ file were left out, and nothing chosen since
    changed: false, // the chosen EQ file changed since it was read: nothing is offered any more
    ended: false, // what the download is made of changed otherwise: nothing is offered any more
  };
  const pressing = latest(signal);

  // Whether the chosen EQ file still holds what the conversion read: the download is made of
  // that File and the new sections, so a file changed since (the player saved it, or a download
  // was saved over it) would give old or cut bytes, or a download that fails. Where it changed,
  // the download is taken away and the page says so.
  async function stillAsRead() {
    if (offer.changed) return false; // a press of a download offered before the change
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
    pressing.abort(new DOMException("the EQ file changed", "AbortError"));
    give(false);
    screen.choiceBar({ line: "", presets: 0, leaveOut: "", leftOut: false });
    screen.status(wording.nothingToDownload);
    screen.error(wording.changedSinceConverted(existing.name));
    return false;
  }

  // Offers the EQ file of the choice as it stands now, made at a press and only past its check;
  // with `any` false, or where nothing is chosen, nothing. Where no preset was converted there
  // is nothing to download: an EQ file that is only what the chosen one held, or empty, saved in
  // place of the player's would add nothing, or lose everything it held.
  function give(any = true) {
    const { made, presets } = offer.made;
    if (!any || !made || presets === 0 || offer.choice.count === 0) {
      screen.offer(null);
      screen.advice("");
      return;
    }
    const press = pressing.begin(); // a newer offer abandons the press of this one
    const chosen = offer.choice.count === presets ? null : offer.choice.chosen;
    const make = async () => {
      performance.mark("page:press");
      const passed = await stillAsRead().catch((error) => {
        fail(error);
        return false;
      });
      performance.mark("page:checked");
      if (!passed) return null;
      const rest = await offer.copy(chosen, press);
      performance.mark("page:copied");
      return existing === null ? rest : new Blob([existing, rest], { type: rest.type });
    };
    performance.mark("page:download");
    screen.offer(make, offer.name);
    screen.advice(wording.adviceFor(offer.name, existing?.name));
  }

  // The line above the download and the buttons of the choice; with `withDownload`, the
  // download too.
  function show(withDownload = true) {
    if (offer.changed || offer.ended) return;
    const { presets, already } = counts();
    screen.choiceBar({
      line: wording.chosenLine(offer.choice.count, presets),
      presets,
      leaveOut: wording.leaveOutLabel(already, existing?.name, offer.leftOut),
      leftOut: offer.leftOut,
    });
    if (withDownload) give();
  }

  return {
    // Takes what the conversion made ({ made, presets, read }), every preset chosen, to be
    // offered as `name`; `copy(chosen, signal)` copies the chosen sections where they are held.
    made(made, name, copy) {
      offer.made = made;
      offer.name = name;
      offer.copy = copy;
      offer.choice = choice.all(made.presets);
    },
    give: () => give(), // the download of the choice, with no count line or buttons yet
    show, // the count line, the buttons and (unless told not) the download of the choice
    // Chooses (`checked`) or leaves out the presets `indices`, `leavingOut` those already in the
    // EQ file.
    choose(indices, checked, leavingOut = false) {
      offer.leftOut = leavingOut;
      choice.set(offer.choice, indices, checked);
      show();
    },
    // Chooses (`checked`) or leaves out every preset.
    chooseAll(checked) {
      offer.leftOut = false;
      choice.set(offer.choice, offer.choice.chosen.keys(), checked);
      show();
    },
    // Takes the download and the choice away for good: what they are made of changed.
    end() {
      offer.ended = true;
      pressing.abort(new DOMException("the conversion changed", "AbortError"));
      give(false);
      screen.choiceBar({ line: "", presets: 0, leaveOut: "", leftOut: false });
    },
    isChosen: (k) => offer.choice.chosen[k] === 1, // whether preset k goes into the download
    get changed() {
      return offer.changed; // whether the EQ file was found changed
    },
  };
}
