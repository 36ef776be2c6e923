#!/usr/bin/env bash
# Branch coverage of the module's layers (records/, module/, framework/, effect/) under the whole test
# suite: the coverage preset's build (g++ --coverage, no optimisation, in build/coverage), its tests run
# afresh, then gcovr's branch report of those folders, every line with a branch no test takes, and the
# branches marked as out of every host's reach. A measuring tool, not part of CI's run (some 15 minutes on
# 4 cores, the build included). Everything it writes stays in build/coverage.
#   bash scripts/coverage.sh [ctest arguments...]   VX_JOBS=n: build and test jobs (default 4)
#   bash scripts/coverage.sh --report               the report of the last run's counts, nothing run
#
# Left out of the counts: the branches the compiler adds for exceptions (what --exclude-throw-branches
# drops, here across every copy of a function, below) and those on lines without code of their own
# (--exclude-unreachable-branches), which no source line asks for, and the lines marked GCOVR_EXCL_BR_LINE
# (or between GCOVR_EXCL_BR_START and _STOP), each with its reason beside the mark. The preset builds the
# always-inline functions out of line, so that a branch counts once rather than once per caller.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/coverage
jobs=${VX_JOBS:-4}

tests_status=0
if [ "${1:-}" = --report ]; then
  [ -d "$build" ] || { echo "coverage: no build in $build yet" >&2; exit 1; }
else
  if ! configure_output=$(cmake --preset coverage 2>&1); then
    printf '%s\n' "$configure_output" >&2
    echo "configure of coverage failed" >&2
    exit 1
  fi
  cmake --build --preset coverage -j "$jobs"
  # The counts of this run alone: those of an earlier run go first. Left to the other presets, as they
  # measure the build rather than the module: module_file_facts (the module file's exported symbols, to
  # which this build's libgcov adds its own), the load soak (process memory and thread slots across 1000
  # loads, each of which also runs libgcov's start and end in this build; 4160 bytes against its 4096 in
  # one run) and mistbank_render_cli (its four concurrent renders outlast the script's 300 s under atomic
  # counters). The module's paths they take are taken by other tests too.
  find "$build" -name '*.gcda' -delete
  ctest --preset coverage -j "$jobs" -E '^module_file_facts|LoadSoak|^mistbank_render_cli$' "$@" ||
    tests_status=$?
fi

# gcov and gcovr put their files in the temporary folder: the build folder's own.
export TMPDIR=$build/coverage-tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
cd "$build"
filters=()
for folder in records module framework effect; do filters+=(--filter "$root/$folder/"); done
gcovr --root "$root" --object-directory "$build" "${filters[@]}" -j "$jobs" \
  --exclude-unreachable-branches --json "$TMPDIR/gcov.json"

# A header that a source includes through its library's folder in the build (include/<library>/...) is
# the source tree's file under another name: its counts join those of that file. The throw edges go here,
# as --exclude-throw-branches would drop them: gcov tags an edge as a throw only in a copy of a function
# that ran, so an edge tagged in any object file's copy goes from every copy. Then the report, and the
# lines with a branch no test takes (file:line, branches taken of all, the line itself).
/usr/bin/python3 - "$TMPDIR/gcov.json" "$TMPDIR/merged.json" <<'PYTHON'
import json, re, sys
from collections import defaultdict
report = json.load(open(sys.argv[1]))
throws = defaultdict(set)  # (file, line) -> indices of throw edges in any copy
for entry in report["files"]:
    entry["file"] = re.sub(r"^build/coverage/include/[^/]+/", "", entry["file"])
    for line in entry["lines"]:
        for index, branch in enumerate(line["branches"]):
            if branch["throw"]:
                throws[entry["file"], line["line_number"]].add(index)
for entry in report["files"]:
    for line in entry["lines"]:
        dropped = throws.get((entry["file"], line["line_number"]), set())
        line["branches"] = [b for i, b in enumerate(line["branches"]) if i not in dropped]
json.dump(report, open(sys.argv[2], "w"))
PYTHON
gcovr --root "$root" -a "$TMPDIR/merged.json" -b --txt "$build/coverage-branches.txt" \
  --json "$build/coverage.json"
cat "$build/coverage-branches.txt"

echo
echo "Lines with a branch no test takes:"
/usr/bin/python3 - "$root" "$build/coverage.json" <<'PYTHON' | tee "$build/coverage-untaken.txt"
import json, sys
root, report = sys.argv[1], sys.argv[2]
untaken = 0
for entry in sorted(json.load(open(report))["files"], key=lambda e: e["file"]):
    source = open(f"{root}/{entry['file']}", encoding="utf-8").read().splitlines()
    for line in entry["lines"]:
        branches = line["branches"]
        taken = sum(1 for b in branches if b["count"] > 0)
        if line["gcovr/noncode"] or line["gcovr/excluded"] or taken == len(branches):
            continue
        untaken += len(branches) - taken
        print(f"  {entry['file']}:{line['line_number']}: {taken} of {len(branches)} taken: "
              f"{source[line['line_number'] - 1].strip()}")
print(f"{untaken} branches untaken")
PYTHON

echo
echo "Branches marked as out of every host's reach:"
(cd "$root" && grep -rn 'GCOVR_EXCL_BR_\(LINE\|START\)' records module framework effect | sed 's/^/  /') ||
  echo "  none"
rm -rf "$TMPDIR"
if [ "$tests_status" -ne 0 ]; then
  echo "coverage: some tests failed (ctest status $tests_status); the counts above are of the run as it went" >&2
fi
exit "$tests_status"
