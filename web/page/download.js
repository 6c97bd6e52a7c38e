// SPDX-License-Identifier: MIT
// A button that saves a file, and nothing else on the page that holds the file's address. A link
// to a Blob can be saved from the browser's own menu ("Save link as..."), by a middle click or
// by a drag, none of which runs the page's own handler: what must be checked before it is saved
// would go around its check. So the file has an address only once a press was checked: the
// press makes the file (a check first, which may find there is nothing to save), then an anchor
// made for that moment saves it, and leaves the page at once; its address is let go once the
// browser has taken the Blob.
//
// An address is made only at a press for another reason too: making one copies the Blob into
// another process in Firefox (its parent) and in WebKit (its network process), and a million
// presets give a report of 600 MB and an EQ file of 180 MB.

// The browser takes a Blob to save by its address as the save begins, and keeps what it took
// (a fetch or a save keeps its Blob however the address fares): the address is let go after a
// margin beyond that, where no user can reach it.
export const ADDRESS_KEPT_MILLISECONDS = 40_000;

// Saves `blob` as a file named `name`, through an anchor that is on the page only while it is
// clicked.
export function save(blob, name, { page = document, kept = ADDRESS_KEPT_MILLISECONDS } = {}) {
  const url = URL.createObjectURL(blob);
  const anchor = page.createElement("a");
  anchor.href = url;
  anchor.download = name;
  anchor.hidden = true;
  page.body.append(anchor);
  anchor.click();
  performance.mark("page:saved");
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), kept);
}

// The offers of `button`: offer(make, name, text) shows it with `text`; a press runs `make()`,
// which resolves to the Blob to save as `name`, or to null when there is nothing to save (a check
// that did not pass); offer(null) takes it away. A press while one is under way, or one whose
// offer was taken away or replaced meanwhile, saves nothing. `saving(blob, name)` saves.
export function offering(button, saving = save) {
  let make = null;
  let name = null;
  let pressed = null; // the offer whose press is under way
  button.addEventListener("click", () => {
    if (make === null || pressed !== null) return;
    const offered = make;
    const as = name;
    pressed = offered;
    button.setAttribute("aria-busy", "true");
    // Made at once, within the press: its failure rejects, as any other.
    new Promise((resolve) => resolve(offered()))
      .then((blob) => {
        if (blob !== null && make === offered) saving(blob, as);
      })
      .finally(() => {
        pressed = null;
        button.removeAttribute("aria-busy");
      });
  });
  return {
    offer(newMake, newName = null, text = "") {
      make = newMake;
      name = newName;
      button.hidden = make === null;
      if (make !== null) button.textContent = text;
    },
  };
}
