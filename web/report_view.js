// SPDX-License-Identifier: MIT
// The report, as the program printed it: read from its Blob in parts of about PART_BYTES, each
// cut at a line start, laid out in blocks of BLOCK_LINES lines, since no engine lays out a box of
// millions of lines. A small report keeps all its text in the page, where Find finds it, a screen
// reader reads it and a selection copies it; a large one's blocks hold their text only near the
// screen. A link offers the whole report as a file.
"use strict";

const reportView = (() => {
  const PART_BYTES = 8 << 20;
  const BLOCK_LINES = 1000;
  // No line of the report is longer than this (a heading with a name of 256 bytes, a message with
  // a long path: the page's paths are file names).
  const LONGEST_LINE = 8192;
  const LINE_END = 10;
  const box = document.getElementById("report");
  const pages = document.getElementById("report-pages");
  const link = document.getElementById("report-download");

  // The blocks of the part on the page: each block's bytes, and the decoder they are shown by.
  const blocks = new WeakMap();
  let decoder = null;
  let keepAll = false;

  function fill(block) {
    block.textContent = decoder.decode(blocks.get(block));
    block.dataset.shown = "true";
  }

  const watch = new IntersectionObserver((sightings) => {
    for (const { target: block, isIntersecting } of sightings) {
      if (isIntersecting) {
        fill(block);
      } else if (block.dataset.shown && !keepAll) {
        block.textContent = "";
        delete block.dataset.shown;
      }
    }
  }, { rootMargin: "200px" });

  function clear() {
    watch.disconnect();
    box.replaceChildren();
    box.removeAttribute("aria-busy");
    pager.clear(pages);
    link.hidden = true;
    if (link.href) URL.revokeObjectURL(link.href);
    link.removeAttribute("href");
  }

  // Shows that the report is on its way: what was there is gone at once.
  function expect() {
    clear();
    box.setAttribute("aria-busy", "true");
  }

  // Shows that nothing more is on its way (the conversion failed).
  function settle() {
    box.removeAttribute("aria-busy");
  }

  // The offset of the first line start at or after `offset` in `report`.
  async function lineStart(report, offset) {
    if (offset === 0 || offset >= report.size) return Math.min(offset, report.size);
    const bytes = new Uint8Array(await report.slice(offset - 1, offset - 1 + LONGEST_LINE)
      .arrayBuffer());
    const end = bytes.indexOf(LINE_END);
    return end < 0 ? report.size : offset + end;
  }

  // The block of `bytes` from `from`: where it ends, and its count of lines.
  function blockFrom(bytes, from) {
    let to = from;
    let lines = 0;
    while (lines < BLOCK_LINES && to < bytes.length) {
      const lineEnd = bytes.indexOf(LINE_END, to);
      to = lineEnd < 0 ? bytes.length : lineEnd + 1;
      ++lines;
    }
    return [to, lines];
  }

  // Shows part `part` of `report`; stops at once when `signal` is aborted.
  async function showPart(report, part, signal) {
    box.setAttribute("aria-busy", "true");
    try {
      await layPart(report, part, signal);
    } finally {
      if (!signal.aborted) box.removeAttribute("aria-busy");  // else a newer page's to say
    }
    performance.mark("page:report");
  }

  async function layPart(report, part, signal) {
    const [start, end] = await Promise.all([lineStart(report, part * PART_BYTES),
                                            lineStart(report, (part + 1) * PART_BYTES)]);
    const bytes = new Uint8Array(await report.slice(start, end).arrayBuffer());
    signal.throwIfAborted();
    watch.disconnect();
    box.replaceChildren();
    const pause = turns.pacer(signal);
    for (let from = 0, to = 0, lines = 0; from < bytes.length; from = to) {
      [to, lines] = blockFrom(bytes, from);
      const block = document.createElement("pre");
      block.style.setProperty("--lines", lines);
      block.dataset.lines = lines;
      blocks.set(block, bytes.subarray(from, to));
      if (keepAll) fill(block);
      box.append(block);
      watch.observe(block);
      await pause();
    }
  }

  // Shows `report` (a Blob), in the code page of `textDecoder`, with its link named `fileName`;
  // `small`: all its text stays in the page. `signal` ends it, and the parts shown later; a part
  // that fails goes to `fail`.
  async function show(report, { textDecoder, fileName, small, fail }, signal) {
    clear();
    decoder = textDecoder;
    keepAll = small;
    link.href = URL.createObjectURL(report);
    link.download = fileName;
    link.textContent = `Download the report, ${fileName}`;
    link.hidden = false;
    const parts = Math.ceil(report.size / PART_BYTES);
    if (parts === 0) return;
    const shown = pager.make(pages, parts, "Part",
                             (part, partSignal) => showPart(report, part, partSignal), fail);
    signal.addEventListener("abort", shown.abort, { once: true });
    await shown.first;
  }

  // The blocks on the page again, in the code page of `textDecoder`.
  function redecode(textDecoder) {
    decoder = textDecoder;
    for (const block of box.querySelectorAll("pre[data-shown]")) fill(block);
  }

  return { show, expect, settle, clear, redecode };
})();
