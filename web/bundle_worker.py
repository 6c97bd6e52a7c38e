# SPDX-License-Identifier: MIT
"""Joins the worker's sources into one script for the page: the program (Emscripten's loader,
trelvox.js), the protocol and the worker's own files become one string, from which the page
starts each worker as a Blob, and the program's WebAssembly becomes a base64 string, which the
page compiles once for all its workers. The page loads the result with <script src>, as any of
its scripts: a page opened from disk can fetch nothing, and its policy forbids eval.

Usage: bundle_worker.py OUTPUT_JS PROGRAM_WASM SOURCE_JS...
"""

import base64
import json
import sys

HEADER = """// SPDX-License-Identifier: MIT
// Made by web/bundle_worker.py from the program and the worker's sources: do not edit.
"use strict";
"""


def bundle(wasm_path, sources):
    parts = []
    for path in sources:
        with open(path, encoding="utf-8") as f:
            parts.append(f"// ---- {path.rsplit('/', 1)[-1]} ----\n{f.read()}")
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    # A script inside a page ends at the first "</script": none may stand in the strings.
    worker = json.dumps("\n".join(parts)).replace("</", "<\\/")
    return (f"{HEADER}const trelvoxWorkerSource = {worker};\n"
            f"const trelvoxProgram = \"{wasm}\";\n")


def main(output, wasm_path, *sources):
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(bundle(wasm_path, sources))


if __name__ == "__main__":
    main(*sys.argv[1:])
