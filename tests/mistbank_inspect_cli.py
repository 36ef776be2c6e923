#!/usr/bin/python3
"""The command line of mistbank-inspect as scripts use it: exit codes and the messages beside them.

  mistbank_inspect_cli.py [--emulator RUNNER] [--misbehaving MODULE] TOOL MODULE FOREIGN_MODULE...

TOOL is the built mistbank-inspect, run through RUNNER when given (Wine for the Windows build); MODULE the
built vx_mistbank.p; each FOREIGN_MODULE a module file the host must turn away, named after its fault
(foreign_no_descriptor.p, foreign_magic.p, foreign_version.p).
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

# Those of mistbank-render: a missing or foreign file is bad input, as a wrong command line is.
OK, MODULE_FAILURE, BAD_INPUT = 0, 1, 2

# What the output says for each foreign module, by file name.
FOREIGN_MESSAGES = {
    "foreign_no_descriptor.p": "exports no _mod_descrip",
    "foreign_magic.p": "magic number is 0x19941204, not 0x04121994",
    "foreign_version.p": "descriptor version is 2",
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--emulator")
    parser.add_argument("tool")
    parser.add_argument("--misbehaving", help="a module file that breaks the host's contract")
    parser.add_argument("module")
    parser.add_argument("foreign", nargs="+")
    args = parser.parse_args()
    runner = [args.emulator] if args.emulator else []

    with tempfile.TemporaryDirectory() as scratch:
        text_file = os.path.join(scratch, "notes.p")
        with open(text_file, "w") as notes:
            notes.write("Not a module: a text file named like one.\n")
        cases = [
            # arguments, exit code, text in the output
            (["--help"], OK, "Exit codes (those of mistbank-render):"),
            ([], BAD_INPUT, "Usage: mistbank-inspect MODULE_FILE"),
            (["--verbose", args.module], BAD_INPUT, "unknown option --verbose"),
            ([args.module, args.module], BAD_INPUT, "expected one module file, got 2 arguments"),
            ([os.path.join(scratch, "missing.p")], BAD_INPUT, "no such file"),
            ([text_file], BAD_INPUT, "not a module file for this system"),
            ([args.module], OK, "Host checks   passed"),
        ]
        if args.misbehaving:
            cases.append(([args.misbehaving], MODULE_FAILURE, "breaks the host's contract"))
        for foreign in args.foreign:
            cases.append(([foreign], BAD_INPUT, FOREIGN_MESSAGES[os.path.basename(foreign)]))

        # In parallel: under Wine each start takes seconds.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
            results = list(pool.map(
                lambda case: subprocess.run(runner + [args.tool] + case[0], capture_output=True, text=True), cases))

        failures = 0
        report = ""
        for (arguments, code, text), result in zip(cases, results):
            output = result.stdout + result.stderr
            if arguments == [args.module]:
                report = result.stdout
            shown = " ".join(os.path.basename(a) for a in arguments) or "(no arguments)"
            if result.returncode != code or text not in output:
                failures += 1
                print(f"FAIL {shown}: exit {result.returncode} (expected {code}), "
                      f"expected the text {text!r} in:\n{output}")
            else:
                print(f"ok   {shown}: exit {code}")

        # The report on the module: the panel's colour control edits the "Color" parameter, and the sample
        # is the documented ray's, optical depth 5/7 and opacity 1 - exp(-5/7).
        for text in ("0x8003   Fog Color      color-env", "Fog Color      \"Color\"        1 1 1",
                     "optical depth  0.71428571 0.71428571 0.71428571", "color          0.51045834"):
            if text not in report:
                failures += 1
                print(f"FAIL the report lacks {text!r}:\n{report}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
