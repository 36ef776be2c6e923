#pragma once
// The fog's options panel: constant tables the host's "LWXPanel" service draws, and the callbacks through
// which the host edits the four parameters by their handles.

#include <cstdint>

#include "records/panel.h"

// Control ids; each stands for one parameter of the fog.
constexpr std::uint32_t kPanelFalloff = 0x8001;
constexpr std::uint32_t kPanelExponent = 0x8002;
constexpr std::uint32_t kPanelColor = 0x8003;
constexpr std::uint32_t kPanelGroundLevel = 0x8004;

extern const HostPanelRecord panelControls[5];
extern const HostPanelRecord panelDataDescription[5];
extern const HostPanelHintWord panelHints[13];

// Builds the panel of a fog instance; null when the host makes none or has no panel service (headless).
HostPanelHandle buildPanel(void *instance) noexcept;

// The handle of the parameter that id stands for, or null for any other id.
void *panelGet(void *instance, std::uint32_t id) noexcept;
// 1 for the four control ids, else 0. Stores nothing: the host edits the parameter through its handle.
std::int32_t panelSet(void *instance, std::uint32_t id, void *value) noexcept;
// After a change (event kHostPanelEventValueChanged), asks the host to refresh the panel's instance.
void panelNotify(HostPanelHandle panel, std::uint32_t control, std::uint32_t value, std::int32_t event) noexcept;
