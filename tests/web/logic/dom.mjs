// SPDX-License-Identifier: MIT
// A stand-in for the few parts of the DOM that the page's controls use, so that a Node table
// can drive them: elements that hold children, attributes and listeners, and a document that
// makes them. Installed as the global `document` by `installDocument()`.

export class StandInElement extends EventTarget {
  constructor(tag) {
    super();
    this.tagName = tag.toUpperCase();
    this.children = [];
    this.attributes = new Map();
    this.hidden = false;
    this.disabled = false;
  }

  append(...nodes) {
    this.children.push(...nodes);
  }

  replaceChildren(...nodes) {
    this.children = [...nodes];
  }

  setAttribute(name, value) {
    this.attributes.set(name, String(value));
  }

  getAttribute(name) {
    return this.attributes.get(name) ?? null;
  }

  // Its text and that of its children, elements and strings alike.
  get text() {
    return (
      this.children.map((child) => (typeof child === "string" ? child : child.text)).join("") +
      (this.textContent ?? "")
    );
  }

  click() {
    this.dispatchEvent(new Event("click"));
  }
}

export function installDocument() {
  globalThis.document = { createElement: (tag) => new StandInElement(tag) };
}
