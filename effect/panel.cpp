#include "effect/panel.h"

#include "effect/height_fog.h"
#include "module/binding/plugin.h"
#include "records/handler.h"

namespace {
constexpr char kFloatEnvelope[] = "float-env";
constexpr char kColorEnvelope[] = "color-env";

// The panel key under which the instance is stored with its panel.
constexpr std::uint32_t kInstanceKey = 0;

HeightFog *fogOf(void *instance) { return static_cast<HeightFog *>(static_cast<LWPVolumetric *>(instance)); }
}  // namespace

const HostPanelRecord panelControls[5] = {
    {kPanelFalloff, "Falloff", kFloatEnvelope},
    {kPanelExponent, "Exponent", kFloatEnvelope},
    {kPanelColor, "Fog Color", kColorEnvelope},
    {kPanelGroundLevel, "Ground Level", kFloatEnvelope},
    {0, nullptr, nullptr},
};

const HostPanelRecord panelDataDescription[5] = {
    {kPanelFalloff, "Falloff", kFloatEnvelope},
    {kPanelExponent, "Exponent", kFloatEnvelope},
    {kPanelColor, "Fog Color", kColorEnvelope},
    {kPanelGroundLevel, "Ground Level", kFloatEnvelope},
    {0, nullptr, nullptr},
};

// Falloff and exponent get a range hint (1, 100, 5); the whole panel gets the change callback.
const HostPanelHintWord panelHints[13] = {
    kHostHintRange,  kPanelFalloff,  1, 100, 5,
    kHostHintRange,  kPanelExponent, 1, 100, 5,
    kHostHintNotify, reinterpret_cast<HostPanelHintWord>(&panelNotify),
    0,
};

HostPanelHandle buildPanel(void *instance) noexcept {
  // A headless host was never asked for its panel service: nothing to build with, and nothing is called.
  const auto *xpanel = LWPPlugin::service<HostXPanelFuncs>(LWPPlugin::Slot::xPanel);
  if (!xpanel || !xpanel->create || !xpanel->hint || !xpanel->describe || !xpanel->viewInstance || !xpanel->setData)
    return nullptr;
  HostPanelHandle panel = xpanel->create(kHostPanelKindForm, panelControls);
  if (!panel) return nullptr;
  // The hints go to the host before the data description.
  xpanel->hint(panel, 0, panelHints);
  xpanel->describe(panel, panelDataDescription, panelGet, panelSet);
  xpanel->viewInstance(panel, instance);
  xpanel->setData(panel, kInstanceKey, instance);
  return panel;
}

void *panelGet(void *instance, std::uint32_t id) noexcept {
  HeightFog *fog = fogOf(instance);
  switch (id - kPanelFalloff) {
    case 0: return fog->falloff.handle;
    case 1: return fog->exponent.handle;
    case 2: return fog->color.handle;
    case 3: return fog->groundLevel.handle;
    default: return nullptr;
  }
}

std::int32_t panelSet(void *, std::uint32_t id, void *) noexcept {
  return id >= kPanelFalloff && id <= kPanelGroundLevel ? 1 : 0;
}

void panelNotify(HostPanelHandle panel, std::uint32_t, std::uint32_t, std::int32_t event) noexcept {
  if (event != kHostPanelEventValueChanged) return;
  const auto *xpanel = LWPPlugin::service<HostXPanelFuncs>(LWPPlugin::Slot::xPanel);
  const auto update =
      reinterpret_cast<HostInstanceUpdate>(const_cast<void *>(LWPPlugin::slot(LWPPlugin::Slot::instanceUpdate)));
  if (!xpanel || !xpanel->getData) return;
  if (!update) return; // GCOVR_EXCL_BR_LINE: "Instance Update" is acquired with "LWXPanel", in one set
  if (void *instance = xpanel->getData(panel, kInstanceKey)) update(kVolumetricHandlerClass, instance);
}
