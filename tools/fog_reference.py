#!/usr/bin/python3
r"""Checks the fog's optical depth against exact arithmetic.

Runs fog_accuracy (optionally through an emulator such as cmake/wine-run.sh), takes each case's
falloff f, exponent e, floored slope d, near height h0 and length L as exact numbers, and compares the
optical depth tau that integrateFog handed over with the integral

    tau = integral over t in [0, L] of (f * (h0 + d*t))^(-e) dt
        = (h1^(1-e) - h0^(1-e)) / (f^e * (1-e) * d),  h1 = h0 + d*L exactly,
        = ln(h1/h0) / (f * d)                          at e == 1,

evaluated with mpmath at 50 digits. The subtraction cancels near e = 1 and where h1 is close to h0, so
every case is evaluated again at twice the digits until two evaluations agree to 1e-30.

Reports the worst relative error of tau over the cases whose reference lies in [1e-6, 50], with its
inputs, and counts. Exit code 0 when the worst is within the bound and every tau is finite, 1 when not,
2 on usage or tool errors.

A big sweep by hand, one target at a time (BUILD is that target's build folder; from the source folder),
printing the worst case of that target; --jobs spreads the reference over processes:
    /usr/bin/python3 tools/fog_reference.py --cases 200000 --jobs 8 BUILD/tools/fog_accuracy
    /usr/bin/python3 tools/fog_reference.py --cases 200000 --jobs 8 \
        --emulator cmake/wine-run.sh BUILD/tools/fog_accuracy.exe
"""

import argparse
import collections
import math
import multiprocessing
import shlex
import subprocess
import sys

try:
    import mpmath
except ImportError:
    print("fog_reference: mpmath is missing (Debian's python3-mpmath; run it with /usr/bin/python3, "
          "or run scripts/setup.sh)", file=sys.stderr)
    sys.exit(2)

REFERENCE_RANGE = (1e-6, 50.0)
START_DIGITS = 50
AGREEMENT = mpmath.mpf("1e-30")
MAX_DIGITS = 1600
FIELDS = ("falloff", "exponent", "slope", "nearHeight", "length", "opticalDepth")

# One case checked: its printed doubles, the reference as a double, tau's relative error, and whether
# START_DIGITS sufficed for the reference.
Checked = collections.namedtuple("Checked", "case reference error plain")


def depth_at(digits, f, e, d, h0, length):
    """The exact integral of the density along the segment, rounded to the given digits."""
    with mpmath.workdps(digits):
        f, e, d, h0, length = (mpmath.mpf(x) for x in (f, e, d, h0, length))
        # The far height without rounding: d*L and h0 + d*L are exact.
        h1 = mpmath.fadd(h0, mpmath.fmul(d, length, exact=True), exact=True)
        if e == 1:
            return mpmath.log(h1 / h0) / (f * d)
        a = mpmath.fsub(1, e, exact=True)
        return (mpmath.power(h1, a) - mpmath.power(h0, a)) / (mpmath.power(f, e) * a * d)


def reference_depth(case):
    """(reference tau, whether START_DIGITS sufficed)."""
    digits = START_DIGITS
    value = depth_at(digits, *case)
    while True:
        finer = depth_at(2 * digits, *case)
        if abs(finer - value) <= AGREEMENT * abs(finer):
            return finer, digits == START_DIGITS
        digits *= 2
        if digits > MAX_DIGITS:
            raise ArithmeticError("no reference at %d digits for %r" % (MAX_DIGITS, case))
        value = finer


def category(exponent, slope, near_height, length):
    if exponent == 1:
        shape = "exponent exactly 1"
    elif abs(exponent - 1) <= 1e-3:
        shape = "exponent within 1e-3 of 1"
    else:
        shape = "other exponents"
    # A deep fall ends under a quarter of its near height: the far height's rounding error matters there.
    deep = slope < 0 and near_height + slope * length < 0.25 * near_height
    ray = "level" if slope == 1e-7 else "rising" if slope > 0 else "deep fall" if deep else "falling"
    return "%s, %s" % (shape, ray)


def parse_cases(text):
    cases = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split()
        if len(words) != len(FIELDS):
            raise ValueError("line %d: %d fields, expected %d: %r" % (number, len(words), len(FIELDS), line))
        cases.append(tuple(float.fromhex(w) for w in words))
    return cases


def evaluate(case):
    *inputs, tau = case
    reference, plain = reference_depth(tuple(inputs))
    # A segment of positive length has a positive reference; the error is rounded once, to a double.
    error = float(abs(mpmath.mpf(tau) - reference) / reference) if math.isfinite(tau) else math.inf
    return Checked(case, float(reference), error, plain)


def describe(checked):
    lines = []
    for name, value in zip(FIELDS + ("reference",), checked.case + (checked.reference,)):
        lines.append("    %-12s %-24s (%s)" % (name, value.hex(), repr(value)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program", help="the fog_accuracy program of one build")
    parser.add_argument("--cases", type=int, default=2000, help="number of cases (default 2000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sweep (default 1)")
    parser.add_argument("--bound", type=float, default=1e-12, help="largest relative error allowed (default 1e-12)")
    parser.add_argument("--emulator", default="",
                        help="command that runs the program, split like a shell does (win32: cmake/wine-run.sh)")
    parser.add_argument("--jobs", type=int, default=1, help="processes for the reference (default 1)")
    try:
        args = parser.parse_args()
    except SystemExit as stop:
        sys.exit(0 if stop.code == 0 else 2)
    if args.cases < 1 or args.seed < 0 or args.jobs < 1 or not args.bound > 0:
        parser.print_usage(sys.stderr)
        sys.exit(2)

    command = shlex.split(args.emulator) + [args.program, "--cases", str(args.cases), "--seed", str(args.seed)]
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    except OSError as failure:
        print("fog_reference: cannot run %s: %s" % (shlex.join(command), failure), file=sys.stderr)
        sys.exit(2)
    if run.returncode != 0:
        print("fog_reference: %s exited with %d\n%s" % (shlex.join(command), run.returncode, run.stderr),
              file=sys.stderr)
        sys.exit(2)
    try:
        cases = parse_cases(run.stdout)
    except ValueError as failure:
        print("fog_reference: unreadable output: %s" % failure, file=sys.stderr)
        sys.exit(2)
    if len(cases) != args.cases:
        print("fog_reference: %d cases printed, %d asked for" % (len(cases), args.cases), file=sys.stderr)
        sys.exit(2)

    try:
        if args.jobs > 1:
            with multiprocessing.Pool(args.jobs) as pool:
                results = pool.map(evaluate, cases, chunksize=256)
        else:
            results = [evaluate(case) for case in cases]
    except ArithmeticError as failure:
        print("fog_reference: %s" % failure, file=sys.stderr)
        sys.exit(2)

    low, high = REFERENCE_RANGE
    in_range = [r for r in results if low <= r.reference <= high]
    not_finite = [r for r in results if not math.isfinite(r.case[-1])]
    over_bound = [r for r in in_range if not r.error <= args.bound]
    raised = sum(1 for r in results if not r.plain)
    worst = max(in_range, key=lambda r: r.error, default=None)

    print("fog_reference: %d cases, seed %d, from %s" % (len(results), args.seed, shlex.join(command)))
    print("  reference in [%g, %g]: %d cases (%d below, %d above)" % (
        low, high, len(in_range), sum(1 for r in results if r.reference < low),
        sum(1 for r in results if r.reference > high)))
    print("  reference needed more than %d digits: %d cases" % (START_DIGITS, raised))
    print("  tau not finite: %d cases" % len(not_finite))
    print("  relative error above %g: %d cases" % (args.bound, len(over_bound)))
    worst_by_category = {}
    for r in in_range:
        key = category(*r.case[1:5])
        count, error = worst_by_category.get(key, (0, 0.0))
        worst_by_category[key] = (count + 1, max(error, r.error))
    for key in sorted(worst_by_category):
        count, error = worst_by_category[key]
        print("    %-40s %7d cases, worst %.3g" % (key, count, error))
    if worst is not None:
        print("  worst relative error %.3g at" % worst.error)
        print(describe(worst))
    worst_finite = max((r for r in in_range if math.isfinite(r.error)), key=lambda r: r.error, default=None)
    if worst_finite is not None and worst_finite is not worst:
        print("  worst finite relative error %.3g at" % worst_finite.error)
        print(describe(worst_finite))
    if not_finite and not_finite[0] is not worst:
        print("  first tau that is not finite:")
        print(describe(not_finite[0]))

    passed = worst is not None and worst.error <= args.bound and not not_finite
    print("fog_reference: %s (bound %g)" % ("pass" if passed else "FAIL", args.bound))
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
