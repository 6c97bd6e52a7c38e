// SPDX-License-Identifier: MIT
// web/page/pager.js: the control for the pages of the figures and the parts of the report,
// driven through a stand-in DOM (dom.mjs).
import assert from "node:assert/strict";
import { test } from "node:test";
import { StandInElement, installDocument } from "./dom.mjs";

installDocument();
const pager = await import("../../../web/page/pager.js");

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// A control of `count` pages whose `show` records each page asked and its signal.
async function made(count, show = async () => {}) {
  const nav = new StandInElement("nav");
  nav.hidden = true;
  nav.append("left over");
  const asked = [];
  const failed = [];
  const within = new AbortController();
  const first = pager.make(
    nav,
    count,
    "Page",
    (page, signal) => {
      asked.push({ page, signal });
      return show(page, signal);
    },
    (error) => failed.push(error.message),
    within.signal,
  );
  await first;
  return { nav, asked, failed, within };
}

// The parts of a control: its buttons and its number field.
function parts(nav) {
  const [previous, label, next] = nav.children;
  return { previous, next, field: label.children[1], label };
}

test("one page: no control, and the page shown", async () => {
  for (const count of [0, 1]) {
    const { nav, asked } = await made(count);
    assert.deepEqual([nav.hidden, nav.children.length], [true, 0], `${count} pages`);
    assert.deepEqual(
      asked.map(({ page }) => page),
      [0],
      `${count} pages`,
    );
  }
});

test("several pages: Previous, the number of the page and Next, each going where it says", async () => {
  const { nav, asked } = await made(3);
  const { previous, next, field, label } = parts(nav);
  assert.equal(nav.hidden, false);
  assert.deepEqual([previous.text, label.text, next.text], ["Previous", "Page  of 3", "Next"]);
  assert.deepEqual([previous.type, next.type, field.type], ["button", "button", "number"]);
  assert.deepEqual([field.min, field.max, field.value], [1, 3, 1]);
  assert.equal(field.getAttribute("aria-label"), "Page number, of 3");
  const steps = [
    // what is done, the page then shown, and whether Previous and Next are disabled
    [() => next.click(), 1, false, false],
    [() => next.click(), 2, false, true],
    [() => next.click(), 2, false, true], // past the last: the last again
    [() => previous.click(), 1, false, false],
    [
      () => {
        field.value = "1";
        field.dispatchEvent(new Event("change"));
      },
      0,
      true,
      false,
    ],
    [
      () => {
        field.value = "9";
        field.dispatchEvent(new Event("change"));
      },
      2,
      false,
      true,
    ],
    [
      () => {
        field.value = "";
        field.dispatchEvent(new Event("change"));
      },
      0,
      true,
      false,
    ],
  ];
  assert.deepEqual([previous.disabled, next.disabled], [true, false], "the first page");
  for (const [k, [act, page, previousDisabled, nextDisabled]] of steps.entries()) {
    act();
    await tick();
    assert.equal(asked.at(-1).page, page, `step ${k}`);
    assert.equal(field.value, page + 1, `step ${k}: the field says it`);
    assert.deepEqual(
      [previous.disabled, next.disabled],
      [previousDisabled, nextDisabled],
      `step ${k}`,
    );
  }
  assert.ok(
    asked.slice(0, -1).every(({ signal }) => signal.aborted),
    "each page shown abandons the one before",
  );
  assert.equal(asked.at(-1).signal.aborted, false);
  pager.clear(nav);
  assert.deepEqual([nav.hidden, nav.children.length], [true, 0]);
});

test("a page that fails is said, unless another was chosen meanwhile or the whole abandoned", async () => {
  const failing = async (page, signal) => {
    await tick();
    if (page === 1 || signal.aborted) throw new Error(`page ${page} failed`);
  };
  const { nav, failed, within, asked } = await made(3, failing);
  await tick();
  assert.deepEqual(failed, [], "the first page is fine");
  const { next } = parts(nav);
  next.click();
  await tick();
  await tick();
  assert.deepEqual(failed, ["page 1 failed"]);
  next.click(); // page 2, then page 1 again at once: page 2's failure is not said
  parts(nav).previous.click();
  await tick();
  await tick();
  assert.deepEqual(failed, ["page 1 failed", "page 1 failed"]);
  within.abort(new Error("abandoned"));
  assert.ok(asked.at(-1).signal.aborted, "the whole abandoned, the page too");
});

test("the page a field or a button asks for, and the buttons disabled on it", () => {
  assert.deepEqual(
    [pager.pageOf(-3, 15), pager.pageOf(20, 15), pager.pageOf("", 15), pager.pageOf(2.7, 15)],
    [0, 14, 0, 2],
  );
  assert.deepEqual(
    [pager.disabled(0, 15), pager.disabled(1, 15), pager.disabled(14, 15)],
    [
      { previous: true, next: false },
      { previous: false, next: false },
      { previous: false, next: true },
    ],
  );
});
