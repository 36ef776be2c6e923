// The numbers and texts that cross between the module and the host, written out once, as the host's
// interface fixes them, and held against every constant that carries them: those of records/, which the
// module and the stand-in host share (so a wrong one would pass every test that drives one with the
// other), and the module's own where the host reads them. The service names, use codes and failure texts
// of the host service table stand in service_table_test.cpp's table of rows, against the module's lookups.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effect/height_fog.h"
#include "effect/panel.h"
#include "framework/animated_parameter.h"
#include "framework/chunk.h"
#include "host/module_file.h"
#include "records/blocks.h"
#include "records/handler.h"
#include "records/module.h"
#include "records/panel.h"
#include "records/parameters.h"
#include "records/services.h"
#include "records/volume.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

struct Number {
  const char *name;
  std::int64_t wire;   // as the host's interface gives it
  std::int64_t actual; // the constant that carries it
};

const Number kNumbers[] = {
    // The module descriptor and its startup function.
    {"kHostModuleMagic", 0x04121994, kHostModuleMagic},
    {"kHostModuleVersion", 3, kHostModuleVersion},
    {"kHostModuleMachine", 0x300, kHostModuleMachine},
    {"kHostModuleStarted", 4, kHostModuleStarted},
    // Activation.
    {"kHostInterfaceVersion", 4, kHostInterfaceVersion},
    {"kHostActivateOk", 0, kHostActivateOk},
    {"kHostActivateBadVersion", 1, kHostActivateBadVersion},
    // The lookup function's use codes and the system word's bits.
    {"kHostUseNow", 0, kHostUseNow},
    {"kHostUseAcquire", 1, kHostUseAcquire},
    {"kHostUseGiveBack", 2, kHostUseGiveBack},
    {"kHostSystemSceneless", 0x10000000, kHostSystemSceneless},
    {"kHostSystemHeadless", 0x20000000, kHostSystemHeadless},
    // Evaluation: the ray flag that picks evaluate, and the effect's flag word.
    {"kHostRayEvaluate", 0x2, kHostRayEvaluate},
    {"HeightFog::kFlags", 7, HeightFog::kFlags},
    // Saved data: the mode word of the "PLUG" block and the id that opens every parameter chunk.
    {"kHostPlugMode", 1, kHostPlugMode},
    {"kVParmChunkId", 0x5650524D, kVParmChunkId},
    // Variable parameters: data type and envelope codes.
    {"kHostParamFloat", 16, kHostParamFloat},
    {"kHostParamColor", 81, kHostParamColor},
    {"kHostParamEnvelope", -1, kHostParamEnvelope},
    // The panel: its kind, the hint tags, the event it answers and the control ids.
    {"kHostPanelKindForm", 1, kHostPanelKindForm},
    {"kHostHintRange", 0x3D014304, static_cast<std::int64_t>(kHostHintRange)},
    {"kHostHintNotify", 0x3D000F01, static_cast<std::int64_t>(kHostHintNotify)},
    {"kHostPanelEventValueChanged", 2, kHostPanelEventValueChanged},
    {"kPanelFalloff", 0x8001, kPanelFalloff},
    {"kPanelExponent", 0x8002, kPanelExponent},
    {"kPanelColor", 0x8003, kPanelColor},
    {"kPanelGroundLevel", 0x8004, kPanelGroundLevel},
};

struct Text {
  const char *name;
  const char *wire;
  const char *actual;
};

const Text kTexts[] = {
    {"VX_HOST_MODULE_DESCRIPTOR_SYMBOL", "_mod_descrip", VX_HOST_MODULE_DESCRIPTOR_SYMBOL},
    {"kVolumetricHandlerClass", "VolumetricHandler", kVolumetricHandlerClass},
    {"kVolumetricInterfaceClass", "VolumetricInterface", kVolumetricInterfaceClass},
    {"kServerName", "VX_Mistbank", kServerName},
    {"kChunkLoadFailure", "ERROR: Plugin could not load data!", kChunkLoadFailure},
};

TEST(WireValues, EveryNumberIsTheHostInterfaces) {
  for (const Number &n : kNumbers) EXPECT_EQ(n.actual, n.wire) << n.name << std::hex << ": 0x" << n.actual;
}

TEST(WireValues, EveryTextIsTheHostInterfaces) {
  for (const Text &t : kTexts) EXPECT_STREQ(t.actual, t.wire) << t.name;
}

// The fog's four parameters as the host is asked to create them and as their chunks are tagged.
TEST(WireValues, ParametersHaveTheirNamesCodesDefaultsAndTags) {
  struct Parameter {
    const char *name;
    std::int32_t dataType;
    double defaultValue[3]; // a number's rest stays 0
    const char *tag;
  };
  const Parameter wire[] = {
      {"Falloff", 16, {2.0, 0.0, 0.0}, "ALPH"},
      {"Exponent", 16, {2.0, 0.0, 0.0}, "BETA"},
      {"Color", 81, {1.0, 1.0, 1.0}, "COLR"},
      {"Ground Level", 16, {0.0, 0.0, 0.0}, "GRND"},
  };
  static_assert(sizeof wire / sizeof wire[0] == HeightFog::kParameterCount, "one row per parameter");
  for (int row = 0; row < HeightFog::kParameterCount; ++row) {
    const HeightFog::ParameterRow &actual = HeightFog::kParameters[row];
    SCOPED_TRACE(wire[row].name);
    EXPECT_STREQ(actual.name, wire[row].name);
    EXPECT_EQ(actual.dataType, wire[row].dataType);
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_EQ(actual.defaultValue[channel], wire[row].defaultValue[channel]) << "channel " << channel;
    EXPECT_STREQ(actual.tag, wire[row].tag);
  }
}

// The panel's tables, word for word as the host reads them.
TEST(WireValues, PanelTablesHoldTheHostsWords) {
  struct Control {
    std::uint32_t id;
    const char *label;
    const char *kind;
  };
  const Control controls[] = {
      {0x8001, "Falloff", "float-env"},
      {0x8002, "Exponent", "float-env"},
      {0x8003, "Fog Color", "color-env"},
      {0x8004, "Ground Level", "float-env"},
  };
  for (const HostPanelRecord *table : {panelControls, panelDataDescription}) {
    SCOPED_TRACE(table == panelControls ? "panelControls" : "panelDataDescription");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(table[i].id, controls[i].id) << i;
      EXPECT_STREQ(table[i].label, controls[i].label) << i;
      EXPECT_STREQ(table[i].kind, controls[i].kind) << i;
    }
    EXPECT_EQ(table[4].id, 0u);
    EXPECT_EQ(table[4].label, nullptr);
    EXPECT_EQ(table[4].kind, nullptr);
  }

  // Word 11 is the address of the change callback.
  const std::vector<HostPanelHintWord> wire = {0x3D014304, 0x8001, 1, 100, 5, 0x3D014304, 0x8002, 1, 100, 5,
                                               0x3D000F01, 0,      0};
  std::vector<HostPanelHintWord> hints(std::begin(panelHints), std::end(panelHints));
  ASSERT_EQ(hints.size(), wire.size());
  EXPECT_EQ(hints[11], reinterpret_cast<HostPanelHintWord>(&panelNotify));
  hints[11] = 0;
  EXPECT_EQ(hints, wire);
}

// What the host reads of the built module file: the descriptor's words, the startup's answer, and the
// two servers' class and server names.
TEST(WireValues, ModuleFileShowsTheHostItsNumbers) {
  std::string error;
  const std::unique_ptr<ModuleFile> module = ModuleFile::open(VX_MODULE_FILE, error);
  ASSERT_NE(module, nullptr) << error;
  const HostModuleDescriptor &descriptor = module->descriptor();
  EXPECT_EQ(descriptor.magic, 0x04121994u);
  EXPECT_EQ(descriptor.version, 3);
  EXPECT_EQ(descriptor.machine, 0x300u);
  EXPECT_EQ(descriptor.startup(), 4);
  ASSERT_EQ(module->servers().size(), 2u);
  const char *const classes[] = {"VolumetricHandler", "VolumetricInterface"};
  for (std::size_t i = 0; i < 2; ++i) {
    const LWPServerRecord &server = *module->servers()[i];
    EXPECT_STREQ(server.className, classes[i]) << i;
    EXPECT_STREQ(server.serverName, "VX_Mistbank") << i;
    EXPECT_NE(server.activate, nullptr) << i;
    EXPECT_EQ(server.reserved, nullptr) << i;
  }
}

} // namespace
