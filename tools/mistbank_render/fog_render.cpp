#include "tools/mistbank_render/fog_render.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <limits>
#include <system_error>
#include <thread>

#include "tools/mistbank_render/lighting.h"
#include "tools/mistbank_render/pixel_samples.h"

namespace {

// A light ray starts this far off its surface, along the normal, so that it does not meet the surface it
// leaves through rounding.
constexpr double kLightRayLift = 1e-6;

// The share of light that a segment's depth lets through; a depth that is negative or not a number
// dims nothing, as in composite.
double transmittance(double opticalDepth) {
  const double share = std::exp(-opticalDepth);
  return share <= 1 ? share : 1.0;
}

} // namespace

Vector3 composite(const Vector3 &background, const HostVolumeSample &sample) {
  Vector3 out;
  for (int c = 0; c < 3; ++c) {
    // The opacity of the segment's optical depth; a depth that is negative or not a number hides nothing.
    double opacity = 1.0 - std::exp(-sample.opticalDepth[c]);
    // Written as a negated test because a comparison with NaN is false. A depth of −1 would give 1
    // − e = −1.718 and also becomes 0.
    if (!(opacity >= 0)) opacity = 0;
    // The sample's colour is added as it is, so it must already carry the weight of the opacity.
    // At a depth of 5/7 the background keeps a share of 0.4895.
    out[c] = background[c] * (1 - opacity) + sample.color[c];
  }
  return out;
}

FogRender::FogRender(const std::string &modulePath) : path_(modulePath) {
  if (!session_.open(modulePath)) throw RenderError(RenderError::kBadInput, "module file " + session_.error());
  // The result is kept until the contract has been checked, so a module that both breaks the
  // contract and refuses is reported as a module failure, not as bad input.
  const bool activated = session_.activateHandler() == kHostActivateOk;
  checkContract("its activation");
  if (!activated)
    throw RenderError(RenderError::kBadInput,
                      "module file " + path_ + ": its VolumetricHandler server refused interface version 4");
  instance_ = session_.create();
  checkContract("create");
  if (!instance_) {
    const char *error = session_.createError();
    throw RenderError(RenderError::kModuleFailure,
                      "module file " + path_ + ": the module made no instance" + (error ? std::string(": ") + error : ""));
  }
  for (FogSetting setting : kFogSettings) {
    parameters_[static_cast<int>(setting)] = session_.parameters().findParameter(parameterName(setting));
    if (!parameters_[static_cast<int>(setting)])
      throw RenderError(RenderError::kBadInput, "module file " + path_ + ": the instance has no parameter \"" +
                                                    parameterName(setting) + "\": it is no VX_Mistbank fog");
  }
}

// Covers the paths that leave before finish, such as an exception or an interrupt. It checks no
// contract, since throwing from a destructor would end the program.
FogRender::~FogRender() {
  if (instance_) session_.destroy(instance_);
}

void FogRender::checkContract(const char *during) {
  const std::vector<std::string> &violations = session_.violations();
  if (violations.empty()) return;
  std::string text = "module file " + path_ + ": the plug-in did something a LightWave plug-in must not do, during " +
                     during + ":";
  for (const std::string &violation : violations) text += "\n  " + violation;
  throw RenderError(RenderError::kModuleFailure, text);
}

void FogRender::setFog(FogSetting setting, const FogSettingKeys &keys) {
  if (keys.empty()) return;
  const HostParamHandle handle = parameters_[static_cast<int>(setting)];
  // Old keys go first; otherwise a key at another time would survive and mix with the new ones.
  session_.parameters().clearKeys(handle);
  for (const FogSettingKey &key : keys) session_.parameters().setKey(handle, key.time, key.value);
}

void FogRender::setFog(const Scene &scene) {
  for (FogSetting setting : kFogSettings) setFog(setting, scene.keys(setting));
}


bool FogRender::renderFrame(const Scene &scene, int frame, int threads, Picture &picture,
                            const std::atomic<bool> &stop, std::atomic<long long> &rowsDone) {
  const double time = scene.timeOf(frame);
  if (const char *error = session_.newTime(instance_, frame, time))
    throw RenderError(RenderError::kModuleFailure,
                      "module file " + path_ + ": the module refused new time " + std::to_string(frame) + ": " + error);
  checkContract("new time");

  picture.width = scene.width;
  picture.height = scene.height;
  // Every row is written below, so a picture of the same size is reused as it is: filling it first would be
  // one more pass over the whole frame, made by one thread while the others wait.
  picture.rgb.resize(3 * static_cast<std::size_t>(scene.width) * scene.height);
  const Camera camera(scene.cameraAt(time), scene.fieldOfView, scene.width, scene.height);
  const World world(scene);
  const PixelSamples samples(scene.samples);
  const Vector3 toSun = sunDirection(scene.sun);

  // Rows are handed out one at a time, so that every thread stays busy to the end of the frame.
  std::atomic<int> nextRow{0};
  std::atomic<int> rowsFinished{0};
  std::atomic<bool> failed{false};
  // What a render thread met, rethrown here once every thread has ended.
  std::exception_ptr failure;
  std::mutex failureMutex;
  // The light a camera ray brings back from what it meets, before the fog in front of it.
  const auto lightOf = [&](const CameraRay &ray, const SurfaceHit &hit, long long &segments) {
    if (!hit.surface) return hit.color;
    double sunLight = 0;
    const double facing = hit.normal[0] * toSun[0] + hit.normal[1] * toSun[1] + hit.normal[2] * toSun[2];
    if (scene.sun.on && facing > 0) {
      Vector3 point;
      for (int i = 0; i < 3; ++i)
        point[i] = ray.origin[i] + ray.direction[i] * hit.distance + hit.normal[i] * kLightRayLift;
      if (!world.shadowed(point, toSun)) {
        const double infinity = std::numeric_limits<double>::infinity();
        sunLight = transmittance(
            session_.evaluate(instance_, {point[1], toSun[1], 0.0, infinity}, kHostRayEvaluate).sample.opticalDepth[0]);
        ++segments;
      }
    }
    return shadeSurface(hit.color, hit.normal, scene.sun, toSun, sunLight);
  };
  const auto renderRow = [&](int y) {
    double *row = &picture.rgb[3 * static_cast<std::size_t>(y) * scene.width];
    long long segments = 0;
    for (int x = 0; x < scene.width; ++x) {
      Vector3 sum{0, 0, 0};
      for (int i = 0; i < samples.count(); ++i) {
        const std::array<double, 2> offset = samples.offset(x, y, i);
        const CameraRay ray = camera.ray(x + offset[0], y + offset[1]);
        const SurfaceHit hit = world.trace(ray);
        const HostSession::Evaluation evaluation =
            session_.evaluate(instance_, {ray.origin[1], ray.direction[1], 0.0, hit.distance}, kHostRayEvaluate);
        ++segments;
        const Vector3 color = composite(lightOf(ray, hit, segments), evaluation.sample);
        for (int c = 0; c < 3; ++c) sum[c] += color[c];
      }
      for (int c = 0; c < 3; ++c) row[3 * x + c] = sum[c] / samples.count();
    }
    segments_.fetch_add(segments, std::memory_order_relaxed);
  };
  const auto renderRows = [&] {
    try {
      while (!stop.load(std::memory_order_relaxed) && !failed.load(std::memory_order_relaxed)) {
        const int y = nextRow.fetch_add(1, std::memory_order_relaxed);
        if (y >= scene.height) break;
        renderRow(y);
        rowsFinished.fetch_add(1, std::memory_order_relaxed);
        rowsDone.fetch_add(1, std::memory_order_relaxed);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };

  const int workers = std::max(1, std::min(threads, scene.height));
  if (workers == 1) {
    renderRows();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(workers);
    try {
      for (int i = 0; i < workers; ++i) pool.emplace_back(renderRows);
    } catch (const std::system_error &) {
      // The system would start no more threads: the ones started stop at their next row and are joined,
      // and the caller hears why.
      failed = true;
      for (std::thread &worker : pool) worker.join();
      throw;
    }
    for (std::thread &worker : pool) worker.join();
  }
  if (failure) std::rethrow_exception(failure);
  checkContract("evaluate");
  return rowsFinished.load() == scene.height;
}

Vector3 FogRender::settingAt(FogSetting setting, double time) {
  const ParameterValue value = session_.parameters().valueAt(parameters_[static_cast<int>(setting)], time);
  return {value[0], value[1], value[2]};
}

void FogRender::finish() {
  if (instance_) session_.destroy(instance_);
  instance_ = nullptr;
  session_.unload();
  checkContract("destroy and unload");
}
