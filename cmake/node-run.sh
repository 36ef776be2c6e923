#!/bin/sh
# Runs a program built by the wasm preset (its .js loader beside its .wasm) under the node on PATH.
# emscripten 3.1.6's loader takes node's fetch, when node has one, for a browser's and fails to read the
# .wasm file through it: without fetch it reads the file from disk. Output to pipes is written as the
# program writes it (node-blocking-output.js).
here=$(cd "$(dirname "$0")" && pwd)
exec node --no-experimental-fetch --require "$here/node-blocking-output.js" "$@"
