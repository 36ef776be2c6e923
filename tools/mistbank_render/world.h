#pragma once
// The renderer's own geometry, which stands in for what a host's renderer finds along a ray: a camera, the
// terrain (a floor with a grid, and hills), the objects standing on it, and the sky at an infinite
// distance. It knows nothing of the fog: the fog comes from the module, one segment per ray.

#include <vector>

#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/terrain.h"

// A ray from the camera: unit direction, so that distances along it are scene units.
struct CameraRay {
  Vector3 origin;
  Vector3 direction;
};

// What a ray meets first: its distance (infinite for the sky), the surface's colour and facing there, or
// the sky's colour.
struct SurfaceHit {
  double distance;
  Vector3 color;  // the surface's albedo, or the sky seen in the ray's direction
  Vector3 normal; // the surface's; none for the sky
  bool surface;
};

class Camera {
public:
  // The camera of one frame, for a picture of width × height pixels.
  Camera(const CameraKey &key, double fieldOfViewDegrees, int width, int height);
  // The ray through the point (x, y) of the picture, in pixels from its top-left corner: the centre of
  // pixel (i, j) is (i + 0.5, j + 0.5).
  CameraRay ray(double x, double y) const;

private:
  Vector3 origin_, forward_, right_, up_;
  double halfHeight_, halfWidth_;
  double pixelWidth_, pixelHeight_;
};

class World {
public:
  explicit World(const Scene &scene);
  SurfaceHit trace(const CameraRay &ray) const;
  // Whether anything stands between point and the sun, in the unit direction toSun.
  bool shadowed(const Vector3 &point, const Vector3 &toSun) const;
  // The floor's colour at (x, z): what a test composites against.
  Vector3 floorColor(double x, double z) const;
  const Terrain &terrain() const { return terrain_; }

private:
  // An object where it stands: a sphere's centre in low, a box's corners in low and high.
  struct Placed {
    const SceneObject *object;
    Vector3 low, high;
  };
  // The nearest object along the ray before farthest: its distance, and its normal in normal.
  double hitObjects(const Vector3 &origin, const Vector3 &direction, double farthest, const Placed *&which,
                    Vector3 &normal) const;

  const Scene &scene_;
  Terrain terrain_;
  std::vector<Placed> placed_;  // placed once per frame, not once per ray
};
