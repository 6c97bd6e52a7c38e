// SPDX-License-Identifier: MIT
// A link that offers a Blob as a file. The Blob's URL is made only when the user goes for the
// link (presses it, gives it the focus, clicks it or opens its menu), not when it is offered:
// making a URL copies a Blob into another process in Firefox (its parent) and in WebKit (its
// network process), and a million presets give a report of 600 MB and an EQ file of 180 MB, a
// copy of each again for every choice. Until then the link leads to PENDING, which the click
// that follows never reaches: the URL is made before the click's default action.
//
// An offer may come with a check that the Blob may still be given: a Blob made of a chosen File
// reads that file only as it is saved, so a press first waits for the check, and the download
// is given (the link clicked again, past the check) only when it passes.

const PENDING = "#";
const GOING_FOR = ["pointerdown", "focus", "contextmenu"];

// The offers of `element` (an <a>): offer(blob, name, text, check) shows the link, with `text`,
// the file to be saved as `name`, once `check()` (when given) resolves to true at each press;
// offer(null) takes it away.
export function offering(element) {
  let blob = null;
  let url = null;
  let check = null;
  let checked = false; // the click under way passed the check
  const made = () => {
    if (blob === null || url !== null) return;
    url = URL.createObjectURL(blob);
    element.href = url;
  };
  for (const kind of GOING_FOR) element.addEventListener(kind, made);
  element.addEventListener("click", (event) => {
    made();
    if (check === null || checked) {
      checked = false;
      return;
    }
    event.preventDefault();
    const offered = blob;
    check().then((passed) => {
      if (!passed || blob !== offered) return;
      checked = true;
      element.click();
    });
  });
  return {
    offer(newBlob, name, text, newCheck = null) {
      if (url !== null) URL.revokeObjectURL(url);
      url = null;
      blob = newBlob;
      check = newCheck;
      checked = false;
      element.hidden = blob === null;
      if (blob === null) {
        element.removeAttribute("href");
        return;
      }
      element.href = PENDING;
      element.download = name;
      element.textContent = text;
    },
  };
}
