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

Reports the worst relative error of tau per case class over the cases whose reference lies in [1e-6, 50],
the worst case with its inputs, and counts. Each class has its own bound (BOUNDS), just above the worst
that class has shown, so that a loss of accuracy in one class fails it. Exit code 0 when every class
is within its bound and every tau is finite, 1 when not, 2 on usage or tool errors.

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


# Ends whose powers h^(1-e) lie within a factor e^(1/8) of each other: there the difference of the two
# powers would cancel, and the depth must come from a form that does not take it.
CLOSE_POWERS = 0.125
# A deep fall ends under a quarter of its near height: the rounding error of the far height h0 + d*L is
# then large against the far height itself.
DEEP_FALL = 0.25
LEVEL_SLOPE = 1e-7

# The largest relative error of tau allowed per class: 1.5 times the worst of 10^6 cases (seed 1), rounded
# up, on native, linux32 and win32 alike (their depths are the same bits). The margin, a factor 1.5 (about
# half a bit), lets a change of rounding pass and not a loss of accuracy: an error several times larger
# in one class fails that class. The worst as measured: exponent 1, under 5.3e-16; close powers, 2.0e-15
# (falling), 1.5e-15 (rising), 1.4e-15 (level), 5.7e-16 (deep fall); powers apart, 1.7e-14 (falling),
# 1.3e-14 (rising), 1.0e-14 (level), 1.4e-15 (deep fall). Powers apart take the first form, whose
# difference of two powers carries their rounding and the far height's, scaled by the exponent and by a
# cancellation of up to a factor 9.
BOUNDS = {
    ("exponent 1", "level"): 8e-16,
    ("exponent 1", "rising"): 8e-16,
    ("exponent 1", "falling"): 8e-16,
    ("exponent 1", "deep fall"): 8e-16,
    ("close powers", "level"): 2.2e-15,
    ("close powers", "rising"): 2.3e-15,
    ("close powers", "falling"): 3e-15,
    ("close powers", "deep fall"): 9e-16,
    ("powers apart", "level"): 1.6e-14,
    ("powers apart", "rising"): 2.1e-14,
    ("powers apart", "falling"): 2.6e-14,
    ("powers apart", "deep fall"): 2.2e-15,
}


def category(exponent, slope, near_height, length):
    """(shape, ray) of a case, from its exact inputs."""
    with mpmath.workdps(30):
        far_height = mpmath.mpf(near_height) + mpmath.mpf(slope) * mpmath.mpf(length)
        spread = abs(1 - mpmath.mpf(exponent)) * abs(mpmath.log(far_height / near_height))
    if exponent == 1:
        shape = "exponent 1"
    elif spread < CLOSE_POWERS:
        shape = "close powers"
    else:
        shape = "powers apart"
    ray = ("level" if slope == LEVEL_SLOPE else "rising" if slope > 0
           else "deep fall" if far_height < DEEP_FALL * near_height else "falling")
    return shape, ray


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
    parser.add_argument("--emulator", default="",
                        help="command that runs the program, split like a shell does (win32: cmake/wine-run.sh)")
    parser.add_argument("--jobs", type=int, default=1, help="processes for the reference (default 1)")
    try:
        args = parser.parse_args()
    except SystemExit as stop:
        sys.exit(0 if stop.code == 0 else 2)
    if args.cases < 1 or args.seed < 0 or args.jobs < 1:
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
    raised = sum(1 for r in results if not r.plain)
    classes = {}
    for r in in_range:
        classes.setdefault(category(*r.case[1:5]), []).append(r)
    # The case nearest its class's bound, or furthest past it.
    weight = lambda r: r.error / BOUNDS[category(*r.case[1:5])]
    worst = max(in_range, key=weight, default=None)

    print("fog_reference: %d cases, seed %d, from %s" % (len(results), args.seed, shlex.join(command)))
    print("  reference in [%g, %g]: %d cases (%d below, %d above)" % (
        low, high, len(in_range), sum(1 for r in results if r.reference < low),
        sum(1 for r in results if r.reference > high)))
    print("  reference needed more than %d digits: %d cases" % (START_DIGITS, raised))
    print("  tau not finite: %d cases" % len(not_finite))
    failed_classes = 0
    for key in sorted(classes):
        members = classes[key]
        error = max(r.error for r in members)
        over = sum(1 for r in members if not r.error <= BOUNDS[key])
        failed_classes += over > 0
        line = "    %-32s %7d cases, worst %-9.3g bound %.3g" % (", ".join(key), len(members), error, BOUNDS[key])
        print(line + ("   FAIL: %d cases above" % over if over else ""))
    if worst is not None:
        print("  nearest its bound: relative error %.3g (%s) at" % (worst.error, ", ".join(category(*worst.case[1:5]))))
        print(describe(worst))
    if not_finite and not_finite[0] is not worst:
        print("  first tau that is not finite:")
        print(describe(not_finite[0]))

    passed = worst is not None and failed_classes == 0 and not not_finite
    print("fog_reference: %s (%d of %d classes above their bound)" % (
        "pass" if passed else "FAIL", failed_classes, len(classes)))
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
