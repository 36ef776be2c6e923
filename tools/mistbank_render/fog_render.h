#pragma once
// Renders pictures through a module file as a host's renderer does: the module is opened through its
// descriptor by the stand-in host, one instance is created and its four parameters are keyed through the
// host's envelopes; each frame gets its new time, and then every pixel hands the instance one ray segment,
// from the camera to what the ray meets, through the evaluate callback, from many threads at once; a
// pixel's several samples are averaged. Each sample is composited as the host composites it: background ×
// (1 − opacity) + the sample's colour. The fog also dims the sun: a lit point's light ray to the sun is a
// segment through the same evaluate, as a host traces a light's rays through volumetrics, and the sun's
// light is weighted by its transmittance, exp(−depth). The fog adds no light of its own to that ray: it
// does not scatter.

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/world.h"

// Why a render cannot go on, with the exit code the renderer ends with.
class RenderError : public std::runtime_error {
public:
  static constexpr int kBadInput = 2;       // a missing or foreign module file, a bad setting
  static constexpr int kModuleFailure = 1;  // the module broke the host's contract or refused a call
  RenderError(int exitCode, const std::string &what) : std::runtime_error(what), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

private:
  int exitCode_;
};

// A picture in linear colour, rows from the top, three channels per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<double> rgb;
  Vector3 pixel(int x, int y) const {
    const double *p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
    return {p[0], p[1], p[2]};
  }
};

// The host's composite of one sample over what lies behind the segment.
Vector3 composite(const Vector3 &background, const HostVolumeSample &sample);

class FogRender {
public:
  // Opens the module file and creates one fog instance. RenderError when it cannot.
  explicit FogRender(const std::string &modulePath);
  ~FogRender();
  FogRender(const FogRender &) = delete;
  FogRender &operator=(const FogRender &) = delete;

  // Keys a parameter through the host's envelope; no keys leaves it as it is.
  void setFog(FogSetting setting, const FogSettingKeys &keys);
  void setFog(const Scene &scene);

  // Renders one frame of scene with the given number of threads, each taking whole rows; rowsDone counts
  // the finished rows. When stop is set the threads finish the rows they are on and the call returns
  // false, the picture unfinished (rows not reached keep what they held). RenderError when the module
  // breaks the host's contract.
  bool renderFrame(const Scene &scene, int frame, int threads, Picture &picture, const std::atomic<bool> &stop,
                   std::atomic<long long> &rowsDone);
  // The same for the rows firstRow to endRow - 1 alone, each as the whole frame renders it; the other rows
  // keep what they held. A caller that must keep answering renders a frame in such slices.
  bool renderRows(const Scene &scene, int frame, int firstRow, int endRow, int threads, Picture &picture,
                  const std::atomic<bool> &stop, std::atomic<long long> &rowsDone);
  // One ray segment through the instance at the time of frame, as a pixel's segment goes: what the fog
  // gives for a ray that a tool asks about rather than renders. RenderError as renderFrame's.
  HostVolumeSample segment(const Scene &scene, int frame, const HostSession::Ray &ray);

  // The ray segments handed to evaluate so far, from the camera and towards the sun.
  long long segments() const { return segments_.load(); }
  // The value of a setting at a time, as the instance reads it from the host.
  Vector3 settingAt(FogSetting setting, double time);

  // Destroys the instance and unloads the module; RenderError when the module broke the host's contract.
  void finish();

private:
  void checkContract(const char *during);
  // Hands the instance the time of frame, as the host does before the frame's segments.
  void newTime(const Scene &scene, int frame);

  HostSession session_{false};
  HostInstance instance_ = nullptr;
  HostParamHandle parameters_[4] = {};
  std::string path_;
  std::atomic<long long> segments_{0};
};
