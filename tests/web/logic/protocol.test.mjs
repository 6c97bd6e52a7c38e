// SPDX-License-Identifier: MIT
// web/shared/protocol.js: every message is made and read through the table of kinds, so a field
// that is not declared, or one that is missing, never passes unseen.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  Message,
  declaredKinds,
  fromPage,
  message,
  received,
} from "../../../web/shared/protocol.js";

test("every kind is named once, as it is declared", () => {
  assert.deepEqual(Object.values(Message).sort(), declaredKinds().sort());
  for (const [name, kind] of Object.entries(Message)) {
    assert.equal(name, kind.replace(/[A-Z]/g, (letter) => `_${letter}`).toUpperCase(), kind);
  }
});

test("a message carries exactly the fields of its kind", () => {
  assert.deepEqual(message(Message.PROGRESS, { id: 1, library: 0 }), {
    type: "progress",
    id: 1,
    library: 0,
  });
  const table = [
    // kind, fields, what is refused
    [Message.PROGRESS, { id: 1 }, /a progress message without library/],
    [Message.PROGRESS, { id: 1, library: 0, marks: [] }, /with marks/],
    [
      Message.CONVERTED,
      { id: 1, made: true, presets: 0, reportParts: 1, read: null, runs: [] },
      /without marks/,
    ],
    [
      Message.CONVERTED,
      { id: 1, eq: null, presets: 0, reportParts: 1, read: null, runs: [], marks: [] },
      /a converted message with eq and without made/,
    ],
    [Message.FAILED, { error: "why" }, /without id/],
    [Message.DONE, { job: 1 }, /a done message with job and without id$/],
    ["figure", { id: 1 }, /an unexpected message: figure/],
  ];
  for (const [kind, fields, refused] of table) {
    assert.throws(() => message(kind, fields), refused, kind);
    assert.throws(() => received({ type: kind, ...fields }), refused, `${kind}, received`);
  }
  assert.deepEqual(received({ type: "done", id: 3 }), { id: 3 });
});

test("the kinds' names, and who sends each", () => {
  assert.equal(Message.PAGE_PIECE, "pagePiece");
  assert.equal(Message.NEED_PIECE, "needPiece");
  assert.equal(Message.REPORT_MADE, "reportMade");
  const fromThePage = [Message.CONVERT, Message.ABORT, Message.PAGE_PIECE, Message.REPORT_PART];
  assert.ok(fromThePage.every(fromPage));
  const fromAWorker = [Message.CONVERTED, Message.FAILED, Message.NEED_PIECE, Message.REPORTED];
  assert.ok(!fromAWorker.some(fromPage));
  assert.throws(() => fromPage("nothing"), /an unexpected message: nothing/);
});

test("a message refused says every field it lacks or has beyond its kind, by name", () => {
  const table = [
    // kind, fields, the whole refusal
    [Message.NOTED, { id: 1 }, "a noted message without already, also, alreadyCount"],
    [Message.DONE, { id: 1, first: 1, second: 2 }, "a done message with first, second"],
    [Message.CHOSEN, { id: 1, extra: 1 }, "a chosen message with extra and without eq, marks"],
  ];
  for (const [kind, fields, refusal] of table) {
    assert.throws(
      () => message(kind, fields),
      (error) => error.message === refusal,
      kind,
    );
  }
});
