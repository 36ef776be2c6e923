#include "tools/mistbank_render/world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/mistbank_render/lighting.h"

namespace {

Vector3 operator+(const Vector3 &a, const Vector3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vector3 operator-(const Vector3 &a, const Vector3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vector3 operator*(const Vector3 &a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vector3 &a, const Vector3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vector3 cross(const Vector3 &a, const Vector3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Needs a vector of nonzero length: a zero one divides by zero and spreads NaN, as when a camera
// key looks at its own position.
Vector3 normalized(const Vector3 &a) { return a * (1.0 / std::sqrt(dot(a, a))); }

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Hits closer than this are the surface a ray starts on.
constexpr double kNearest = 1e-9;
// Hills are grassy, untiled: their shading shows their form.
const Vector3 kHillColor{0.16, 0.2, 0.1};

} // namespace

Camera::Camera(const CameraKey &key, double fieldOfViewDegrees, int width, int height)
    : origin_(key.position), forward_(normalized(key.lookAt - key.position)) {
  // Straight up or down the world's up is no guide; the depth axis then serves.
  const Vector3 worldUp = std::fabs(forward_[1]) > 0.999999 ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
  // The order of the cross products fixes the handedness: looking along +z, right is +x and up is
  // +y. Swapping the operands would mirror the picture.
  right_ = normalized(cross(worldUp, forward_));
  up_ = cross(forward_, right_);
  // Dividing by 360 rather than 180 halves the angle while converting to radians: 45 degrees gives
  // tan(22.5°), about 0.414, and at 480 × 270 a half width of about 0.736.
  halfHeight_ = std::tan(fieldOfViewDegrees * (3.14159265358979323846 / 360.0));
  halfWidth_ = halfHeight_ * width / height;
  pixelWidth_ = 2.0 / width;
  pixelHeight_ = 2.0 / height;
}

CameraRay Camera::ray(double x, double y) const {
  // The point on the picture plane, -1 to 1 across and from bottom to top.
  const double u = x * pixelWidth_ - 1.0;
  const double v = 1.0 - y * pixelHeight_;
  return {origin_, normalized(forward_ + right_ * (u * halfWidth_) + up_ * (v * halfHeight_))};
}

Vector3 World::floorColor(double x, double z) const {
  // Thin lines every grid spacing, a bolder one every fifth, on tiles of two alternating warm greys.
  const double s = scene_.gridSpacing;
  const double gx = x / s, gz = z / s;
  const double fx = gx - std::floor(gx), fz = gz - std::floor(gz);
  const double lineX = std::fmin(fx, 1 - fx), lineZ = std::fmin(fz, 1 - fz);
  if (std::fmin(lineX, lineZ) < 0.03) {
    const bool bold = (lineX < 0.03 && std::fmod(std::fabs(std::round(gx)), 5.0) == 0) ||
                      (lineZ < 0.03 && std::fmod(std::fabs(std::round(gz)), 5.0) == 0);
    return bold ? Vector3{0.03, 0.03, 0.035} : Vector3{0.09, 0.09, 0.1};
  }
  // The tile's parity from the doubles themselves: far floors (--floor 1e308) lie beyond every integer type.
  const bool odd = (std::fmod(std::floor(gx), 2.0) != 0) != (std::fmod(std::floor(gz), 2.0) != 0);
  return odd ? Vector3{0.3, 0.28, 0.24} : Vector3{0.4, 0.38, 0.33};
}

World::World(const Scene &scene) : scene_(scene), terrain_(scene.floorHeight, scene.hills) {
  for (const SceneObject &object : scene.objects) {
    if (object.shape == Shape::sphere) {
      const double ground = terrain_.heightAt(object.at[0], object.at[1]);
      placed_.push_back({&object, {object.at[0], ground + object.radius, object.at[1]}, {}});
    } else {
      // On a slope a box stands on its lowest corner's ground, sunk into the rest rather than floating.
      const double x0 = object.at[0] - object.size[0] / 2, x1 = object.at[0] + object.size[0] / 2;
      const double z0 = object.at[1] - object.size[2] / 2, z1 = object.at[1] + object.size[2] / 2;
      const double ground = std::min({terrain_.heightAt(x0, z0), terrain_.heightAt(x0, z1),
                                      terrain_.heightAt(x1, z0), terrain_.heightAt(x1, z1)});
      placed_.push_back({&object, {x0, ground, z0}, {x1, ground + object.size[1], z1}});
    }
  }
}

double World::hitObjects(const Vector3 &o, const Vector3 &d, double farthest, const Placed *&which,
                         Vector3 &normal) const {
  double best = farthest;
  for (const Placed &placed : placed_) {
    const SceneObject &object = *placed.object;
    if (object.shape == Shape::sphere) {
      const Vector3 &center = placed.low;
      const Vector3 oc = o - center;
      const double b = dot(oc, d), c = dot(oc, oc) - object.radius * object.radius;
      const double discriminant = b * b - c;
      if (discriminant < 0) continue;
      const double root = std::sqrt(discriminant);
      double t = -b - root;
      if (t <= kNearest) t = -b + root;
      if (t <= kNearest || t >= best) continue;
      best = t;
      which = &placed;
      normal = normalized(o + d * t - center);
    } else {
      // Slabs: the box spans [low, high] on each axis.
      const Vector3 &low = placed.low, &high = placed.high;
      double enter = -kInfinity, leave = kInfinity;
      int enterAxis = 0;
      bool missed = false;
      for (int axis = 0; axis < 3 && !missed; ++axis) {
        if (d[axis] == 0) {
          missed = o[axis] < low[axis] || o[axis] > high[axis];
          continue;
        }
        double t0 = (low[axis] - o[axis]) / d[axis], t1 = (high[axis] - o[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, enterAxis = axis;
        leave = std::fmin(leave, t1);
        missed = enter > leave;
      }
      if (missed || enter <= kNearest || enter >= best) continue;
      best = enter;
      which = &placed;
      normal = {0, 0, 0};
      normal[enterAxis] = d[enterAxis] > 0 ? -1 : 1;
    }
  }
  return best;
}

SurfaceHit World::trace(const CameraRay &ray) const {
  SurfaceHit best{kInfinity, skyColor(ray.direction), {0, 0, 0}, false};
  const Vector3 &o = ray.origin, &d = ray.direction;

  // The floor, from above or below.
  if (d[1] != 0) {
    const double t = (scene_.floorHeight - o[1]) / d[1];
    if (t > kNearest) {
      const Vector3 p = o + d * t;
      best = {t, floorColor(p[0], p[2]), {0, o[1] >= scene_.floorHeight ? 1.0 : -1.0, 0}, true};
    }
  }
  TerrainHit hill;
  if (terrain_.hitHills(o, d, kNearest, best.distance, hill)) {
    best = {hill.distance, kHillColor, hill.normal, true};
  }
  const Placed *object = nullptr;
  Vector3 normal;
  const double t = hitObjects(o, d, best.distance, object, normal);
  if (object) best = {t, object->object->color, normal, true};
  return best;
}

bool World::shadowed(const Vector3 &point, const Vector3 &toSun) const {
  // The sun stands above the horizon, so the level floor shades nothing; hills and objects do.
  TerrainHit hill;
  if (terrain_.hitHills(point, toSun, kNearest, kInfinity, hill)) return true;
  const Placed *object = nullptr;
  Vector3 normal;
  hitObjects(point, toSun, kInfinity, object, normal);
  return object != nullptr;
}
