// SPDX-License-Identifier: MIT
// A download's link: its Blob's URL made once the user goes for it, and never the URL of a Blob
// offered before.
import assert from "node:assert/strict";
import { test } from "node:test";
import { offering } from "../../../web/page/download.js";

// A link, as far as the offer uses it.
function linkElement() {
  const element = new EventTarget();
  Object.assign(element, { hidden: true, download: "", textContent: "" });
  element.removeAttribute = (name) => {
    delete element[name];
  };
  return element;
}

test("a Blob's URL is made as the user goes for the link, once, and let go with the offer", async () => {
  for (const going of ["pointerdown", "focus", "click", "contextmenu"]) {
    const element = linkElement();
    const download = offering(element);
    download.offer(new Blob(["first"]), "a.eq", "Download a.eq");
    assert.deepEqual(
      [element.hidden, element.href, element.download, element.textContent],
      [false, "#", "a.eq", "Download a.eq"],
      "offered, no URL made yet",
    );
    element.dispatchEvent(new Event(going));
    const first = element.href;
    assert.equal(await (await fetch(first)).text(), "first", going);
    element.dispatchEvent(new Event(going));
    assert.equal(element.href, first, `${going}: made once`);

    download.offer(new Blob(["second"]), "b.eq", "Download b.eq");
    assert.equal(element.href, "#", `${going}: the new offer's URL not made yet`);
    await assert.rejects(fetch(first), undefined, `${going}: the URL before is let go`);
    element.dispatchEvent(new Event(going));
    assert.equal(await (await fetch(element.href)).text(), "second", going);

    download.offer(null);
    assert.deepEqual([element.hidden, "href" in element], [true, false], `${going}: taken away`);
    element.dispatchEvent(new Event(going));
    assert.equal("href" in element, false, `${going}: nothing to make a URL of`);
  }
});

test("an offer with a check: each press waits for it, and the download is given only when it passes", async () => {
  const element = linkElement();
  const clicks = [];
  element.click = () => {
    const event = new Event("click", { cancelable: true });
    element.dispatchEvent(event);
    clicks.push(event.defaultPrevented ? "held" : "given");
  };
  const revoked = [];
  const revoke = URL.revokeObjectURL;
  URL.revokeObjectURL = (url) => {
    revoked.push(url);
    revoke(url);
  };
  try {
    const download = offering(element);
    const answers = [];
    const check = () => new Promise((resolve) => answers.push(resolve));
    download.offer(new Blob(["mine"]), "mine.eq", "Download mine.eq", check);
    assert.deepEqual(revoked, [], "no URL was made yet, so none is let go");
    const table = [
      // what the check answers, the clicks that follow the press
      [true, ["held", "given"]],
      [false, ["held"]],
      [true, ["held", "given"]], // each press is checked again
    ];
    for (const [passes, expected] of table) {
      clicks.length = 0;
      element.click();
      assert.deepEqual(clicks, ["held"], "the press waits for the check");
      answers.shift()(passes);
      await new Promise((resolve) => setTimeout(resolve, 0));
      assert.deepEqual(clicks, expected, `the check answered ${passes}`);
    }
    // A new offer while a check is under way: the old download is never given.
    clicks.length = 0;
    element.click();
    download.offer(new Blob(["newer"]), "mine.eq", "Download mine.eq", check);
    assert.equal(revoked.length, 1, "the URL of the offer before is let go");
    answers.shift()(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    assert.deepEqual(clicks, ["held"]);
    // Without a check, a press is the download at once.
    download.offer(new Blob(["report"]), "r.txt", "Download r.txt");
    clicks.length = 0;
    element.click();
    assert.deepEqual(clicks, ["given"]);
  } finally {
    URL.revokeObjectURL = revoke;
  }
});
