#pragma once
// What a fuzz target does when its oracle fails: say what broke and abort, which libFuzzer takes as a
// finding and keeps the input that caused it.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzzFinding(const char *what, const char *detail = "") {
  std::fprintf(stderr, "fuzz finding: %s%s%s\n", what, *detail ? ": " : "", detail);
  std::abort();
}

inline void fuzzRequire(bool holds, const char *what, const char *detail = "") {
  if (!holds) fuzzFinding(what, detail);
}
