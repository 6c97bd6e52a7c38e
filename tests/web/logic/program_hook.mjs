// SPDX-License-Identifier: MIT
// Resolves "trelvox-program", the name the worker imports the program's loader by (esbuild joins
// it so in the build), to the loader the web build made (program.mjs registers this hook).
let loader = null;

export function initialize(data) {
  loader = data.loader;
}

export function resolve(specifier, context, next) {
  if (specifier === "trelvox-program")
    return { url: loader, format: "commonjs", shortCircuit: true };
  return next(specifier, context);
}
