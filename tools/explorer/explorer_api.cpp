// The explorer's model as the page calls it from JavaScript: plain C functions over one Explorer, each
// answering in JSON text (or, for a render, a pointer to its bytes), and none letting an exception out.
// Texts live until the next call.

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <emscripten/emscripten.h>

#include "tools/explorer/explorer.h"

#ifndef VX_EXPLORER_MODULE
#error "VX_EXPLORER_MODULE names the module file linked into the page"
#endif

namespace {

std::unique_ptr<Explorer> explorer;
std::string answer;

// A number that reads back as the same double; JSON has no infinity, but 1e999 parses as one.
std::string json(double value) {
  if (std::isinf(value)) return value > 0 ? "1e999" : "-1e999";
  if (std::isnan(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string json(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json(const Vector3 &value) { return "[" + json(value[0]) + "," + json(value[1]) + "," + json(value[2]) + "]"; }

// Runs a call and gives its JSON, or {"error": message}.
template <class Call> const char *answered(Call call) {
  try {
    if (!explorer) explorer = std::make_unique<Explorer>(VX_EXPLORER_MODULE);
    answer = call();
  } catch (const std::exception &error) {
    answer = "{\"error\":" + json(std::string(error.what())) + "}";
  }
  return answer.c_str();
}

std::string viewJson() {
  const Scene &scene = explorer->view().scene;
  const CameraKey camera = scene.cameraAt(scene.timeOf(scene.firstFrame));
  std::string scenes;
  for (const ExplorerScene &known : explorerScenes()) scenes += (scenes.empty() ? "" : ",") + json(std::string(known.name));
  std::string text = "{\"scene\":" + json(explorer->view().sceneName) + ",\"scenes\":[" + scenes + "]";
  for (FogSetting setting : kFogSettings) {
    const Vector3 value = explorer->setting(setting);
    text += ",\"" + std::string(settingName(setting)) + "\":" + (setting == FogSetting::color ? json(value) : json(value[0]));
  }
  return text + ",\"width\":" + json(scene.width) + ",\"height\":" + json(scene.height) +
         ",\"samples\":" + json(scene.samples) + ",\"camera_height\":" + json(camera.position[1]) +
         ",\"camera_tilt\":" + json(cameraTilt(camera)) + ",\"camera\":" + json(camera.position) +
         ",\"look_at\":" + json(camera.lookAt) + ",\"sun\":" + (scene.sun.on ? "true" : "false") +
         ",\"floor\":" + json(scene.floorHeight) + "}";
}

std::string goalJson(const GoalAnswer &goal) {
  return std::string("{\"found\":") + (goal.found ? "true" : "false") + ",\"value\":" + json(goal.value) +
         ",\"kept\":" + json(goal.shareKept) + ",\"problem\":" + json(goal.problem) + "}";
}

} // namespace

extern "C" {

// The view of an address's fragment, or {"error": the refusal}; the view shown stays then.
EMSCRIPTEN_KEEPALIVE const char *explorer_show(const char *fragment) {
  return answered([&] {
    explorer->show(fragment);
    return viewJson();
  });
}

// Rows firstRow to endRow - 1 at samples per pixel (0: the view's own), four sRGB bytes a pixel; null
// when the render failed.
EMSCRIPTEN_KEEPALIVE const std::uint8_t *explorer_render(int firstRow, int endRow, int samples) {
  const std::uint8_t *bytes = nullptr;
  answered([&] {
    bytes = explorer->renderRows(firstRow, endRow, samples).data();
    return std::string("{}");
  });
  return bytes;
}

EMSCRIPTEN_KEEPALIVE const char *explorer_pixel(int x, int y) {
  return answered([&] {
    const PixelReading reading = explorer->pixel(x, y);
    return "{\"distance\":" + json(reading.distance) + ",\"depth\":" + json(reading.opticalDepth) +
           ",\"kept\":" + json(reading.shareKept) + "}";
  });
}

EMSCRIPTEN_KEEPALIVE const char *explorer_readings() {
  return answered([&] {
    const FogReadings readings = explorer->readings();
    return "{\"visibility\":" + json(readings.levelVisibility) + ",\"clear_air\":" + json(readings.clearAirHeight) +
           ",\"sky\":" + json(readings.skyOverhead) + "}";
  });
}

// The goals: 0 hides percent (a) at distance (b); 1 a mist hiding percent (a) up to height (b) above the
// floor with Exponent (c); 2 the sky overhead keeping percent (a). The view takes the answer.
EMSCRIPTEN_KEEPALIVE const char *explorer_goal(int goal, double a, double b, double c) {
  return answered([&] {
    switch (goal) {
    case 0: return goalJson(explorer->hideAtDistance(b, a));
    case 1: return goalJson(explorer->mistUpTo(b, a, c));
    case 2: return goalJson(explorer->skyOverhead(a));
    default: return std::string("{\"error\":\"no such goal\"}");
    }
  });
}

} // extern "C"
