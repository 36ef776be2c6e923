/*
 * Works out colours from directions and normals alone, keeping no state between calls: a sky
 * gradient by height, and a diffuse surface lit by sky and sun. The four-argument shadeSurface
 * finds the sun's unit vector and hands over to the five-argument one, which uses toSun as given.
 */
#include "tools/mistbank_render/lighting.h"

#include <cmath>

namespace {

const Vector3 kHorizon{0.55, 0.66, 0.8}, kZenith{0.12, 0.26, 0.62};

// The sky's light on a surface facing straight up; a wall receives half of it, a face turned down the
// little the ground sends back.
const Vector3 kSkyLight{0.25, 0.3, 0.4};
constexpr double kGroundShare = 0.15;

} // namespace

Vector3 skyColor(const Vector3 &direction) {
  // Directions below the horizon count as 0 and get the plain horizon colour.
  const double up = std::fmax(0.0, direction[1]);
  Vector3 color;
  for (int c = 0; c < 3; ++c) color[c] = kHorizon[c] + (kZenith[c] - kHorizon[c]) * up;
  return color;
}

Vector3 sunDirection(const Sun &sun) {
  const Vector3 &d = sun.direction;
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  return {d[0] / length, d[1] / length, d[2] / length};
}

Vector3 shadeSurface(const Vector3 &albedo, const Vector3 &normal, const Sun &sun, double sunLight) {
  return shadeSurface(albedo, normal, sun, sunDirection(sun), sunLight);
}

Vector3 shadeSurface(const Vector3 &albedo, const Vector3 &normal, const Sun &sun, const Vector3 &toSun,
                     double sunLight) {
  // Normal Y of 1, 0 and -1 gives up 1, 0.5 and 0, so sky 1, 0.575 and 0.15.
  const double up = 0.5 + 0.5 * normal[1];
  const double sky = kGroundShare + (1 - kGroundShare) * up;
  double facing = 0;
  if (sun.on) {
    facing = std::fmax(0.0, normal[0] * toSun[0] + normal[1] * toSun[1] + normal[2] * toSun[2]) * sunLight;
  }
  Vector3 color;
  for (int c = 0; c < 3; ++c) color[c] = albedo[c] * (kSkyLight[c] * sky + (sun.on ? sun.color[c] * facing : 0.0));
  return color;
}
