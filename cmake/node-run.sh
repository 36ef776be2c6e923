#!/bin/sh
# Runs a program built by the wasm preset (its .js loader beside its .wasm) under the node on PATH.
# emscripten 3.1.6's loader takes node's fetch, when node has one, for a web page's and fails to read the
# .wasm file through it: node without fetch reads the file from disk.
exec node --no-experimental-fetch "$@"
