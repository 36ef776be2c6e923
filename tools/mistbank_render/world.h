#pragma once
// The renderer's own geometry, which stands in for what a host's renderer finds along a ray: a camera that
// casts one ray per pixel, a floor with a grid, the objects standing on it, and the sky at an infinite
// distance. It knows nothing of the fog: the fog comes from the module, one segment per ray.

#include <vector>

#include "tools/mistbank_render/scene.h"

// A ray from the camera: unit direction, so that distances along it are scene units.
struct CameraRay {
  Vector3 origin;
  Vector3 direction;
};

// What a ray meets first: its distance (infinite for the sky) and the colour seen there without fog.
struct SurfaceHit {
  double distance;
  Vector3 color;
};

class Camera {
public:
  // The camera of one frame, for a picture of width × height pixels.
  Camera(const CameraKey &key, double fieldOfViewDegrees, int width, int height);
  // The ray through the centre of pixel (x, y), y counted from the top row.
  CameraRay ray(int x, int y) const;

private:
  Vector3 origin_, forward_, right_, up_;
  double halfHeight_, halfWidth_;
  double pixelWidth_, pixelHeight_;
};

class World {
public:
  explicit World(const Scene &scene);
  SurfaceHit trace(const CameraRay &ray) const;
  // The colour of the floor at (x, z), and of the sky in a direction: what a test composites against.
  Vector3 floorColor(double x, double z) const;
  static Vector3 skyColor(const Vector3 &direction);

private:
  // An object where it stands: a sphere's centre in low, a box's corners in low and high.
  struct Placed {
    const SceneObject *object;
    Vector3 low, high;
  };

  const Scene &scene_;
  std::vector<Placed> placed_;  // placed once per frame, not once per ray
};
