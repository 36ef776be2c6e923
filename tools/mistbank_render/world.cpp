/*
 * Turns each picture pixel into a ray and finds what that ray meets first, with its colour before
 * fog. A camera is built once from a key and then yields unit-length rays; a world sets the
 * scene's objects on the floor once, then tests each ray against sky, floor and objects, keeping
 * the nearest hit. Distances count as scene units only because directions have length 1. The world
 * keeps a reference to the scene and pointers into its object list, so the scene must outlive it
 * and that list must not be resized meanwhile.
 */
#include "tools/mistbank_render/world.h"

#include <cmath>
#include <limits>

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

// Light from the upper left behind the camera, and the share of it that reaches faces turned away.
const Vector3 kSun = {-0.4472135954999579, 0.7745966692414834, -0.4472135954999579};
constexpr double kAmbient = 0.3;

// Both vectors must be unit length. A face towards the sun keeps its full colour, one turned away
// 0.3 of it, and a box's top 0.3 + 0.7 * 0.775, about 0.84.
Vector3 lit(const Vector3 &color, const Vector3 &normal) {
  const double light = kAmbient + (1 - kAmbient) * std::fmax(0.0, dot(normal, kSun));
  return color * light;
}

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

CameraRay Camera::ray(int x, int y) const {
  // The pixel's centre on the picture plane, -1 to 1 across and from bottom to top.
  const double u = (x + 0.5) * pixelWidth_ - 1.0;
  // Flipped because rows count downwards while v grows upwards.
  const double v = 1.0 - (y + 0.5) * pixelHeight_;
  return {origin_, normalized(forward_ + right_ * (u * halfWidth_) + up_ * (v * halfHeight_))};
}

Vector3 World::floorColor(double x, double z) const {
  // Thin lines every grid spacing, a bolder one every fifth, on tiles of two alternating greys.
  const double s = scene_.gridSpacing;
  const double gx = x / s, gz = z / s;
  // Subtracting floor keeps the fraction in 0 to 1 for negative coordinates too: -0.01 gives 0.99,
  // which is 0.01 from the line at 0.
  const double fx = gx - std::floor(gx), fz = gz - std::floor(gz);
  const double lineX = std::fmin(fx, 1 - fx), lineZ = std::fmin(fz, 1 - fz);
  if (std::fmin(lineX, lineZ) < 0.03) {
    const bool bold = (lineX < 0.03 && std::fmod(std::fabs(std::round(gx)), 5.0) == 0) ||
                      (lineZ < 0.03 && std::fmod(std::fabs(std::round(gz)), 5.0) == 0);
    return bold ? Vector3{0.12, 0.12, 0.14} : Vector3{0.25, 0.25, 0.27};
  }
  // Floor, unlike truncation, keeps the tiles alternating across zero, where -0.5 and 0.5 fall in
  // tiles -1 and 0.
  const bool odd = (static_cast<long long>(std::floor(gx)) + static_cast<long long>(std::floor(gz))) & 1;
  return odd ? Vector3{0.52, 0.5, 0.46} : Vector3{0.6, 0.58, 0.54};
}

Vector3 World::skyColor(const Vector3 &direction) {
  // Pale at the horizon, deeper blue towards the zenith.
  const double up = std::fmax(0.0, direction[1]);
  const Vector3 horizon{0.78, 0.84, 0.9}, zenith{0.28, 0.46, 0.78};
  return horizon + (zenith - horizon) * up;
}

World::World(const Scene &scene) : scene_(scene) {
  for (const SceneObject &object : scene.objects) {
    if (object.shape == Shape::sphere) {
      placed_.push_back({&object, {object.at[0], scene.floorHeight + object.radius, object.at[1]}, {}});
    } else {
      placed_.push_back({&object,
                         {object.at[0] - object.size[0] / 2, scene.floorHeight, object.at[1] - object.size[2] / 2},
                         {object.at[0] + object.size[0] / 2, scene.floorHeight + object.size[1],
                          object.at[1] + object.size[2] / 2}});
    }
  }
}

SurfaceHit World::trace(const CameraRay &ray) const {
  // The sky is the starting answer, so any finite hit replaces it.
  SurfaceHit best{kInfinity, skyColor(ray.direction)};
  const Vector3 &o = ray.origin, &d = ray.direction;

  // The floor, from above or below.
  if (d[1] != 0) {
    const double t = (scene_.floorHeight - o[1]) / d[1];
    if (t > kNearest && t < best.distance) {
      const Vector3 p = o + d * t;
      best = {t, floorColor(p[0], p[2])};
    }
  }

  for (const Placed &placed : placed_) {
    const SceneObject &object = *placed.object;
    if (object.shape == Shape::sphere) {
      const Vector3 &center = placed.low;
      const Vector3 oc = o - center;
      // With a unit direction the quadratic's leading term is 1. A sphere of radius 1 centred 5
      // ahead has b = -5, c = 24 and discriminant 1, so the ray enters at 4 and leaves at 6.
      const double b = dot(oc, d), c = dot(oc, oc) - object.radius * object.radius;
      const double discriminant = b * b - c;
      if (discriminant < 0) continue;
      const double root = std::sqrt(discriminant);
      double t = -b - root;
      // When the near crossing is behind the start, the far one is tried, so a ray from inside a
      // sphere sees its wall.
      if (t <= kNearest) t = -b + root;
      if (t <= kNearest || t >= best.distance) continue;
      const Vector3 normal = normalized(o + d * t - center);
      best = {t, lit(object.color, normal)};
    } else {
      // Slabs: the box spans [low, high] on each axis.
      const Vector3 &low = placed.low, &high = placed.high;
      double enter = -kInfinity, leave = kInfinity;
      int enterAxis = 0;
      bool missed = false;
      for (int axis = 0; axis < 3 && !missed; ++axis) {
        // A ray parallel to this pair of faces never crosses them, so it misses unless it starts
        // between them; dividing by zero here could give NaN.
        if (d[axis] == 0) {
          missed = o[axis] < low[axis] || o[axis] > high[axis];
          continue;
        }
        double t0 = (low[axis] - o[axis]) / d[axis], t1 = (high[axis] - o[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        // The latest entry over the three axes is where the ray is first inside all slabs, and its
        // axis tells which face was struck.
        if (t0 > enter) enter = t0, enterAxis = axis;
        leave = std::fmin(leave, t1);
        missed = enter > leave;
      }
      // A ray starting inside a box has a negative entry and passes through it unseen. On equal
      // distances the earlier hit stays, so the floor wins over a box's underside.
      if (missed || enter <= kNearest || enter >= best.distance) continue;
      Vector3 normal{0, 0, 0};
      normal[enterAxis] = d[enterAxis] > 0 ? -1 : 1;
      best = {enter, lit(object.color, normal)};
    }
  }
  return best;
}
