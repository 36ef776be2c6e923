// The scene file reader on any bytes: it reads a scene or refuses the text with a SettingError, and never
// reaches what toml++ mishandles: a crash, undefined behaviour, an abort (an assumption of toml++'s parser
// broken inside one of its noexcept functions) or any other exception is a finding. A scene it reads either
// passes its check or fails it with a SettingError too.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tools/mistbank_render/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  Scene scene;
  try {
    readSceneText(text, "fuzz.toml", scene);
    scene.check();
  } catch (const SettingError &) {
  } catch (const std::exception &error) {
    fuzzFinding("the reader threw something other than a SettingError", error.what());
  }
  return 0;
}
