// SPDX-License-Identifier: MIT
// web/page/download.js: a button whose press makes the file, a check first, and saves it through
// an anchor that is on the page only while it is clicked; nothing else holds the file's address.
import assert from "node:assert/strict";
import { test } from "node:test";
import { offering, save } from "../../../web/page/download.js";

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// A button, as far as an offer uses it.
function buttonElement() {
  const element = new EventTarget();
  const attributes = new Map();
  Object.assign(element, {
    hidden: true,
    textContent: "",
    setAttribute: (name, value) => attributes.set(name, String(value)),
    removeAttribute: (name) => attributes.delete(name),
    hasAttribute: (name) => attributes.has(name),
    click: () => element.dispatchEvent(new Event("click")),
  });
  return element;
}

// An offering whose saves are recorded, and the makes it was given, each answered by the test.
function offered() {
  const button = buttonElement();
  const saved = [];
  const download = offering(button, (blob, name) => saved.push([blob, name]));
  const answers = [];
  const make = () => new Promise((resolve) => answers.push(resolve));
  return { button, saved, download, answers, make };
}

test("a press makes the file and saves it only when the make gives one", async () => {
  const { button, saved, download, answers, make } = offered();
  download.offer(make, "mine.eq", "Download mine.eq");
  assert.deepEqual([button.hidden, button.textContent], [false, "Download mine.eq"]);
  const mine = new Blob(["mine"]);
  const table = [
    // what the make gives, what is saved
    [mine, [[mine, "mine.eq"]]],
    [null, []], // the check did not pass
    [mine, [[mine, "mine.eq"]]], // each press is made, and checked, anew
  ];
  for (const [given, expected] of table) {
    saved.length = 0;
    button.click();
    assert.equal(button.hasAttribute("aria-busy"), true, "busy while it is made");
    assert.deepEqual(saved, [], "nothing is saved before the make answers");
    answers.shift()(given);
    await tick();
    assert.deepEqual(saved, expected, `the make gave ${given}`);
    assert.equal(button.hasAttribute("aria-busy"), false, "no longer busy");
  }
  download.offer(null);
  assert.equal(button.hidden, true, "taken away");
  button.click();
  await tick();
  assert.deepEqual([answers.length, saved.length], [0, 1], "no press of an offer taken away");
});

test("a press under way takes no second press, and one outlived by its offer saves nothing", async () => {
  const { button, saved, download, answers, make } = offered();
  download.offer(make, "mine.eq", "Download mine.eq");
  button.click();
  button.click();
  assert.equal(answers.length, 1, "one make for two presses");
  answers.shift()(new Blob(["first"]));
  await tick();
  assert.equal(saved.length, 1);
  for (const [what, change] of [
    ["replaced", () => download.offer(() => make(), "new.eq", "Download new.eq")],
    ["taken away", () => download.offer(null)],
  ]) {
    saved.length = 0;
    download.offer(make, "mine.eq", "Download mine.eq");
    button.click();
    change();
    answers.shift()(new Blob(["of the offer before"]));
    await tick();
    assert.deepEqual(saved, [], `the offer ${what} during the press`);
  }
});

test("a save clicks an anchor that leaves the page at once, and lets its address go after", async () => {
  const appended = [];
  const clicked = [];
  const page = {
    body: { append: (element) => appended.push(element) },
    createElement: (tag) => {
      const element = {
        tag,
        click: () =>
          clicked.push({ href: element.href, download: element.download, in: element.in }),
        remove: () => {
          element.in = false;
        },
      };
      element.in = true;
      return element;
    },
  };
  const revoked = [];
  const revoke = URL.revokeObjectURL;
  URL.revokeObjectURL = (url) => {
    revoked.push(url);
    revoke(url);
  };
  try {
    save(new Blob(["saved"]), "mine.eq", { page, kept: 20 });
    assert.equal(appended.length, 1);
    const [anchor] = appended;
    assert.deepEqual([anchor.tag, anchor.hidden, anchor.in], ["a", true, false], "gone at once");
    assert.deepEqual(clicked, [{ href: anchor.href, download: "mine.eq", in: true }]);
    assert.equal(await (await fetch(anchor.href)).text(), "saved", "the address is the Blob's");
    assert.deepEqual(revoked, [], "kept while the browser takes the Blob");
    await new Promise((resolve) => setTimeout(resolve, 40));
    assert.deepEqual(revoked, [anchor.href], "let go after the margin");
  } finally {
    URL.revokeObjectURL = revoke;
  }
});
