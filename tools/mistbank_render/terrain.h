#pragma once
// The ground the objects stand on: the floor, a level plane, and hills rising from it. A hill is the cap
// of an ellipsoid sunk into the floor, so a ray meets it in closed form and its slope eases towards its
// foot; two long hills side by side make a valley. Below the floor a hill is hidden and not traced.

#include <vector>

#include "tools/mistbank_render/scene.h"

struct TerrainHit {
  double distance;
  Vector3 normal;
};

class Terrain {
public:
  Terrain(double floorHeight, const std::vector<Hill> &hills);
  // The height of the ground at (x, z): the floor or the highest hill above it.
  double heightAt(double x, double z) const;
  // The nearest hill along a ray (unit direction) between nearest and farthest, when there is one.
  bool hitHills(const Vector3 &origin, const Vector3 &direction, double nearest, double farthest,
                TerrainHit &hit) const;
  double floorHeight() const { return floorHeight_; }

private:
  struct Dome {
    Vector3 center;
    Vector3 radii;
  };
  double floorHeight_;
  std::vector<Dome> domes_;
};
