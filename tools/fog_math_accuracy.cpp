// Measures fogmath's exp, log, log1p, expm1, pow and averageDecay against libquadmath's 113-bit functions: for each
// function and each input range it draws --count seeded inputs and prints the worst error in ulp of the exact
// result, the input where it occurs, and how many results are not the correctly rounded double. Exits with 1
// when any error exceeds --max-ulp (0.52). Links the math library alone: it measures that and nothing else.
//
//   fog_math_accuracy [--count N] [--threads T] [--max-ulp U]
//
// libquadmath's own error (about 1 ulp of 2^-113) is 2^-60 of a double's ulp: far below what is measured.
#include <quadmath.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "effect/math/fog_math.h"

namespace {

using Quad = __float128;

struct Worst {
  double ulp = 0;
  double x = 0, y = 0;
  std::uint64_t misrounded = 0;
  std::uint64_t count = 0;
  std::uint64_t wrongSpecial = 0;  // infinite or zero where the other is not, or NaN

  void merge(const Worst &other) {
    if (other.ulp > ulp) {
      ulp = other.ulp;
      x = other.x;
      y = other.y;
    }
    misrounded += other.misrounded;
    count += other.count;
    wrongSpecial += other.wrongSpecial;
  }
};

// The error of `result` in ulp of the exact value `exact` (the spacing of doubles where `exact` lies,
// subnormal spacing included).
double ulpError(double result, Quad exact) {
  const Quad magnitude = exact < 0 ? -exact : exact;
  int exponent = magnitude == 0 ? -1074 : ilogbq(magnitude);
  exponent = std::max(exponent, -1022);
  const Quad ulp = scalbnq(1, exponent - 52);
  const Quad error = (Quad(result) - exact) / ulp;
  return double(error < 0 ? -error : error);
}

void check(Worst &worst, double x, double y, double result, Quad exact) {
  ++worst.count;
  const double rounded = double(exact);
  if (result == rounded && (rounded == 0 || rounded - rounded != 0)) return;  // 0 or ±∞, correctly rounded
  if (result != rounded) ++worst.misrounded;
  if (result != result || rounded == 0 || result == 0 || rounded - rounded != 0 || result - result != 0) {
    ++worst.wrongSpecial;
    worst.ulp = std::numeric_limits<double>::infinity();
    worst.x = x;
    worst.y = y;
    return;
  }
  const double error = ulpError(result, exact);
  if (error > worst.ulp) {
    worst.ulp = error;
    worst.x = x;
    worst.y = y;
  }
}

using Generator = std::mt19937_64;
double uniform(Generator &g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
// A magnitude with its binary exponent uniform in [lo, hi): every scale is tried equally often.
double logUniform(Generator &g, double loExponent, double hiExponent) {
  return std::exp2(uniform(g, loExponent, hiExponent));
}
double randomSign(Generator &g) { return g() & 1 ? -1.0 : 1.0; }
// A positive double with uniformly random bits: every binade, the subnormals included.
double positiveBits(Generator &g) {
  for (;;) {
    const std::uint64_t bits = g() >> 1;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (x > 0 && x <= std::numeric_limits<double>::max()) return x;
  }
}

struct Range {
  const char *function;
  const char *name;
  // Draws one input pair (y unused by the one-argument functions), computes and checks it.
  void (*run)(Generator &g, Worst &worst);
  double maxUlp = 0;  // the function's own bound where it has a looser one; 0: --max-ulp
};

void oneArgument(Worst &worst, double x, double (*f)(double), Quad (*exact)(Quad)) {
  check(worst, x, 0, f(x), exact(Quad(x)));
}
Quad averageDecayq(Quad s) { return -expm1q(-s) / s; }
void powOf(Worst &worst, double x, double y) { check(worst, x, y, fogmath::pow(x, y), powq(Quad(x), Quad(y))); }

const Range kRanges[] = {
    {"exp", "whole domain [-745.2, 709.8]",
     [](Generator &g, Worst &w) { oneArgument(w, uniform(g, -745.2, 709.8), fogmath::exp, expq); }},
    {"exp", "|x| in [2^-60, 2^4]",
     [](Generator &g, Worst &w) { oneArgument(w, randomSign(g) * logUniform(g, -60, 4), fogmath::exp, expq); }},
    {"exp", "the integral's opacity: [-40, 0]",
     [](Generator &g, Worst &w) { oneArgument(w, uniform(g, -40, 0), fogmath::exp, expq); }},
    {"log", "every positive double",
     [](Generator &g, Worst &w) { oneArgument(w, positiveBits(g), fogmath::log, logq); }},
    {"log", "1 + [-2^-6, 2^-6]",
     [](Generator &g, Worst &w) { oneArgument(w, 1 + uniform(g, -0x1p-6, 0x1p-6), fogmath::log, logq); }},
    {"log", "the integral's heights: [1e-3, 1e6]",
     [](Generator &g, Worst &w) { oneArgument(w, logUniform(g, -9.97, 19.94), fogmath::log, logq); }},
    {"log1p", "x > 0, |x| in [2^-62, 2^1023]",
     [](Generator &g, Worst &w) { oneArgument(w, logUniform(g, -62, 1023), fogmath::log1p, log1pq); }},
    {"log1p", "x in (-1, 0), |x| in [2^-62, 1)",
     [](Generator &g, Worst &w) { oneArgument(w, -logUniform(g, -62, 0), fogmath::log1p, log1pq); }},
    {"log1p", "the integral's d·L/h0: [-0.75, 1e6]",
     [](Generator &g, Worst &w) {
       const double x = g() % 4 == 0 ? -logUniform(g, -60, -0.415) : logUniform(g, -60, 19.94);
       oneArgument(w, x, fogmath::log1p, log1pq);
     }},
    {"expm1", "whole domain [-40, 709.8]",
     [](Generator &g, Worst &w) { oneArgument(w, uniform(g, -40, 709.8), fogmath::expm1, expm1q); }},
    {"expm1", "|x| in [2^-60, 2^4]",
     [](Generator &g, Worst &w) { oneArgument(w, randomSign(g) * logUniform(g, -60, 4), fogmath::expm1, expm1q); }},
    {"expm1", "the integral's -|1-e|·|u|: -[2^-50, 60]",
     [](Generator &g, Worst &w) { oneArgument(w, -logUniform(g, -50, 5.9), fogmath::expm1, expm1q); }},
    {"averageDecay", "the polynomial: [0, 1/8]",
     [](Generator &g, Worst &w) { oneArgument(w, uniform(g, 0x1p-60, 0.125), fogmath::averageDecay, averageDecayq); }},
    {"averageDecay", "the integral's small |1-e|·|u|: [2^-60, 1/8]",
     [](Generator &g, Worst &w) { oneArgument(w, logUniform(g, -60, -3), fogmath::averageDecay, averageDecayq); }},
    {"averageDecay", "the quotient: ±[1/8, 700], within 1.52 ulp",
     [](Generator &g, Worst &w) {
       oneArgument(w, randomSign(g) * logUniform(g, -3, 9.45), fogmath::averageDecay, averageDecayq);
     },
     1.52},
    {"averageDecay", "past e^|s|'s overflow: [-716.35, -709.79], within 1.52 ulp",
     [](Generator &g, Worst &w) { oneArgument(w, uniform(g, -716.35, -709.79), fogmath::averageDecay, averageDecayq); },
     1.52},
    {"pow", "every positive x, |y·ln x| <= 745",
     [](Generator &g, Worst &w) {
       const double x = positiveBits(g);
       const double logX = double(logq(Quad(x)));
       if (logX == 0) return powOf(w, x, uniform(g, -1e6, 1e6));
       powOf(w, x, uniform(g, -745, 709.7) / logX);
     }},
    {"pow", "x near 1, |y·ln x| <= 745",
     [](Generator &g, Worst &w) {
       const double x = 1 + randomSign(g) * logUniform(g, -52, -4);
       powOf(w, x, uniform(g, -745, 709.7) / double(logq(Quad(x))));
     }},
    {"pow", "the integral's (f·h)^e: x in [1e-3, 1e6], y in ±[0.1, 10]",
     [](Generator &g, Worst &w) { powOf(w, logUniform(g, -9.97, 19.94), randomSign(g) * uniform(g, 0.1, 10)); }},
};

Worst measure(const Range &range, std::uint64_t count, unsigned threads, std::uint64_t seed) {
  std::vector<Worst> parts(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Generator g(seed * 1000 + t);
      const std::uint64_t share = count / threads + (t < count % threads ? 1 : 0);
      for (std::uint64_t i = 0; i < share; ++i) range.run(g, parts[t]);
    });
  }
  for (auto &worker : workers) worker.join();
  Worst total;
  for (const Worst &part : parts) total.merge(part);
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  std::uint64_t count = 10000000;
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  double maxUlp = 0.52;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = unsigned(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (arg == "--max-ulp" && i + 1 < argc) {
      maxUlp = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "usage: %s [--count N] [--threads T] [--max-ulp U]\n", argv[0]);
      return 2;
    }
  }
  std::printf("%-12s %-58s %12s %10s %12s  %s\n", "", "inputs", "count", "worst ulp", "misrounded", "worst at");
  bool withinBound = true;
  std::uint64_t seed = 1;
  for (const Range &range : kRanges) {
    const Worst worst = measure(range, count, threads, seed++);
    const bool ok = worst.ulp <= (range.maxUlp > 0 ? range.maxUlp : maxUlp) && worst.wrongSpecial == 0;
    withinBound = withinBound && ok;
    char where[96];
    if (std::strcmp(range.function, "pow") == 0)
      std::snprintf(where, sizeof where, "x = %a, y = %a", worst.x, worst.y);
    else
      std::snprintf(where, sizeof where, "x = %a", worst.x);
    std::printf("%-12s %-58s %12" PRIu64 " %10.4f %12" PRIu64 "  %s%s\n", range.function, range.name, worst.count,
                worst.ulp, worst.misrounded, where, ok ? "" : "  <-- over the bound");
  }
  std::printf("%s: every error %s %.3f ulp\n", withinBound ? "PASS" : "FAIL", withinBound ? "<=" : "NOT <=", maxUlp);
  return withinBound ? 0 : 1;
}
