// Loaded by node-run.sh before a program: its output to a pipe is written before each write returns. Node
// writes to pipes in the background otherwise, and what is still pending when emscripten's exit ends the
// process is lost (a test runner reading the pipe then sees the output cut short).
for (const stream of [process.stdout, process.stderr]) {
  if (stream._handle && typeof stream._handle.setBlocking === 'function') stream._handle.setBlocking(true);
}
