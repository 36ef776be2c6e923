#include "tools/mistbank_render/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

// How deep a hill's ellipsoid is sunk, as a share of its vertical radius: the deeper, the gentler its
// foot. At 0.7 a hill ten times as wide as it is high meets the floor at about 25 degrees.
constexpr double kSunk = 0.7;

} // namespace

Terrain::Terrain(double floorHeight, const std::vector<Hill> &hills) : floorHeight_(floorHeight) {
  // The cap above the floor of an ellipsoid with vertical radius b sunk by kSunk·b rises (1 − kSunk)·b;
  // its footprint's half-width is a·√(1 − kSunk²) for horizontal radius a.
  const double footprint = std::sqrt(1 - kSunk * kSunk);
  for (const Hill &hill : hills) {
    const double b = hill.size[1] / (1 - kSunk);
    domes_.push_back({{hill.at[0], floorHeight - kSunk * b, hill.at[1]},
                      {hill.size[0] / 2 / footprint, b, hill.size[2] / 2 / footprint}});
  }
}

double Terrain::heightAt(double x, double z) const {
  double height = floorHeight_;
  for (const Dome &dome : domes_) {
    const double u = (x - dome.center[0]) / dome.radii[0], w = (z - dome.center[2]) / dome.radii[2];
    const double inside = 1 - u * u - w * w;
    if (inside > 0) height = std::max(height, dome.center[1] + dome.radii[1] * std::sqrt(inside));
  }
  return height;
}

bool Terrain::hitHills(const Vector3 &origin, const Vector3 &direction, double nearest, double farthest,
                       TerrainHit &hit) const {
  bool found = false;
  for (const Dome &dome : domes_) {
    // In the ellipsoid's own frame it is the unit sphere: |o' + t·d'|² = 1.
    Vector3 o, d;
    for (int i = 0; i < 3; ++i) {
      o[i] = (origin[i] - dome.center[i]) / dome.radii[i];
      d[i] = direction[i] / dome.radii[i];
    }
    const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - 1;
    const double discriminant = b * b - a * c;
    if (discriminant < 0) continue;
    const double root = std::sqrt(discriminant);
    for (const double t : {(-b - root) / a, (-b + root) / a}) {
      if (t <= nearest || t >= farthest) continue;
      // The part under the floor is buried.
      if (origin[1] + direction[1] * t < floorHeight_) continue;
      Vector3 normal;
      double length = 0;
      for (int i = 0; i < 3; ++i) {
        normal[i] = (o[i] + d[i] * t) / dome.radii[i];
        length += normal[i] * normal[i];
      }
      length = std::sqrt(length);
      for (double &n : normal) n /= length;
      hit = {t, normal};
      farthest = t;
      found = true;
      break;
    }
  }
  return found;
}
