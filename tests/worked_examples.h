#pragma once
// The fog's worked examples, rounded to eight decimals: one table for the integral's own tests and for the
// module file's evaluate callback.

#include <array>

struct WorkedExample {
  const char *name;
  std::array<double, 3> color;
  double falloff, exponent, groundLevel;
  // The ray, in the fields of the access record that the fog reads.
  double originHeight, directionHeight, nearDistance, farDistance;
  // The sample handed over, and what the evaluation returns.
  double startDistance, segmentLength, opticalDepth;
  std::array<double, 3> sampleColor;
  double result;
};

inline constexpr WorkedExample kWorkedExamples[] = {
    {"A level ray", {0.8, 0.9, 1.0}, 2, 2, 0, 1, 0, 0, 10,
     0, 10, 2.49999750, {0.73433184, 0.82612332, 0.91791480}, 0},
    {"B falling ray", {1.0, 0.5, 0.25}, 0.5, 1.5, 1, 5, -0.5, 2, 6,
     2, 4, 4.78173585, {0.99161856, 0.49580928, 0.24790464}, 2},
    {"C rising ray, defaults", {1, 1, 1}, 2, 2, 0, 0.5, 0.6, 0, 5,
     0, 5, 0.71428571, {0.51045834, 0.51045834, 0.51045834}, 0},
    {"D ray into the ground", {1, 1, 1}, 2, 2, 0, 0.5, -0.25, 1, 4,
     1, 3, 1e6, {1, 1, 1}, 1.0},
};
