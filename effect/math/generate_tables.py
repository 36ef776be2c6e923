#!/usr/bin/python3
"""Writes the fog math's tables and polynomial coefficients (effect/math/fog_math_tables.h) and the known
results its test checks (tests/fog_math_cases.h), all from 256-bit mpmath arithmetic.

    generate_tables.py           rewrites both headers
    generate_tables.py --check   exits with 1 if either header differs from what it would write
"""
import argparse
import pathlib
import random
import sys

import mpmath
from mpmath import mpf

mpmath.mp.prec = 256
ROOT = pathlib.Path(__file__).resolve().parents[2]
TABLES = ROOT / "effect" / "math" / "fog_math_tables.h"
CASES = ROOT / "tests" / "fog_math_cases.h"

LN2 = mpmath.log(2)
TABLE_BITS = 7
TABLE_SIZE = 1 << TABLE_BITS


def nearest_double(v):
    """v rounded to the nearest double (ties to even), subnormals and overflow included."""
    v = mpf(v)
    if v == 0:
        return 0.0
    sign = -1 if v < 0 else 1
    a = abs(v)
    e = int(mpmath.floor(mpmath.log(a, 2)))
    # log(a, 2) may land one off near a power of two.
    if mpmath.ldexp(1, e) > a:
        e -= 1
    if mpmath.ldexp(1, e + 1) <= a:
        e += 1
    e = max(e, -1022)
    m = mpmath.nint(mpmath.ldexp(a, 52 - e))
    result = float(mpmath.ldexp(m, e - 52)) if e <= 1023 else float("inf")
    return sign * result


def round_to_grid(v, grid_exponent):
    """v rounded to the nearest multiple of 2^grid_exponent."""
    return mpmath.ldexp(mpmath.nint(mpmath.ldexp(v, -grid_exponent)), grid_exponent)


def round_to_bits(v, bits):
    """v rounded to `bits` significant bits."""
    e = int(mpmath.floor(mpmath.log(abs(v), 2)))
    return round_to_grid(v, e - bits + 1)


def significant_bits(x):
    m, e = mpmath.frexp(mpf(x))
    n = 0
    while m != mpmath.floor(m):
        m *= 2
        n += 1
    return n


def from_bits(b):
    import struct
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def to_bits(x):
    import struct
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def hexd(x):
    return float(x).hex()


def log2_of(v):
    return float(mpmath.log(v, 2))


# ---------------------------------------------------------------------------------------------------------
# e^x = 2^(k/128)·e^r: the table of 2^(j/128) and the reduction's constants.

EXP_SHIFT = float.fromhex("0x1.8p52")
# kd·Ln2HiN must be exact for every |k| ≤ 1024·128·1.45 < 2^18: Ln2HiN has 53 − 18 = 35 significant bits.
LN2_HI_N = round_to_bits(LN2 / TABLE_SIZE, 35)
LN2_LO_N = nearest_double(LN2 / TABLE_SIZE - LN2_HI_N)
INV_LN2_N = nearest_double(TABLE_SIZE / LN2)
# After the reduction |r| ≤ ln2/256 plus the rounding of k (the product x·128/ln2 rounds, and so does r),
# plus pow's tail of y·ln x, under 2^-25·745.
EXP_R_MAX = LN2 / (2 * TABLE_SIZE) * (1 + mpf(2) ** -40) + mpf(2) ** -25 * 745

exp_table = []
for j in range(TABLE_SIZE):
    t = mpmath.power(2, mpf(j) / TABLE_SIZE)
    hi = nearest_double(t)
    tail = nearest_double((t - hi) / hi)
    exp_table.append((hi, tail))


def taylor_bound(coefficients_exact, coefficients, r_max, remainder):
    """The polynomial's error bound at |r| ≤ r_max: Taylor remainder plus the coefficients' rounding."""
    rounding = sum(abs(mpf(c) - ce) * r_max ** k for k, (ce, c) in coefficients)
    return remainder + rounding


# e^r − 1 ≈ r + C2·r² + C3·r³ + C4·r⁴ + C5·r⁵ (Taylor) on |r| ≤ EXP_R_MAX.
EXP_POLY = [(k, (1 / mpmath.factorial(k), nearest_double(1 / mpmath.factorial(k)))) for k in range(2, 6)]
EXP_POLY_BOUND = taylor_bound(None, EXP_POLY, EXP_R_MAX,
                              EXP_R_MAX ** 6 / 720 * mpmath.exp(EXP_R_MAX))
# e^r − 1 ≈ r + C2·r² + … + C6·r⁶ (Taylor) on |r| ≤ EXP_R_MAX, for expm1, whose result can be ~ r itself:
# the same terms as exp's and one more.
EXPM1_POLY = [(k, (1 / mpmath.factorial(k), nearest_double(1 / mpmath.factorial(k)))) for k in range(2, 7)]
EXPM1_POLY_BOUND = taylor_bound(None, EXPM1_POLY, EXP_R_MAX,
                                EXP_R_MAX ** 7 / 5040 * mpmath.exp(EXP_R_MAX))

# (1 − e^−s)/s = 1 − s/2 + s²·R(s), R(s) ≈ A0 + A1·s + … + A10·s^10 (Taylor: A_n = (−1)^n/(n + 3)!) on
# 0 ≤ s ≤ DECAY_MAX. The series alternates with falling terms: the first term left out bounds the remainder.
DECAY_MAX = mpf(1) / 8
DECAY_DEGREE = 8
DECAY_POLY = [(n, ((-1) ** n / mpmath.factorial(n + 3), nearest_double((-1) ** n / mpmath.factorial(n + 3))))
              for n in range(DECAY_DEGREE + 1)]
DECAY_POLY_BOUND = taylor_bound(None, DECAY_POLY, DECAY_MAX,
                                DECAY_MAX ** (DECAY_DEGREE + 1) / mpmath.factorial(DECAY_DEGREE + 4))

# ---------------------------------------------------------------------------------------------------------
# ln x = k·ln2 + ln(1/invc) + ln(1 + r), r = z·invc − 1, x = 2^k·z, z in [LOG_OFFSET, 2·LOG_OFFSET).

# The interval around 1 is [1 − 2^-9, 1 + 2^-8): its half below 1 and its half above are equally wide in bits,
# so its r stays as small as everyone else's.
LOG_OFFSET_BITS = 0x3ff0000000000000 - (2 * 75 + 1) * (1 << 44)
assert LOG_OFFSET_BITS & 0xffffffff == 0
LOG_OFFSET_HIGH = LOG_OFFSET_BITS >> 32
# k·Ln2Hi and ln(1/invc)'s head lie on the grid 2^-42: their sum, and that plus the head of r (a multiple of
# 2^-33), are exact for |k| ≤ 1074.
LOG_GRID = -42
LN2_HI = round_to_grid(LN2, LOG_GRID)
LN2_LO = nearest_double(LN2 - LN2_HI)
INVC_BITS = 13

log_table = []
log_r_max = mpf(0)
log_head_min = mpf(1)
for i in range(TABLE_SIZE):
    lo = mpf(from_bits(LOG_OFFSET_BITS + (i << 45)))
    hi = mpf(from_bits(LOG_OFFSET_BITS + ((i + 1) << 45)))
    if lo <= 1 < hi:
        invc = mpf(1)
    else:
        invc = round_to_bits(2 / (lo + hi), INVC_BITS)
    assert significant_bits(invc) <= INVC_BITS
    logc = -mpmath.log(invc)
    logc_hi = round_to_grid(logc, LOG_GRID)
    logc_lo = nearest_double(logc - logc_hi)
    # zHigh, z rounded to 21 bits, can lie half a step of 2^-20 outside [lo, hi).
    step = mpf(2) ** -21
    r_bounds = [(lo - step) * invc - 1, (hi + step) * invc - 1]
    log_r_max = max(log_r_max, *[abs(r) for r in r_bounds])
    if logc_hi != 0:
        # The head t2 = ln(1/invc) + rHigh stays far above rLow and r²/2: the sums that follow are exact.
        log_head_min = min(log_head_min, abs(logc_hi) - max(abs(r) for r in r_bounds))
    log_table.append((nearest_double(invc), nearest_double(logc_hi), logc_lo))
assert log_r_max < mpf(2) ** -7, "rHigh must keep at most 26 bits"
assert log_head_min > mpf(2) ** -12

# ln(1 + r) − r + r²/2 ≈ r³·(C3 + C4·r + … + C9·r⁶) (Taylor) on |r| ≤ log_r_max.
LOG_POLY = [(k, ((-1) ** (k + 1) / mpf(k), nearest_double((-1) ** (k + 1) / mpf(k)))) for k in range(3, 10)]
LOG_POLY_BOUND = taylor_bound(None, LOG_POLY, log_r_max, log_r_max ** 10 / (10 * (1 - log_r_max)))


def tables_header():
    out = []
    w = out.append
    w("// Written by effect/math/generate_tables.py from 256-bit mpmath arithmetic: do not edit, rerun it.")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("")
    w("namespace fogmath {")
    w("namespace tables {")
    w("")
    w("// e^x = 2^(k/128)·e^r with k = round(x·128/ln2) and r = x − k·ln2/128.")
    w(f"inline constexpr int kExpTableBits = {TABLE_BITS};")
    w(f"// x·128/ln2 + 1.5·2^52 rounds to an integer; the low word of its bits is k.")
    w(f"inline constexpr double kExpShift = {hexd(EXP_SHIFT)};")
    w(f"inline constexpr double kInvLn2N = {hexd(INV_LN2_N)};  // 128/ln2")
    w(f"// ln2/128 = kLn2HiN + kLn2LoN; kLn2HiN has 35 bits, so k·kLn2HiN is exact for |k| < 2^18.")
    w(f"inline constexpr double kLn2HiN = {hexd(LN2_HI_N)};")
    w(f"inline constexpr double kLn2LoN = {hexd(LN2_LO_N)};")
    w("")
    w(f"// e^r − 1 ≈ r + C2·r² + … + C5·r⁵ (Taylor) on |r| ≤ {float(EXP_R_MAX):.6g} (ln2/256 and pow's tail): "
      f"error ≤ 2^{log2_of(EXP_POLY_BOUND):.1f}.")
    for k, (_, c) in EXP_POLY:
        w(f"inline constexpr double kExpC{k} = {hexd(c)};")
    w(f"// expm1 takes one term more, r + C2·r² + … + C6·r⁶, on the same interval: "
      f"error ≤ 2^{log2_of(EXPM1_POLY_BOUND):.1f}.")
    k, (_, c) = EXPM1_POLY[-1]
    w(f"inline constexpr double kExpC{k} = {hexd(c)};")
    w(f"// (1 − e^−s)/s = 1 − s/2 + s²·R(s), R(s) ≈ A0 + A1·s + … + A{DECAY_DEGREE}·s^{DECAY_DEGREE} (Taylor) on "
      f"0 ≤ s ≤ kAverageDecayMax:")
    w(f"// error of R ≤ 2^{log2_of(DECAY_POLY_BOUND):.1f}, of s²·R ≤ 2^{log2_of(DECAY_POLY_BOUND * DECAY_MAX ** 2):.1f}.")
    w(f"inline constexpr double kAverageDecayMax = {hexd(nearest_double(DECAY_MAX))};")
    for n, (_, c) in DECAY_POLY:
        w(f"inline constexpr double kAverageDecayA{n} = {hexd(c)};")
    w("")
    w("// 2^(j/128) = hi·(1 + tail): hi is the nearest double, tail the rest relative to it.")
    w("struct ExpEntry {")
    w("  double hi, tail;")
    w("};")
    w(f"inline constexpr ExpEntry kExpTable[{TABLE_SIZE}] = {{")
    for hi, tail in exp_table:
        w(f"    {{{hexd(hi)}, {hexd(tail)}}},")
    w("};")
    w("")
    w("// ln x = k·ln2 + ln(1/invc) + ln(1 + r) with x = 2^k·z, z in [z0, 2·z0), z0 = 0x1.69p-1 the double whose")
    w("// high word is kLogOffsetHigh: bits 13..19 of (z's high word − kLogOffsetHigh) pick one of 128 intervals,")
    w("// and r = z·invc − 1. The interval of 1, [1 − 2^-9, 1 + 2^-8), has invc = 1: there r = z − 1 exactly.")
    w(f"inline constexpr int kLogTableBits = {TABLE_BITS};")
    w(f"inline constexpr std::uint32_t kLogOffsetHigh = {LOG_OFFSET_HIGH:#x}u;")
    w(f"// ln2 = kLn2Hi + kLn2Lo; kLn2Hi lies on the grid 2^{LOG_GRID}, so k·kLn2Hi is exact for |k| < 2^11.")
    w(f"inline constexpr double kLn2Hi = {hexd(nearest_double(LN2_HI))};")
    w(f"inline constexpr double kLn2Lo = {hexd(LN2_LO)};")
    w(f"// ln(1 + r) − r + r²/2 ≈ r³·(C3 + C4·r + … + C9·r⁶) (Taylor) on |r| ≤ {float(log_r_max):.6g}: "
      f"error ≤ 2^{log2_of(LOG_POLY_BOUND):.1f}.")
    for k, (_, c) in LOG_POLY:
        w(f"inline constexpr double kLogC{k} = {hexd(c)};")
    w("")
    w(f"// invc ≈ 1/c for c inside the interval, with {INVC_BITS} bits so that zHigh·invc − 1 is exact and has at")
    w("// most 26 bits; ln(1/invc) = logcHigh + logcLow, logcHigh on the grid 2^-42 (0 for the interval of 1).")
    w("struct LogEntry {")
    w("  double invc, logcHigh, logcLow;")
    w("};")
    w(f"inline constexpr LogEntry kLogTable[{TABLE_SIZE}] = {{")
    for invc, hi, lo in log_table:
        w(f"    {{{hexd(invc)}, {hexd(hi)}, {hexd(lo)}}},")
    w("};")
    w("")
    w("}  // namespace tables")
    w("}  // namespace fogmath")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------------------
# Known results for the test: inputs whose exact result lies close to a rounding boundary, exact results,
# and the edges of each range. Each carries the exact result as hi + lo, hi correctly rounded.

def distance_from_midpoint(v):
    """How far v lies from the nearest midpoint between doubles, in ulp (0 = on a midpoint, 0.5 = on a double)."""
    hi = nearest_double(v)
    if hi == 0 or abs(hi) == float("inf"):
        return mpf(1)
    ulp = mpmath.ldexp(1, max(mpmath.frexp(mpf(hi))[1] - 53, -1074))
    return abs(mpf(0.5) - abs((v - hi) / ulp))


def hardest(rng, count, keep, draw, exact):
    """The `keep` inputs among `count` drawn whose exact results lie closest to a midpoint."""
    scored = []
    for _ in range(count):
        args = draw(rng)
        v = exact(*args)
        scored.append((distance_from_midpoint(v), args))
    scored.sort(key=lambda s: s[0])
    return [args for _, args in scored[:keep]]


def uniform(rng, lo, hi):
    return rng.uniform(lo, hi)


def log_uniform(rng, lo, hi):
    return float(mpmath.exp(rng.uniform(float(mpmath.log(lo)), float(mpmath.log(hi)))))


def exact_exp(x):
    return mpmath.exp(mpf(x))


def exact_log(x):
    return mpmath.log(mpf(x))


def exact_log1p(x):
    return mpmath.log1p(mpf(x))


def exact_expm1(x):
    return mpmath.expm1(mpf(x))


def exact_average_decay(s):
    return mpf(1) if s == 0 else -mpmath.expm1(-mpf(s)) / mpf(s)


def exact_pow(x, y):
    return mpmath.power(mpf(x), mpf(y))


def powers_of_two(lo, hi):
    return [s * 2.0 ** -k for k in range(lo, hi) for s in (1, -1)]


def cases():
    rng = random.Random(13)
    exp_inputs = [(x,) for x in powers_of_two(1, 54)]
    exp_inputs += [(x,) for x in (709.78, 709.782712893383973, -708.39, -708.396418532264, -709.1, -720.0,
                                   -740.0, -744.44, -745.1332191019411, 512.0, -512.0, 0.5 * float(LN2) / 128,
                                   float(LN2) / 256, -float(LN2) / 256, 88.72, 1.0, 2.0, 10.0, -10.0)]
    exp_inputs += hardest(rng, 4000, 60, lambda g: (uniform(g, -30, 30),), exact_exp)
    exp_inputs += hardest(rng, 1500, 20, lambda g: (uniform(g, -745, -708),), exact_exp)
    exp_inputs += hardest(rng, 1500, 20, lambda g: (uniform(g, 500, 709.7),), exact_exp)

    log_inputs = [(1 + s,) for s in powers_of_two(1, 53) if 1 + s > 0]
    log_inputs += [(x,) for x in (2.0 ** -1074, 2.0 ** -1073 * 3, 2.0 ** -1022, float.fromhex("0x1.fffffffffffffp1023"), 2.0,
                                   0.5, 10.0, 1e-300, 1e300, float.fromhex("0x1.69p-1"), float.fromhex("0x1.69p0"), float.fromhex("0x1.fep-1"), float.fromhex("0x1.01p0"))]
    log_inputs += hardest(rng, 4000, 60, lambda g: (log_uniform(g, 1e-3, 1e6),), exact_log)
    log_inputs += hardest(rng, 2000, 30, lambda g: (uniform(g, 0.99, 1.01),), exact_log)

    log1p_inputs = [(x,) for x in powers_of_two(1, 60)]
    log1p_inputs += [(x,) for x in (-float.fromhex("0x1.fffffffffffffp-1"), -0.75, 1e300, 2.0 ** 60, 2.0 ** 53, 3.0, 2.0 ** -1074,
                                     -(2.0 ** -1074), 2.0 ** -1022)]
    log1p_inputs += hardest(rng, 3000, 50, lambda g: (uniform(g, -0.9, 2.0),), exact_log1p)
    log1p_inputs += hardest(rng, 2000, 30, lambda g: (log_uniform(g, 1e-12, 1e-2),), exact_log1p)

    expm1_inputs = [(x,) for x in powers_of_two(1, 56)]
    expm1_inputs += [(x,) for x in (-37.0, -38.0, -40.0, 40.0, 700.0, 709.78, float(LN2) / 256,
                                     -float(LN2) / 256, float(LN2) / 128, -float(LN2) / 128, 2.0 ** -1074,
                                     -(2.0 ** -1022))]
    expm1_inputs += hardest(rng, 3000, 50, lambda g: (uniform(g, -30, 5),), exact_expm1)
    expm1_inputs += hardest(rng, 2000, 30, lambda g: (-log_uniform(g, 1e-12, 1),), exact_expm1)

    pow_inputs = [(3.0, 20.0), (10.0, 22.0), (10.0, -5.0), (2.0, -1074.0), (0.5, 1074.0), (2.0, 1023.0),
                  (2.0, -1022.5), (9.0, 1.5), (4.0, 0.5), (1e-300, 1.0), (2.0 ** -1074, 0.5), (2.0 ** -1074, -0.5),
                  (1.0000000000000002, 1e15), (0.9999999999999999, -1e16), (7.0, 0.5), (1e6, 10.0),
                  (1e-3, 10.0), (1e-3, 0.1), (1e6, 0.1), (float.fromhex("0x1.fffffffffffffp1023"), 0.5), (1.5, 1750.0),
                  (0.5, 1075.0), (0.75, 2600.0), (-2.0, 3.0), (-2.0, -1075.0), (-0.5, 11.0), (-3.0, 40.0)]
    pow_inputs += hardest(rng, 3000, 60, lambda g: (log_uniform(g, 1e-3, 1e6), uniform(g, 0.1, 10)), exact_pow)
    pow_inputs += hardest(rng, 2000, 40, lambda g: (log_uniform(g, 1e-3, 1e6), -uniform(g, 0.1, 10)), exact_pow)
    pow_inputs += hardest(rng, 1500, 30, lambda g: (uniform(g, 0.5, 2.0), uniform(g, -600, 600)), exact_pow)
    pow_inputs += hardest(rng, 1000, 20, lambda g: (1 + g.uniform(-1e-9, 1e-9), uniform(g, -1e11, 1e11)),
                          exact_pow)
    decay_inputs = [(x,) for x in (0.0, 2.0 ** -1074, 2.0 ** -60, 2.0 ** -27, 2.0 ** -10, 0.0625, 0.125,
                                    float.fromhex("0x1.fffffffffffffp-4"))]
    decay_inputs += hardest(rng, 3000, 50, lambda g: (uniform(g, 0, 0.125),), exact_average_decay)
    decay_inputs += hardest(rng, 2000, 30, lambda g: (log_uniform(g, 1e-12, 0.125),), exact_average_decay)
    # Past the polynomial, the quotient: on both sides of 0, and where e^|s| overflows while the value does
    # not (−716.35 < s < −709.78).
    quotient_inputs = [(x,) for x in (float.fromhex("0x1.0000000000001p-3"), -0.125, 1.0, -1.0, 700.0, -700.0,
                                       -709.5, -709.78, -709.79, -712.0, -716.0, -716.35)]
    quotient_inputs += hardest(rng, 2000, 30, lambda g: (g.choice((1, -1)) * log_uniform(g, 0.125, 700),),
                               exact_average_decay)
    quotient_inputs += hardest(rng, 1000, 20, lambda g: (uniform(g, -716.35, -709.79),), exact_average_decay)

    return [("exp", exp_inputs, exact_exp), ("log", log_inputs, exact_log), ("log1p", log1p_inputs, exact_log1p),
            ("expm1", expm1_inputs, exact_expm1), ("averageDecay", decay_inputs, exact_average_decay),
            ("pow", pow_inputs, exact_pow), ("averageDecayQuotient", quotient_inputs, exact_average_decay)]


def cases_header():
    out = []
    w = out.append
    w("// Written by effect/math/generate_tables.py from 256-bit mpmath arithmetic: do not edit, rerun it.")
    w("// Each row: the inputs, then the exact result as hi + lo with hi the correctly rounded double.")
    w("// The rows are the edges of each range, exact results, and the inputs of a seeded sweep whose")
    w("// results lie closest to a rounding boundary.")
    w("#pragma once")
    w("")
    w("struct FogMathCase {")
    w("  double x, y, hi, lo;")
    w("};")
    for name, inputs, exact in cases():
        w("")
        w(f"inline constexpr FogMathCase k{name[0].upper()}{name[1:]}Cases[] = {{")
        for args in inputs:
            v = exact(*args)
            hi = nearest_double(v)
            lo = nearest_double(v - hi) if abs(hi) != float("inf") else 0.0
            y = args[1] if len(args) > 1 else 0.0
            w(f"    {{{hexd(args[0])}, {hexd(y)}, {hexd(hi)}, {hexd(lo)}}},")
        w("};")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed headers instead")
    args = parser.parse_args()
    stale = []
    for path, text in ((TABLES, tables_header()), (CASES, cases_header())):
        if args.check:
            if not path.exists() or path.read_text() != text:
                stale.append(path)
        else:
            path.write_text(text)
    for path in stale:
        print(f"{path.relative_to(ROOT)} differs from what effect/math/generate_tables.py writes: rerun it",
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
