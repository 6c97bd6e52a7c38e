# SPDX-License-Identifier: MIT
"""Makes the worker's script for the page: the worker, joined by esbuild from its modules and the
program's loader, becomes one string, from which the page starts each worker as a Blob, and the
program's WebAssembly becomes a base64 string, which the page compiles once for all its workers.
These are the two globals the page's modules take from the build. The page loads the result with
<script src>, as its other script: a page opened from disk can fetch nothing, and its policy
forbids eval.

Usage: bundle_worker.py OUTPUT_JS PROGRAM_WASM WORKER_JS
"""

import base64
import json
import sys

HEADER = """// SPDX-License-Identifier: MIT
// Made by web/build/bundle_worker.py from the worker and the program: do not edit.
"use strict";
"""


def bundle(wasm_path, worker_path):
    with open(worker_path, encoding="utf-8") as f:
        source = f.read()
    with open(wasm_path, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    # A script inside a page ends at the first "</script": none may stand in the strings.
    worker = json.dumps(source).replace("</", "<\\/")
    return (f"{HEADER}const trelvoxWorkerSource = {worker};\n"
            f"const trelvoxProgram = \"{wasm}\";\n")


def main(output, wasm_path, worker_path):
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(bundle(wasm_path, worker_path))


if __name__ == "__main__":
    main(*sys.argv[1:])
