#pragma once
// Holds the test program's exit until every other thread of it has finished starting or ending.
//
// Wine 8 crashes, with SIGSEGV in its own signal handling, when a process ends while one of its threads is
// still being set up: the end stops that thread with a signal before Wine has given the thread its state,
// and Wine's handler faults. GoogleTest on Windows starts such threads: the first use of its per-thread
// state on a thread (a SCOPED_TRACE, a failure) starts one that waits for that thread's end to free its
// part. A short case ends a millisecond later, often before the new thread has run; on a loaded machine
// now and then before Wine has set it up.
//
// The gate counts a thread as running from its thread-attach notification (after Wine's set-up, before any
// of its code) to its thread-detach one. At exit, a handler registered before main waits until every other
// thread of the process is running, or gone. Windows only: elsewhere a process ends its threads safely.

// Threads of this process, other than the calling one, that have been created but are not yet running,
// or have stopped running and are not yet gone. -1 if the system cannot list them.
int threadsStartingOrEnding();

// Waits until threadsStartingOrEnding() is 0, at most about `limitMilliseconds`; whether it came to 0.
bool waitForThreadStartsAndEnds(unsigned limitMilliseconds);
