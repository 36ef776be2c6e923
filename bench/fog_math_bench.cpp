// fogmath's functions against the platform's C library on the integral's ranges, one call per iteration
// over a ring of 4096 seeded inputs (throughput: the calls are independent, as in the integral).
// Links the math library alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "effect/math/fog_math.h"

namespace {

constexpr std::size_t kRing = 4096;  // a power of 2: the loops wrap with a mask

struct Inputs {
  std::vector<double> x, y;
};

// The integral's ranges: bases (f·h) in 1e-3..1e6, exponents ±0.1..10, opacity arguments in [-40, 0],
// log1p arguments d·L/h0 in [-0.75, 1e3], expm1 arguments in [-60, 0], and the stable form's
// σ = |1−e|·|u| for averageDecay, mostly under 1/8.
Inputs makeInputs(double (*drawX)(std::mt19937_64 &), double (*drawY)(std::mt19937_64 &)) {
  std::mt19937_64 engine(13);
  Inputs inputs;
  for (std::size_t i = 0; i < kRing; ++i) {
    inputs.x.push_back(drawX(engine));
    inputs.y.push_back(drawY(engine));
  }
  return inputs;
}
double uniform(std::mt19937_64 &g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
double base(std::mt19937_64 &g) { return std::exp(uniform(g, std::log(1e-3), std::log(1e6))); }
double exponent(std::mt19937_64 &g) { return (g() & 1 ? 1 : -1) * uniform(g, 0.1, 10); }
double opacityArgument(std::mt19937_64 &g) { return uniform(g, -40, 0); }
double ratioArgument(std::mt19937_64 &g) { return g() & 3 ? std::exp(uniform(g, -20, 7)) : -uniform(g, 0, 0.75); }
double depthArgument(std::mt19937_64 &g) { return -std::exp(uniform(g, -30, 4)); }
double spreadArgument(std::mt19937_64 &g) { return std::exp(uniform(g, -30, -1)); }
double heightRatio(std::mt19937_64 &g) { return std::exp(uniform(g, -7, 14)); }

template <double (*F)(double)>
void oneArgument(benchmark::State &state, double (*drawX)(std::mt19937_64 &)) {
  const Inputs inputs = makeInputs(drawX, drawX);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(inputs.x[i]));
    i = (i + 1) & (kRing - 1);
  }
}
template <double (*F)(double, double)>
void twoArguments(benchmark::State &state) {
  const Inputs inputs = makeInputs(base, exponent);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(inputs.x[i], inputs.y[i]));
    i = (i + 1) & (kRing - 1);
  }
}

// The first form's two powers: powTwoBases, against two calls of pow and of the C library's pow.
void twoPowers(benchmark::State &state, int form) {
  const Inputs inputs = makeInputs(base, exponent);
  std::size_t i = 0;
  for (auto _ : state) {
    const double x0 = inputs.x[i], x1 = inputs.x[(i + 1) & (kRing - 1)], y = inputs.y[i];
    double out[2];
    if (form == 0) {
      fogmath::powTwoBases(x0, x1, y, out);
    } else if (form == 1) {
      out[0] = fogmath::pow(x0, y);
      out[1] = fogmath::pow(x1, y);
    } else {
      out[0] = std::pow(x0, y);
      out[1] = std::pow(x1, y);
    }
    benchmark::DoNotOptimize(out[0]);
    benchmark::DoNotOptimize(out[1]);
    i = (i + 1) & (kRing - 1);
  }
}

double libmExp(double x) { return std::exp(x); }
double libmLog(double x) { return std::log(x); }
double libmLog1p(double x) { return std::log1p(x); }
double libmExpm1(double x) { return std::expm1(x); }
double libmPow(double x, double y) { return std::pow(x, y); }
// What averageDecay stands in for in the integral.
double libmAverageDecay(double s) { return -std::expm1(-s) / s; }

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("fogmath_exp", oneArgument<fogmath::exp>, opacityArgument);
  benchmark::RegisterBenchmark("libm_exp", oneArgument<libmExp>, opacityArgument);
  benchmark::RegisterBenchmark("fogmath_log", oneArgument<fogmath::log>, heightRatio);
  benchmark::RegisterBenchmark("libm_log", oneArgument<libmLog>, heightRatio);
  benchmark::RegisterBenchmark("fogmath_log1p", oneArgument<fogmath::log1p>, ratioArgument);
  benchmark::RegisterBenchmark("libm_log1p", oneArgument<libmLog1p>, ratioArgument);
  benchmark::RegisterBenchmark("fogmath_expm1", oneArgument<fogmath::expm1>, depthArgument);
  benchmark::RegisterBenchmark("libm_expm1", oneArgument<libmExpm1>, depthArgument);
  benchmark::RegisterBenchmark("fogmath_averageDecay", oneArgument<fogmath::averageDecay>, spreadArgument);
  benchmark::RegisterBenchmark("libm_averageDecay", oneArgument<libmAverageDecay>, spreadArgument);
  benchmark::RegisterBenchmark("fogmath_pow", twoArguments<fogmath::pow>);
  benchmark::RegisterBenchmark("libm_pow", twoArguments<libmPow>);
  benchmark::RegisterBenchmark("fogmath_powTwoBases", twoPowers, 0);
  benchmark::RegisterBenchmark("fogmath_pow_twice", twoPowers, 1);
  benchmark::RegisterBenchmark("libm_pow_twice", twoPowers, 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
